/*
 * Finds the screens that can be cast to, lists them and sends the chosen source to one.
 * showCastPicker ties it together: it creates the model, starts the search, pushes the dialog and
 * waits for its result. The panel getters and the rows depend on started_, errorText_,
 * sendingTargetId_ and the controller's search state, so changes to these are followed by a
 * notifier refresh. The search and the send are detached tasks that can outlast the picker, so
 * they check a QPointer after waiting.
 */
#include "cast/cast_picker_model.h"

#include "cast/cast_logging.h"
#include "common/detached_task.h"
#include "common/translation.h"
#include "shell/kit/page_route.h"

#include <QQmlEngine>

namespace vindrel::cast {

namespace {

QString sendFallback() {
    return translate(QStringLiteral("No se pudo enviar a la pantalla."));
}

} // namespace

// The controller is kept by reference and used up to the destructor, so it must outlive the
// picker.
CastPickerModel::CastPickerModel(CastController& controller, catalog::PlaybackSource source,
                                 Duration startPosition, Duration duration, QObject* parent)
    : QObject(parent), controller_(controller), source_(std::move(source)),
      startPosition_(startPosition), duration_(duration),
      rows_({{"targetId", [](const CastTargetRow& r) { return QVariant(r.id); }},
             {"title", [](const CastTargetRow& r) { return QVariant(r.title); }},
             {"subtitle", [](const CastTargetRow& r) { return QVariant(r.subtitle); }},
             {"sending", [](const CastTargetRow& r) { return QVariant(r.sending); }}},
            [](const CastTargetRow& r) { return r.id; }) {
    connect(&controller_, &CastController::stateChanged, this, [this](const CastState& state) {
        // Without a send of this picker under way, the controller's state says nothing that the
        // dialog should show.
        if (!sendingTargetId_)
            return;
        std::optional<QString> text = state.preparing ? state.statusText : std::nullopt;
        // State changes that leave the text alone cause no refresh.
        if (text != statusText_) {
            statusText_ = text;
            notifier_.refresh();
        }
    });
    connect(&controller_, &CastController::targetsChanged, this, [this] {
        // Comes before the refresh because panelShown depends on the rows.
        rebuildRows();
        notifier_.refresh();
    });
    rebuildRows();
    notifier_.refresh();
}

CastPickerModel::~CastPickerModel() {
    // A search still running publishes nothing once the picker is gone.
    controller_.abandonDiscovery();
}

void CastPickerModel::start() {
    // Turns null if the picker is deleted during the search. The controller is captured
    // separately, so that the search itself does not go through the picker.
    QPointer<CastPickerModel> self(this);
    CastController* controller = &controller_;
    startDetached(
        [self, controller]() -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                co_await controller->refreshTargets();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            // After a failure started_ stays false and the panel shows errorText_. After success
            // the panel follows searchFailed() and the rows instead.
            if (failure)
                self->errorText_ = describeError(failure, sendFallback());
            else
                self->started_ = true;
            self->notifier_.refresh();
        },
        lcCast(), QStringLiteral("cast picker: search"));
}

void CastPickerModel::rebuildRows() {
    QList<CastTargetRow> rows;
    for (const CastTarget& target : controller_.targets()) {
        QString subtitle = QStringLiteral("Google Cast");
        if (target.model)
            subtitle += QStringLiteral(" · ") + *target.model;
        // An empty sendingTargetId_ equals no id, so no row is marked while nothing is being sent.
        rows.append({target.id, target.name, subtitle, sendingTargetId_ == target.id});
    }
    rows_.setRows(std::move(rows));
}

// The sending mark is stored in the rows, so they are rebuilt with each change; refreshing the
// notifier is left to the caller.
void CastPickerModel::setSending(std::optional<QString> id) {
    sendingTargetId_ = std::move(id);
    rebuildRows();
}

// A failed search brings up the panel even when rows exist.
bool CastPickerModel::panelShown() const {
    return !started_ || searchFailed() || rows_.rows().isEmpty();
}

// Names of the UI kit's icon set.
QString CastPickerModel::panelIcon() const {
    // The panel getters share this split: before the first successful start a failure is known by
    // errorText_, afterwards by searchFailed(). An errorText_ left by a failed send therefore does
    // not change the panel once started_ is true.
    if (!started_)
        return errorText_ ? QStringLiteral("wifiSearchOff") : QStringLiteral("wifiSearch");
    return searchFailed() ? QStringLiteral("wifiSearchOff") : QStringLiteral("wifiSearch");
}

QString CastPickerModel::panelTitle() const {
    if (!started_)
        return errorText_ ? translate(QStringLiteral("No se pudo buscar"))
                          : translate(QStringLiteral("Preparando dispositivos..."));
    return searchFailed() ? translate(QStringLiteral("No se pudo buscar"))
                          : translate(QStringLiteral("Buscando dispositivos..."));
}

QString CastPickerModel::panelText() const {
    if (!started_)
        return errorText_
                   ? *errorText_
                   : translate(QStringLiteral("Iniciando la búsqueda de pantallas disponibles."));
    return searchFailed()
               ? translate(
                     QStringLiteral("Comprueba que el Wi-Fi está activo e inténtalo de nuevo."))
               : translate(
                     QStringLiteral("El móvil y la pantalla deben estar en la misma red Wi-Fi."));
}

bool CastPickerModel::panelBusy() const {
    // Busy is the reverse of the failure case that the icon and the title test.
    if (!started_)
        return !errorText_;
    return !searchFailed();
}

void CastPickerModel::send(const QString& targetId) {
    // One send at a time. Only a failed send clears the id again, so after a successful one this
    // picker takes no further send.
    if (sendingTargetId_)
        return;
    std::optional<CastTarget> target;
    for (const CastTarget& t : controller_.targets()) {
        // Copied, because the controller's list can change while the send is running.
        if (t.id == targetId)
            target = t;
    }
    // An id no longer in the list still marks a send as running through kNoTarget, so the guard
    // above and the status text keep working; the controller then gets no target.
    setSending(target ? target->id : kNoTarget);
    errorText_.reset();
    statusText_.reset();
    notifier_.refresh();
    QPointer<CastPickerModel> self(this);
    CastController* controller = &controller_;
    // Source, duration and start are captured as copies, so the send can go on after the picker is
    // closed.
    startDetached(
        [self, controller, source = source_, duration = duration_, start = startPosition_,
         target]() -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                co_await controller->sendToScreen(source, duration, start, target);
            } catch (...) {
                failure = std::current_exception();
            }
            // A picker closed meanwhile has nothing left to show.
            if (!self)
                co_return;
            if (!failure) {
                // The picker is not touched after the signal, since a handler may close it.
                emit self->sent();
                co_return;
            }
            self->statusText_.reset();
            self->errorText_ = describeError(failure, sendFallback());
            // Unmarks the row and opens send for another try.
            self->setSending(std::nullopt);
            self->notifier_.refresh();
        },
        lcCast(), QStringLiteral("cast picker: send"));
}

QUrl castPickerSource() {
    return QUrl(QStringLiteral("qrc:/Vindrel/Cast/CastPickerDialog.qml"));
}

namespace {
// The dialog's item may still hold the picker when the wait resumes.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
QVariantMap pickerProperties(CastPickerModel* picker) {
    return {{QStringLiteral("picker"), QVariant::fromValue(picker)}};
}
} // namespace

// Gives the dialog's result as a bool. The picker lives in this coroutine until the wait ends, so
// the controller has to live at least that long.
QCoro::Task<bool> showCastPicker(shell::Navigator& navigator, CastController& controller,
                                 catalog::PlaybackSource source, Duration startPosition,
                                 Duration duration) {
    const std::unique_ptr<CastPickerModel, DeleteLater> picker(
        new CastPickerModel(controller, std::move(source), startPosition, duration));
    // Set before QML sees the picker: the unique_ptr owns it, and the engine's garbage collector
    // must not delete it as well.
    QQmlEngine::setObjectOwnership(picker.get(), QQmlEngine::CppOwnership);
    // Started before the dialog is pushed, so the search does not depend on the page having
    // loaded.
    picker->start();
    const QUrl page = castPickerSource();
    const QVariantMap properties = pickerProperties(picker.get());
    const QVariant result =
        co_await shell::pushPageAndWait(navigator, page, properties, /*opaque=*/false);
    // A dialog closed without a value gives an invalid QVariant, which reads as false.
    co_return result.toBool();
}

} // namespace vindrel::cast
