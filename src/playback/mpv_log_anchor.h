#pragma once
// FFmpeg logs to the first media-engine core of the process (its log glue is
// bound to it): one idle core, created first and kept, forwards its HTTP error
// lines to the newest player with a file. It also answers what the engine's
// defaults are, and every core starts with the same safe options.
#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

struct mpv_handle;

namespace vindrel::playback {

// A player the anchor's lines may go to: the newest that is open with a file takes them.
class MpvLogListener {
  public:
    virtual bool takesRoutedLog() const = 0;
    virtual void deliverRoutedLog(const QString& text) = 0;

  protected:
    ~MpvLogListener() = default;
};

void ensureMpvLogAnchor();
// Hands the lines the anchor holds to the player they belong to, now.
void drainMpvLogAnchor();
// A listener stays on the list from its start until its end (it removes itself).
void addMpvLogListener(MpvLogListener* player);
void removeMpvLogListener(MpvLogListener* player);

// The engine's default value of an option, as text; none when it has no such option.
std::optional<QByteArray> mpvOptionDefault(const QByteArray& name);
// What every core is started with, before it is initialised.
QList<QPair<QString, QString>> mpvSafeOptions();

// One option of a core not yet initialised; a refusal is logged.
void setMpvOption(mpv_handle* handle, QLatin1String name, const QByteArray& value);
inline void setMpvOption(mpv_handle* handle, QLatin1String name, QLatin1String value) {
    setMpvOption(handle, name, QByteArray(value.data(), value.size()));
}
void setMpvSafeOptions(mpv_handle* handle);

} // namespace vindrel::playback
