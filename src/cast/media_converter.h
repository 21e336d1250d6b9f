#pragma once
// A media conversion run as a session: started with an argument list, it
// reports log lines, statistics (media time written) and its end, and can be
// cancelled by its id. Callbacks arrive on the thread that started it.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace vindrel::cast {

struct ConversionCallbacks {
    std::function<void(const QString& line)> log;
    std::function<void(std::chrono::milliseconds written)> statistics;
    // The session's return code; none when the program could not run or crashed.
    std::function<void(std::optional<int> returnCode)> completed;
};

class MediaConverter {
  public:
    virtual ~MediaConverter() = default;
    // The session id, or none when no session could be started.
    virtual std::optional<int> start(const QStringList& arguments,
                                     ConversionCallbacks callbacks) = 0;
    virtual void cancel(int sessionId) = 0;
};

} // namespace vindrel::cast
