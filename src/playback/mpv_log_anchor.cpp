/*
 * Keeps one engine core that plays nothing, reads its log queue, and answers questions about
 * option defaults. The engine's wakeup callback only queues a drain on the anchor's thread; the
 * drain filters the lines and offers each match to the registered listeners. The anchor, the
 * listener list and the cache of defaults are statics without a lock, so their functions belong on
 * the thread the anchor lives on. The anchor is created on first demand and kept.
 */
#include "playback/mpv_log_anchor.h"

#include "playback/mpv_core.h"
#include "playback/mpv_names.h"
#include "playback/playback_logging.h"

#include <QHash>
#include <QObject>
#include <atomic>
#include <mpv/client.h>
#include <stdexcept>

namespace vindrel::playback {

// The engine reads the name as a C string, so it must view a whole null-terminated literal, not a
// slice of one.
void setMpvOption(mpv_handle* handle, QLatin1String name, const QByteArray& value) {
    if (mpv_set_option_string(handle, name.data(), value.constData()) < 0)
        qCWarning(lcPlayback) << "media engine option refused:" << name;
}

void setMpvSafeOptions(mpv_handle* handle) {
    for (const auto& [name, value] : mpv::kSafeOptions)
        setMpvOption(handle, QLatin1String(name), QByteArray(value));
}

namespace {

// In order of registration, newest last. The pointers are not owned, so a listener must be removed
// before it is destroyed.
QList<MpvLogListener*>& livePlayers() {
    static QList<MpvLogListener*> players;
    return players;
}

class MpvLogAnchor : public QObject {
  public:
    // Returns a reference so that ensureMpvLogAnchor() can fill it in; null until then.
    static MpvLogAnchor*& instance() {
        static MpvLogAnchor* anchor = nullptr;
        return anchor;
    }

    MpvLogAnchor() : core_(std::make_shared<MpvCore>()) {
        mpv_handle* h = core_->handle();
        setMpvSafeOptions(h);
        setMpvOption(h, mpv::kVideoOutput, mpv::kNullOutput);
        setMpvOption(h, mpv::kAudioOutput, mpv::kNullOutput);
        // Throwing here leaves instance() null, so the next ensureMpvLogAnchor() tries again.
        if (mpv_initialize(h) < 0)
            throw std::runtime_error("the media engine could not be initialised");
        mpv_request_log_messages(h, mpv::kLogLevel.data());
        mpv_set_wakeup_callback(
            h,
            [](void* ctx) {
                auto* self = static_cast<MpvLogAnchor*>(ctx);
                // A burst of wakeups posts one drain: only the call that turns the flag from false
                // to true queues it.
                if (!self->queued_.exchange(true))
                    QMetaObject::invokeMethod(
                        self, [self] { self->drain(); }, Qt::QueuedConnection);
            },
            this);
    }

    // Lines go to the newest player with a file when they are read: one that
    // has loaded none yet cannot have logged them, and before a player loads
    // a file the lines so far are read, so that none logged for an earlier
    // file (a reused engine's last one among them) is taken for this one's.
    void drain() {
        // Cleared before reading: a wakeup during the loop then queues another drain. Cleared
        // afterwards, a line arriving just after the last read could sit unread.
        queued_ = false;
        while (true) {
            // A zero timeout never blocks. The event's data is valid only until the next wait, so
            // the text is copied below.
            mpv_event* event = mpv_wait_event(core_->handle(), 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id != MPV_EVENT_LOG_MESSAGE)
                continue;
            const auto* message = static_cast<mpv_event_log_message*>(event->data);
            const QString text = QString::fromUtf8(message->text);
            if (!text.contains(QLatin1String("HTTP error")))
                continue;
            auto& players = livePlayers();
            for (auto it = players.rbegin(); it != players.rend(); ++it) {
                // The first taker from the newest end gets the line; with no taker it is dropped.
                if ((*it)->takesRoutedLog()) {
                    (*it)->deliverRoutedLog(text);
                    break;
                }
            }
        }
    }

    mpv_handle* handle() const { return core_->handle(); }

  private:
    MpvCorePtr core_;
    std::atomic_bool queued_{false};
};

} // namespace

void drainMpvLogAnchor() {
    if (MpvLogAnchor* anchor = MpvLogAnchor::instance())
        anchor->drain();
}

void addMpvLogListener(MpvLogListener* player) {
    livePlayers().append(player);
}

void removeMpvLogListener(MpvLogListener* player) {
    livePlayers().removeAll(player);
}

std::optional<QByteArray> mpvOptionDefault(const QByteArray& name) {
    static QHash<QByteArray, std::optional<QByteArray>> known;
    // An absent default is cached too, so an unknown name is asked for once.
    if (const auto it = known.constFind(name); it != known.cend())
        return *it;
    ensureMpvLogAnchor();
    // The anchor never plays: asking it does not wait behind a stream.
    const QByteArray property =
        QByteArray(mpv::kOptionInfoPrefix.data()) + name + mpv::kDefaultValueSuffix.data();
    // For "hwdec" the property read is "option-info/hwdec/default-value".
    std::optional<QByteArray> value;
    if (char* text =
            mpv_get_property_string(MpvLogAnchor::instance()->handle(), property.constData())) {
        value = QByteArray(text);
        // The engine allocated the text, so its own free releases it, after the copy.
        mpv_free(text);
    }
    known.insert(name, value);
    return value;
}

void ensureMpvLogAnchor() {
    if (!MpvLogAnchor::instance())
        MpvLogAnchor::instance() = new MpvLogAnchor();
}

QList<QPair<QString, QString>> mpvSafeOptions() {
    QList<QPair<QString, QString>> options;
    for (const auto& [name, value] : mpv::kSafeOptions)
        options.append({QString::fromLatin1(name), QString::fromLatin1(value)});
    return options;
}

} // namespace vindrel::playback
