/*
 * Lets the user change the application language and opens the other settings pages. Each opening
 * runs as a detached coroutine that awaits the page, so the invokable methods return without
 * waiting for it to close. The language itself lives in appLanguageNotifier(): a choice made in
 * the dialog is written there, and both models listen to its changed signal to refresh their
 * labels and the checked row.
 */
#include "shell/settings/settings_model.h"

#include "common/detached_task.h"
#include "shell/kit/app_language.h"
#include "shell/kit/page_route.h"
#include "shell/maker/app_info.h"
#include "shell/settings/settings_logging.h"

namespace vindrel::shell {

namespace {

// The array position is the dialog's row number: system is 0, es is 1 and en is 2.
constexpr AppLanguage kChoices[] = {AppLanguage::system, AppLanguage::es, AppLanguage::en};

// Holds the services weakly, because the dialog can stay open for long and they may be destroyed
// in the meantime.
QCoro::Task<void> pickLanguage(QPointer<SettingsServices> services) {
    if (!services || !services->navigator())
        co_return;
    const QVariant result = co_await pushPageAndWait(*services->navigator(), kLanguageDialogSource,
                                                     {}, /*opaque=*/false);
    // The services are checked again after the wait. A result that cannot become a string, such as
    // the invalid QVariant of a dialog closed without a choice, changes nothing.
    if (!services || !result.canConvert<QString>())
        co_return;
    // An unknown name gives no value and leaves the language as it was.
    const std::optional<AppLanguage> chosen = appLanguageFromName(result.toString());
    if (chosen)
        co_await applyChosenLanguage(services->store(), *chosen);
}

// The parameters are taken by value so that the coroutine keeps its own copies; openPage()
// receives its source by reference, and that may be gone once this suspends.
QCoro::Task<void> awaitPage(QPointer<SettingsServices> services, QUrl source,
                            QVariantMap properties) {
    if (!services || !services->navigator())
        co_return;
    co_await pushPageAndWait(*services->navigator(), source, properties);
}

} // namespace

QString languageLabel(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return QStringLiteral("English");
    case AppLanguage::es:
        return QStringLiteral("Español");
    case AppLanguage::system:
        break;
    }
    // Reached only for the automatic choice. Its label is translated on each call, so it follows
    // the current language.
    return translate(QStringLiteral("Automático (idioma del dispositivo)"));
}

QCoro::Task<void> applyChosenLanguage(platform::SecureStore* store, AppLanguage chosen) {
    // Choosing the current language again causes neither a write to the store nor a change signal.
    if (chosen == appLanguageNotifier().value())
        co_return;
    if (store)
        co_await setAppLanguage(*store, chosen);
    else
        appLanguageNotifier().setValue(chosen);
}

SettingsModel::SettingsModel(QObject* parent) : QObject(parent) {
    connect(&appLanguageNotifier(), &AppLanguageNotifier::changed, this,
            &SettingsModel::languageChanged);
}

// services_ is a QPointer, so it turns null by itself when the services are destroyed; the
// coroutines started here then end without opening anything.
void SettingsModel::setServices(SettingsServices* services) {
    if (services_ == services)
        return;
    services_ = services;
    emit servicesChanged();
}

QString SettingsModel::currentLanguageLabel() const {
    return languageLabel(appLanguageNotifier().value());
}

QString SettingsModel::versionName() const {
    return appVersionName();
}

void SettingsModel::pickAppLanguage() {
    startDetached(pickLanguage(services_), lcShellSettings(), QStringLiteral("settings: language"));
}

void SettingsModel::openPage(const QUrl& source, QVariantMap properties, const QString& what) {
    startDetached(awaitPage(services_, source, std::move(properties)), lcShellSettings(), what);
}

void SettingsModel::openSupportScreen(const QString& kind) {
    openPage(kSupportScreenSource,
             {{QStringLiteral("kind"), kind},
              {QStringLiteral("services"), QVariant::fromValue(services_.data())}},
             QStringLiteral("settings: support"));
}

void SettingsModel::openLegalDocument(const QString& document) {
    openPage(kLegalTextsScreenSource, {{QStringLiteral("document"), document}},
             QStringLiteral("settings: legal texts"));
}

void SettingsModel::showLicences() {
    openPage(kLicencesPageSource, {}, QStringLiteral("settings: licences"));
}

LanguageOptionsModel::LanguageOptionsModel(QObject* parent) : QAbstractListModel(parent) {
    // current_ remembers the last known row, so that the handler below can tell whether the
    // selection really moved. From automatic to English, before is 0 and current_ becomes 2.
    current_ = currentIndex();
    connect(&appLanguageNotifier(), &AppLanguageNotifier::changed, this, [this] {
        const int before = current_;
        // Must come before dataChanged: views read CheckedRole again while that signal is being
        // delivered, and data() compares against current_.
        current_ = currentIndex();
        // The automatic choice's label follows the language too.
        emit dataChanged(index(0), index(rowCount() - 1), {LabelRole, CheckedRole});
        if (before != current_)
            emit currentIndexChanged();
    });
}

int LanguageOptionsModel::currentIndex() const {
    const AppLanguage value = appLanguageNotifier().value();
    for (int i = 0; i < int(std::size(kChoices)); ++i)
        if (kChoices[i] == value)
            return i;
    // A language outside kChoices selects the automatic row.
    return 0;
}

int LanguageOptionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(std::size(kChoices));
}

QVariant LanguageOptionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AppLanguage language = kChoices[index.row()];
    switch (role) {
    case LanguageRole:
        return appLanguageName(language);
    case LabelRole:
    case Qt::DisplayRole:
        return languageLabel(language);
    case CheckedRole:
        return index.row() == current_;
    }
    return {};
}

QHash<int, QByteArray> LanguageOptionsModel::roleNames() const {
    return {{LanguageRole, "language"}, {LabelRole, "label"}, {CheckedRole, "checked"}};
}

} // namespace vindrel::shell
