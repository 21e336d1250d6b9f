/*
 * Drives the update dialog from the update's data to a started installer or an opened web page.
 * install() starts runInstall as a detached coroutine, which reports back through the setters, and
 * their signals refresh the bound properties. The coroutine holds a weak pointer to the dialog and
 * a share of the installer, so the dialog may be destroyed while a download is running. The phase
 * is the guard against a second run: it leaves Idle when the download starts and returns there on
 * a failure or a web-page answer.
 */
#include "shell/updates/app_update_dialog_state.h"

#include "common/detached_task.h"
#include "common/text.h"
#include "common/translation.h"
#include "shell/updates/updates_logging.h"

#include <QCoroFuture>
#include <QDesktopServices>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace vindrel::shell {

// One instance for the process, handed out by mutable reference. A replaced makeInstaller affects
// only dialogs constructed afterwards, while openExternalUrl is looked up at each use.
UpdateDialogServices& updateDialogServices() {
    static UpdateDialogServices services{
        [] { return std::make_shared<UpdateInstaller>(); },
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
    };
    return services;
}

AppUpdateDialogState::AppUpdateDialogState(QObject* parent)
    : QObject(parent), installer_(updateDialogServices().makeInstaller()) {
    // The members are set directly, without the setters: nothing can be connected to the signals
    // during construction.
    if (installer_ && !installer_->canInstall()) {
        message_ = installer_->unavailableReason();
        failed_ = true;
    }
}

AppUpdateDialogState::~AppUpdateDialogState() {
    // A running runInstall owns a share of the installer too, so releasing installer_ alone would
    // not end its life here; it has to be closed explicitly.
    if (installer_)
        installer_->close();
}

void AppUpdateDialogState::setInfo(const QVariantMap& info) {
    if (info_ == info)
        return;
    info_ = info;
    emit infoChanged();
}

void AppUpdateDialogState::setRequired(bool required) {
    if (required_ == required)
        return;
    required_ = required;
    // required has no signal of its own: title and text depend on it and are notified through
    // infoChanged.
    emit infoChanged();
}

QString AppUpdateDialogState::title() const {
    return required_ ? translate(QStringLiteral("Actualización necesaria"))
                     : translate(QStringLiteral("Nueva versión disponible"));
}

QString AppUpdateDialogState::text() const {
    const TranslateParams params{
        {QStringLiteral("version"), info_.value(QStringLiteral("versionName")).toString()}};
    return required_
               ? translate(QStringLiteral("Instala Vindrel Player {version} para continuar."),
                           params)
               : translate(QStringLiteral("Ya puedes instalar Vindrel Player {version}."), params);
}

QString AppUpdateDialogState::notes() const {
    return trimText(info_.value(QStringLiteral("releaseNotes")).toString());
}

QString AppUpdateDialogState::downloadUrl() const {
    return info_.value(QStringLiteral("downloadUrl")).toString();
}

qint64 roundedPercent(double fraction) {
    // NaN and the infinities give 0. The digit path below sees at most 1e12, so its result stays
    // within 1e14 and fits a qint64.
    if (!std::isfinite(fraction) || std::fabs(fraction) > 1e12)
        return std::isfinite(fraction) ? std::llround(fraction * 100) : 0;
    // Rounded on the decimal digits of the fraction's shortest form: 29 of 200
    // is the binary 0.14499999999999999, which reads back as 0.145, so 15.
    // Multiplying in binary first would give 14.
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, fraction, std::chars_format::scientific);
    const std::string_view form(text, size_t(written.ptr - text)); // [-]d[.ddd]e±xx
    const size_t e = form.find('e');
    const bool negative = form.front() == '-';
    std::string digits;
    for (char c : form.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so the plus of a form such as 1e+00 is
    // stepped over.
    std::from_chars(form.data() + e + 1 + (form[e + 1] == '+' ? 1 : 0), form.data() + form.size(),
                    exponent);
    // value = digits x 10^(exponent - (digits - 1)); times 100.
    const int shift = exponent - int(digits.size() - 1) + 2;
    qint64 whole = 0;
    // No digit is dropped here: 1.0 is 1e+00, so the shift is 0 - 0 + 2 = 2 and the digit 1
    // becomes 100.
    if (shift >= 0) {
        for (char c : digits)
            whole = whole * 10 + (c - '0');
        for (int i = 0; i < shift; ++i)
            whole *= 10;
    } else {
        // For 0.145, or 1.45e-01, the shift is -1 - 2 + 2 = -1. Two of the three digits are kept,
        // giving 14, and the dropped 5 rounds it to 15. For 0.005 kept is 0 and the 5 itself is
        // the first dropped digit, giving 1. For 0.0005 kept is -1, so a zero stands before the 5
        // and the result is 0.
        const int kept = int(digits.size()) + shift; // digits before the decimal point
        for (int i = 0; i < kept; ++i)
            whole = whole * 10 + (digits[size_t(i)] - '0');
        const char firstDropped = kept >= 0 ? digits[size_t(kept)] : '0';
        if (firstDropped >= '5') // halves away from zero
            ++whole;
    }
    return negative ? -whole : whole;
}

QString downloadProgressText(std::optional<double> progress) {
    // Carries its own leading space, so an unknown length leaves the bare word without a gap after
    // it.
    QString percent;
    if (progress)
        percent = u' ' + QString::number(roundedPercent(*progress)) + QStringLiteral(" %");
    return translate(QStringLiteral("Descargando{percent}"),
                     {{QStringLiteral("percent"), percent}});
}

QString AppUpdateDialogState::progressText() const {
    return downloadProgressText(progress_);
}

// Signals only a real change, like the setters after it, so a repeated value does not make the
// bindings evaluate again.
void AppUpdateDialogState::setPhase(Phase phase) {
    if (phase_ == phase)
        return;
    phase_ = phase;
    emit phaseChanged();
}

void AppUpdateDialogState::setProgress(std::optional<double> progress) {
    if (progress_ == progress)
        return;
    progress_ = progress;
    emit progressChanged();
}

void AppUpdateDialogState::setMessage(const QString& message) {
    if (message_ == message)
        return;
    message_ = message;
    emit messageChanged();
}

void AppUpdateDialogState::setFailed(bool failed) {
    if (failed_ == failed)
        return;
    failed_ = failed;
    emit failedChanged();
}

void AppUpdateDialogState::install() {
    // No second download while one runs (the buttons are hidden then).
    if (phase_ != Phase::Idle || !installer_)
        return;
    if (!installer_->canInstall()) {
        setMessage(installer_->unavailableReason());
        setFailed(true);
        return;
    }
    // The address is read now and passed by value, so a later setInfo does not change the download
    // already started.
    startDetached(runInstall(QPointer<AppUpdateDialogState>(this), installer_, downloadUrl()),
                  lcShellUpdates(), QStringLiteral("update: install"));
}

QCoro::Task<void> AppUpdateDialogState::runInstall(QPointer<AppUpdateDialogState> self,
                                                   std::shared_ptr<UpdateInstaller> installer,
                                                   QString url) {
    // A QCoro task runs at once up to its first suspension, so self is still alive here. After a
    // co_await it has to be tested before it is used again.
    self->setMessage({});
    self->setPhase(Phase::Downloading);
    self->setProgress(std::nullopt);

    // Named, not written inside the co_await: GCC 12 destroys such a lambda
    // twice, and the extra release of its QPointer frees the guard count that
    // the live dialog state still writes to.
    ProgressCallback progress = [self](std::optional<double> p) {
        if (self)
            self->setProgress(p);
    };
    bool webPage = false;
    std::exception_ptr failure;
    try {
        const QString path = co_await installer->download(url, std::move(progress));
        if (!self)
            co_return;
        self->setPhase(Phase::Installing);
        // Awaited, so "Instalando..." is painted and the window answers while
        // the package installer starts.
        QFuture<bool> launched = installer->launchInstaller(path);
        // Awaited as its end only: a launcher dropped without an answer
        // leaves a cancelled future that holds no result.
        QFuture<void> ended = launched.then([](bool) {});
        co_await ended; // rethrows the launcher's failure
        // result() needs a stored value, so the count is tested before it is read.
        if (launched.resultCount() < 1)
            throw std::runtime_error("the package installer gave no answer");
        const bool taken = launched.result();
        // A refusal arrives as false, not as an exception. Throwing here sends it down the same
        // failure path as the other errors.
        if (!taken)
            throw UserFacingError(translate(QStringLiteral(
                "La actualización descargada no es válida. Descárgala desde la web.")));
    } catch (const UpdateDownloadWebPageError&) {
        // The handlers only record the outcome, so the single self check after them covers both
        // kinds of ending.
        webPage = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (webPage) {
        self->setPhase(Phase::Idle);
        self->openDownloadPage();
        co_return;
    }
    // After a success nothing is reset: the phase stays Installing, and install() keeps ignoring
    // further calls on this dialog.
    if (failure) {
        self->setPhase(Phase::Idle);
        self->setFailed(true);
        self->setMessage(describeError(
            failure, translate(QStringLiteral("No se pudo actualizar. Inténtalo de nuevo."))));
    }
}

void AppUpdateDialogState::openDownloadPage() {
    bool opened = false;
    try {
        const auto& open = updateDialogServices().openExternalUrl;
        // An unset opener, one that returns false and one that throws all count as not opened, and
        // lead to the message below.
        opened = open && open(QUrl(downloadUrl()));
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        qCWarning(lcShellUpdates) << "update: no browser opened the download page";
        setMessage(translate(noBrowserText()));
        return;
    }
    // The update-required screen stays: the user still has to install.
    if (!required_)
        emit closeRequested();
}

} // namespace vindrel::shell
