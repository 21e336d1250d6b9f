#pragma once
// The add-provider form's logic: the typed values of both kinds (kept when
// the kind switches), the required-field validation, the configuration built
// from the fields, the focus order of the keyboard's action key, and the
// submission that closes the page on success or shows the failure text.
#include "catalog/core/provider_config.h"
#include "screens/provider_manager_model.h"
#include "shell/kit/page_route.h"
#include "shell/kit/property_notifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vindrel::screens {

// "Campo obligatorio" for a text that shows nothing (empty after trimming, or
// only invisible characters), else "".
QString requiredField(const QString& text);

class AddProviderFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString playlist READ playlist WRITE setPlaylist NOTIFY playlistChanged)
    Q_PROPERTY(QString guide READ guide WRITE setGuide NOTIFY guideChanged)
    Q_PROPERTY(bool isXtream READ isXtream WRITE setXtream NOTIFY isXtreamChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword WRITE setObscurePassword NOTIFY
                   obscurePasswordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The failure text of the last submission, or "".
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // Validation messages of the fields shown, "" when valid or not yet validated.
    Q_PROPERTY(QString labelError READ labelError NOTIFY labelErrorChanged)
    Q_PROPERTY(QString serverError READ serverError NOTIFY serverErrorChanged)
    Q_PROPERTY(QString userError READ userError NOTIFY userErrorChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordErrorChanged)
    Q_PROPERTY(QString playlistError READ playlistError NOTIFY playlistErrorChanged)
    // The manager whose submission the form runs, and the page to close.
    Q_PROPERTY(vindrel::screens::ProviderManagerModel* manager READ manager WRITE setManager NOTIFY
                   managerChanged)
    Q_PROPERTY(vindrel::shell::PageHandle* page READ page WRITE setPage NOTIFY pageChanged)

  public:
    static constexpr int kWideFrom = 900;

    using SubmitOperation = std::function<QCoro::Task<void>(catalog::ProviderConfig, QString)>;

    explicit AddProviderFormModel(QObject* parent = nullptr);
    ~AddProviderFormModel() override;

    QString label() const { return label_; }
    void setLabel(const QString& text) { setText(label_, text); }
    QString server() const { return server_; }
    void setServer(const QString& text) { setText(server_, text); }
    QString user() const { return user_; }
    void setUser(const QString& text) { setText(user_, text); }
    QString password() const { return password_; }
    void setPassword(const QString& text) { setText(password_, text); }
    QString playlist() const { return playlist_; }
    void setPlaylist(const QString& text) { setText(playlist_, text); }
    QString guide() const { return guide_; }
    void setGuide(const QString& text) { setText(guide_, text); }
    bool isXtream() const { return isXtream_; }
    void setXtream(bool on);
    bool obscurePassword() const { return obscurePassword_; }
    void setObscurePassword(bool on);
    bool busy() const { return busy_; }
    QString errorText() const { return errorText_; }
    // A failure of the submission that its own steps did not handle.
    void showFailure(const QString& text);
    QString labelError() const { return errors_.value(QStringLiteral("label")); }
    QString serverError() const { return errors_.value(QStringLiteral("server")); }
    QString userError() const { return errors_.value(QStringLiteral("user")); }
    QString passwordError() const { return errors_.value(QStringLiteral("password")); }
    QString playlistError() const { return errors_.value(QStringLiteral("playlist")); }

    ProviderManagerModel* manager() const;
    void setManager(ProviderManagerModel* manager);
    shell::PageHandle* page() const;
    void setPage(shell::PageHandle* page);
    // For tests: the submission without a manager.
    void setSubmit(SubmitOperation submit) { submit_ = std::move(submit); }

    // Setters for tests and for C++ callers.
    void setFields(const QString& label, const QString& server, const QString& user,
                   const QString& password, const QString& playlist, const QString& guide);

    // The configuration the fields give for the chosen kind.
    catalog::ProviderConfig buildConfig() const;
    // Validates the fields shown; false when one is invalid (each shows its message).
    Q_INVOKABLE bool validate();
    // The field the action key moves to from a field ("label", "server", "user",
    // "password", "playlist", "guide"): a field name or "submit".
    Q_INVOKABLE QString focusAfter(const QString& field) const;
    Q_INVOKABLE static bool isWideLayout(qreal width) { return width >= kWideFrom; }
    Q_INVOKABLE static qreal contentMaxWidth(bool wide) { return wide ? 1120 : 520; }

    // Runs the submission unless one is running (not awaited).
    Q_INVOKABLE void submit();
    QCoro::Task<void> submitFlow();

  signals:
    void labelChanged();
    void serverChanged();
    void userChanged();
    void passwordChanged();
    void playlistChanged();
    void guideChanged();
    void isXtreamChanged();
    void obscurePasswordChanged();
    void busyChanged();
    void errorTextChanged();
    void labelErrorChanged();
    void serverErrorChanged();
    void userErrorChanged();
    void passwordErrorChanged();
    void playlistErrorChanged();
    void managerChanged();
    void pageChanged();
    // The page closes itself with this result (true after a successful submission).
    void closeRequested(const QVariant& result);

  private:
    void setText(QString& field, const QString& text);

    QString label_, server_, user_, password_, playlist_, guide_;
    bool isXtream_ = true;
    bool obscurePassword_ = true;
    bool busy_ = false;
    QString errorText_;
    QHash<QString, QString> errors_;
    QPointer<ProviderManagerModel> manager_;
    QPointer<shell::PageHandle> page_;
    SubmitOperation submit_;
    shell::PropertyNotifier notifier_{*this};
};

} // namespace vindrel::screens
