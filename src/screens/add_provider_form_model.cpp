/*
 * Holds what the user types for a provider, checks it, and runs the submission as a coroutine.
 * submit() starts submitFlow detached; that validates, copies the values, awaits the injected
 * operation or the manager, and then either closes the page or stores the failure text. busy_
 * spans the wait and keeps a second submission out. Setters and steps that change what is shown
 * end with a refresh of notifier_.
 */
#include "screens/add_provider_form_model.h"

#include "catalog/service/provider_entry_rules.h"
#include "common/detached_task.h"
#include "common/errors.h"
#include "common/translation.h"
#include "screens/provider_manager_model.h"
#include "screens/screens_logging.h"
#include "shell/kit/page_route.h"

namespace vindrel::screens {

namespace {
StateError noSubmission() {
    return StateError(QStringLiteral("no submit operation"));
}
} // namespace

QString requiredField(const QString& text) {
    // Blanks alone, or characters that show nothing, leave a field empty.
    return catalog::hasVisibleText(text) ? QString()
                                         : translate(QStringLiteral("Campo obligatorio"));
}

AddProviderFormModel::AddProviderFormModel(QObject* parent) : QObject(parent) {
    notifier_.refresh();
}

AddProviderFormModel::~AddProviderFormModel() = default;

// field is a reference to one of the text members, so the setters share this check: an unchanged
// text causes no refresh.
void AddProviderFormModel::setText(QString& field, const QString& text) {
    if (field == text)
        return;
    field = text;
    notifier_.refresh();
}

void AddProviderFormModel::setXtream(bool on) {
    if (isXtream_ == on)
        return;
    // The texts of the other kind stay as typed; the failure of a submission
    // of the other kind no longer applies to what is shown.
    isXtream_ = on;
    errorText_.clear();
    notifier_.refresh();
}

void AddProviderFormModel::setObscurePassword(bool on) {
    if (obscurePassword_ == on)
        return;
    obscurePassword_ = on;
    notifier_.refresh();
}

ProviderManagerModel* AddProviderFormModel::manager() const {
    return manager_;
}

void AddProviderFormModel::setManager(ProviderManagerModel* manager) {
    manager_ = manager;
    notifier_.refresh();
}

shell::PageHandle* AddProviderFormModel::page() const {
    return page_;
}

void AddProviderFormModel::setPage(shell::PageHandle* page) {
    page_ = page;
    notifier_.refresh();
}

void AddProviderFormModel::setFields(const QString& label, const QString& server,
                                     const QString& user, const QString& password,
                                     const QString& playlist, const QString& guide) {
    label_ = label;
    server_ = server;
    user_ = user;
    password_ = password;
    playlist_ = playlist;
    guide_ = guide;
    notifier_.refresh();
}

catalog::ProviderConfig AddProviderFormModel::buildConfig() const {
    if (!isXtream_) {
        // The guide is optional: a text of blanks trims to empty and is passed on as nullopt, not
        // as an empty address.
        const QString guide = guide_.trimmed();
        return catalog::M3uConfig{label_.trimmed(), playlist_.trimmed(),
                                  guide.isEmpty() ? std::nullopt : std::optional<QString>(guide)};
    }
    // The password is sent exactly as typed: blanks may be part of it.
    return catalog::XtreamConfig{server_.trimmed(), user_.trimmed(), password_};
}

bool AddProviderFormModel::validate() {
    // Starts from no messages, so those of the other kind do not survive a switch. The names used
    // as keys are the ones the error getters look up. The guide is not checked because it may be
    // empty.
    errors_.clear();
    auto check = [this](const QString& name, const QString& text) {
        const QString message = requiredField(text);
        if (!message.isEmpty())
            errors_.insert(name, message);
    };
    check(QStringLiteral("label"), label_);
    if (isXtream_) {
        check(QStringLiteral("server"), server_);
        check(QStringLiteral("user"), user_);
        check(QStringLiteral("password"), password_);
    } else {
        check(QStringLiteral("playlist"), playlist_);
    }
    notifier_.refresh();
    return errors_.isEmpty();
}

QString AddProviderFormModel::focusAfter(const QString& field) const {
    // The Xtream order is label, server, user, password, submit; the other is label, playlist,
    // guide, submit. An unknown name also gives submit.
    if (field == u"label")
        return isXtream_ ? QStringLiteral("server") : QStringLiteral("playlist");
    if (field == u"server")
        return QStringLiteral("user");
    if (field == u"user")
        return QStringLiteral("password");
    if (field == u"playlist")
        return QStringLiteral("guide");
    // The last field of each kind only moves to the button: it never submits.
    return QStringLiteral("submit");
}

void AddProviderFormModel::showFailure(const QString& text) {
    // Without this the form would stay busy and submit() would return at once from then on.
    busy_ = false;
    errorText_ = text;
    notifier_.refresh();
}

void AddProviderFormModel::submit() {
    if (busy_)
        return;
    // submitFlow catches the failures of the operation it awaits; this handler gets what escapes
    // it. The task can outlive the form, hence the QPointer.
    startDetached(submitFlow(), lcScreens(), QStringLiteral("add provider form: submit"),
                  [self = QPointer(this)](const QString& text) {
                      if (self)
                          self->showFailure(text);
                  });
}

QCoro::Task<void> AddProviderFormModel::submitFlow() {
    QPointer<AddProviderFormModel> self(this);
    // submitFlow can also be awaited directly, so it checks busy_ itself, and does so before
    // validate() would replace the messages shown.
    if (busy_ || !validate())
        co_return;
    busy_ = true;
    errorText_.clear();
    notifier_.refresh();

    // Taken before the wait, so that later edits do not change what is sent. The copied operation
    // also stays alive if the form is destroyed while it runs.
    const catalog::ProviderConfig config = buildConfig();
    const QString label = label_.trimmed();
    SubmitOperation submit = submit_;
    QPointer<ProviderManagerModel> manager = manager_;
    std::exception_ptr failure;
    try {
        // An injected operation wins over the manager. With neither, the StateError takes the same
        // path as a failed submission and its text is shown.
        if (submit)
            co_await submit(config, label);
        else if (manager)
            co_await manager->onProviderAdded(config, label);
        else
            throw noSubmission();
    } catch (...) {
        failure = std::current_exception();
    }
    // Leaving the page does not cancel the submission; its result is dropped.
    if (!self)
        co_return;
    // Members may be touched again only after the check above. busy_ ends on success and failure
    // alike, before listeners hear of the result.
    busy_ = false;
    if (failure)
        errorText_ = describeError(failure);
    notifier_.refresh();
    if (!failure) {
        // The signal goes out with or without a page handle; page_ is null when none was set or it
        // was destroyed.
        emit closeRequested(true);
        if (page_)
            page_->close(true);
    }
}

} // namespace vindrel::screens
