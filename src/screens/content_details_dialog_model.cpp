/*
 * Backs the details dialog of one item: it shows the item's own data at once and prefers the
 * loaded details when they arrive. showContentDetailsDialog owns the model while the page is open,
 * starts the load before pushing the page and turns the page's result into a play-or-not answer.
 * Loading and toggling the favorite run as detached coroutines, so each checks after its wait that
 * the model still exists and is not closed before changing state or emitting signals.
 */
#include "screens/content_details_dialog_model.h"

#include "common/detached_task.h"
#include "common/text.h"
#include "common/translation.h"
#include "screens/screens_logging.h"
#include "screens/tile_text.h"
#include "shell/kit/page_route.h"

#include <QPointer>

namespace vindrel::screens {

namespace {
// Built outside the coroutines: GCC 12 cannot compile a QStringLiteral in one.
const QString kDialogProperty = QStringLiteral("dialog");
const QString kPlayChoice = QStringLiteral("play");

QString trimmedOrEmpty(const std::optional<QString>& text) {
    return text ? trimText(*text) : QString();
}
} // namespace

ContentDetailsDialogModel::ContentDetailsDialogModel(catalog::CatalogItem item,
                                                     std::optional<QString> categoryName,
                                                     DetailsLoader loadDetails, bool isFavorite,
                                                     FavoriteToggle toggleFavorite, QObject* parent)
    : QObject(parent), item_(std::move(item)), categoryName_(std::move(categoryName)),
      loader_(std::move(loadDetails)), toggle_(std::move(toggleFavorite)), isFavorite_(isFavorite) {
    // Single shot, so each message is cleared once and the timer then rests until the next
    // showMessage.
    messageTimer_.setSingleShot(true);
    messageTimer_.setInterval(kMessageBarTime);
    connect(&messageTimer_, &QTimer::timeout, this, [this] {
        messageText_.clear();
        emit messageTextChanged();
    });
}

void ContentDetailsDialogModel::start() {
    startDetached(loadDetails(), lcScreens(), QStringLiteral("details: load"));
}

QCoro::Task<void> ContentDetailsDialogModel::loadDetails() {
    QPointer<ContentDetailsDialogModel> self(this);
    std::optional<catalog::ContentDetails> answer;
    bool failed = false;
    try {
        if (loader_)
            answer = co_await loader_();
    } catch (...) {
        // A failed load is not reported: the getters keep falling back to the item's own fields.
        failed = true;
    }
    if (!self || self->closed_)
        co_return;
    if (!failed)
        self->details_ = answer;
    // Set after a failure too, and also when there is no loader, so loading ends in every case
    // while the dialog is open.
    self->loaded_ = true;
    emit self->detailsChanged();
}

// Tries the loaded details, then the item, then a fixed text. Before the details arrive the first
// choice is nullopt, so the item's description shows.
QString ContentDetailsDialogModel::description() const {
    const auto text =
        preferNonEmptyText(details_ ? details_->description : std::nullopt, item_.description);
    return text ? *text : translate(QStringLiteral("No hay descripción disponible."));
}

QString ContentDetailsDialogModel::ratingText() const {
    return formatRating(
               preferNonEmptyText(details_ ? details_->rating : std::nullopt, item_.rating))
        .value_or(QString());
}

QString ContentDetailsDialogModel::posterUrl() const {
    return preferNonEmptyText(details_ ? details_->posterUrl : std::nullopt, item_.icon)
        .value_or(QString());
}

// Read from the details alone, so it is empty until they load and stays empty if they fail.
QString ContentDetailsDialogModel::year() const {
    return details_ ? trimmedOrEmpty(details_->year) : QString();
}

QString ContentDetailsDialogModel::duration() const {
    return preferNonEmptyText(details_ ? details_->duration : std::nullopt, item_.runtime)
        .value_or(QString());
}

QString ContentDetailsDialogModel::category() const {
    return trimmedOrEmpty(categoryName_);
}

QString ContentDetailsDialogModel::genre() const {
    return details_ ? trimmedOrEmpty(details_->genre) : QString();
}

void ContentDetailsDialogModel::toggleFavorite() {
    startDetached(toggleFavoriteFlow(), lcScreens(), QStringLiteral("details: favorite"));
}

// The new state is what the toggle returns, not a local negation. With isFavorite_ false, an
// answer of true updates it and signals; an answer of false changes nothing.
QCoro::Task<void> ContentDetailsDialogModel::toggleFavoriteFlow() {
    QPointer<ContentDetailsDialogModel> self(this);
    bool state = false;
    bool failed = false;
    try {
        if (toggle_)
            state = co_await toggle_();
        else
            failed = true;
    } catch (...) {
        // A missing toggle and a thrown error, such as the one for a screen that is gone, end in
        // the same message, with isFavorite_ left as it was.
        failed = true;
    }
    if (!self || self->closed_)
        co_return;
    if (failed) {
        qCWarning(lcScreens) << "details: the favorite state could not be changed";
        self->showMessage(translate(QStringLiteral("No se pudo actualizar favoritos.")));
        co_return;
    }
    if (self->isFavorite_ != state) {
        self->isFavorite_ = state;
        emit self->isFavoriteChanged();
    }
}

void ContentDetailsDialogModel::showMessage(const QString& text) {
    messageText_ = text;
    emit messageTextChanged();
    messageTimer_.start();
}

QCoro::Task<bool> showContentDetailsDialog(shell::Navigator& navigator,
                                           std::unique_ptr<ContentDetailsDialogModel> dialog,
                                           std::chrono::milliseconds messageBarTime) {
    dialog->setMessageBarTime(messageBarTime);
    dialog->start();
    // The page gets a plain pointer; the unique_ptr in this coroutine keeps the model alive until
    // the page returns its result.
    const QVariantMap props{{kDialogProperty, QVariant::fromValue(dialog.get())}};
    const QVariant result = co_await shell::pushPageAndWait(navigator, kContentDetailsDialogSource,
                                                            props, /*opaque=*/false);
    dialog->close();
    // Deletion is left to the event loop, so code still on the stack or bindings being torn down
    // do not meet a destroyed model.
    dialog.release()->deleteLater();
    // Any other result counts as no; an invalid QVariant converts to an empty string and so gives
    // false.
    co_return result.toString() == kPlayChoice;
}

} // namespace vindrel::screens
