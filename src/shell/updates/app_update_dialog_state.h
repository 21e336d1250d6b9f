#pragma once
// The update dialog's state: what it shows for the update found, and the
// install flow (download, hand-off to the package installer, or the browser).
#include "shell/updates/update_installer.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace vindrel::shell {

// What the dialogs are built with; tests replace them.
struct UpdateDialogServices {
    std::function<std::shared_ptr<UpdateInstaller>()> makeInstaller;
    // Opens the address in the user's browser; false when nothing opened it.
    std::function<bool(const QUrl&)> openExternalUrl;
};
UpdateDialogServices& updateDialogServices();

// "Descargando" while the length is unknown, else "Descargando 43 %" (the
// percentage rounded, halves away from zero), in the active language.
QString downloadProgressText(std::optional<double> progress);

class AppUpdateDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {versionName, releaseNotes, downloadUrl} of the update.
    Q_PROPERTY(QVariantMap info READ info WRITE setInfo NOTIFY infoChanged)
    Q_PROPERTY(bool required READ required WRITE setRequired NOTIFY infoChanged)
    Q_PROPERTY(QString title READ title NOTIFY infoChanged)
    Q_PROPERTY(QString text READ text NOTIFY infoChanged)
    // The trimmed release notes; empty for none.
    Q_PROPERTY(QString notes READ notes NOTIFY infoChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // A number from 0 to 1, or null while the length is unknown.
    Q_PROPERTY(QVariant progress READ progressValue NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    // False where nothing can install the package: only the web download is
    // offered, and the message says why.
    Q_PROPERTY(bool canInstall READ canInstall CONSTANT)
  public:
    enum class Phase { Idle, Downloading, Installing };
    Q_ENUM(Phase)

    explicit AppUpdateDialogState(QObject* parent = nullptr);
    // Closes the installer: a running download's results are dropped.
    ~AppUpdateDialogState() override;

    // "Actualizar": downloads and launches the package.
    Q_INVOKABLE void install();
    // "Descargar desde la web", and after a web-page answer.
    Q_INVOKABLE void openDownloadPage();

    const QVariantMap& info() const { return info_; }
    void setInfo(const QVariantMap& info);
    bool required() const { return required_; }
    void setRequired(bool required);
    QString title() const;
    QString text() const;
    QString notes() const;
    Phase phase() const { return phase_; }
    std::optional<double> progress() const { return progress_; }
    QVariant progressValue() const { return progress_ ? QVariant(*progress_) : QVariant(); }
    QString progressText() const;
    QString message() const { return message_; }
    bool failed() const { return failed_; }
    bool canInstall() const { return installer_ && installer_->canInstall(); }

  signals:
    void infoChanged();
    void phaseChanged();
    void progressChanged();
    void messageChanged();
    void failedChanged();
    // The optional dialog is done (the browser took over).
    void closeRequested();

  private:
    static QCoro::Task<void> runInstall(QPointer<AppUpdateDialogState> self,
                                        std::shared_ptr<UpdateInstaller> installer, QString url);
    void setPhase(Phase phase);
    void setProgress(std::optional<double> progress);
    void setMessage(const QString& message);
    void setFailed(bool failed);
    QString downloadUrl() const;

    std::shared_ptr<UpdateInstaller> installer_;
    QVariantMap info_;
    bool required_ = false;
    Phase phase_ = Phase::Idle;
    std::optional<double> progress_;
    QString message_;
    bool failed_ = false;
};

} // namespace vindrel::shell
