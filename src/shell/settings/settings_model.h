#pragma once
// The settings section: the language choice and the pages it opens (support,
// rating, legal texts, open-source licences).
#include "common/translation.h"
#include "shell/settings/settings_services.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

inline const QUrl
    kSettingsPageSource(QStringLiteral("qrc:/Vindrel/Shell/Settings/SettingsPage.qml"));
inline const QUrl
    kLanguageDialogSource(QStringLiteral("qrc:/Vindrel/Shell/Settings/LanguageDialog.qml"));
inline const QUrl
    kSupportScreenSource(QStringLiteral("qrc:/Vindrel/Shell/Settings/SupportScreen.qml"));
inline const QUrl
    kLegalTextsScreenSource(QStringLiteral("qrc:/Vindrel/Shell/Settings/LegalTextsScreen.qml"));
inline const QUrl
    kLicencesPageSource(QStringLiteral("qrc:/Vindrel/Shell/Settings/LicencesPage.qml"));

// "English" and "Español" as they are; the automatic choice translated.
QString languageLabel(AppLanguage language);

// Applies a language chosen in the dialog: nothing when it is the current
// one, else it becomes current at once and is stored.
QCoro::Task<void> applyChosenLanguage(platform::SecureStore* store, AppLanguage chosen);

class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vindrel::shell::SettingsServices* services READ services WRITE setServices NOTIFY
                   servicesChanged)
    Q_PROPERTY(QString languageLabel READ currentLanguageLabel NOTIFY languageChanged)
    Q_PROPERTY(QString versionName READ versionName CONSTANT)
  public:
    explicit SettingsModel(QObject* parent = nullptr);

    SettingsServices* services() const { return services_; }
    void setServices(SettingsServices* services);
    QString currentLanguageLabel() const;
    QString versionName() const;

    // Shows the language dialog and applies the choice.
    Q_INVOKABLE void pickAppLanguage();
    // kind: "support" or "feedback".
    Q_INVOKABLE void openSupportScreen(const QString& kind);
    // document: "terms" or "privacy".
    Q_INVOKABLE void openLegalDocument(const QString& document);
    Q_INVOKABLE void showLicences();

  signals:
    void servicesChanged();
    void languageChanged();

  private:
    void openPage(const QUrl& source, QVariantMap properties, const QString& what);

    QPointer<SettingsServices> services_;
};

// The three choices of the language dialog, the current one checked.
class LanguageOptionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
  public:
    enum Role { LanguageRole = Qt::UserRole + 1, LabelRole, CheckedRole };

    explicit LanguageOptionsModel(QObject* parent = nullptr);

    int currentIndex() const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void currentIndexChanged();

  private:
    int current_ = 0;
};

} // namespace vindrel::shell
