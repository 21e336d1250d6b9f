#pragma once
// The local media server that a receiver fetches the remuxed file from: one
// file of this session's folder, under a random first path segment, with byte
// ranges and a body that grows while the file is written. cpp-httplib runs it
// on threads of its own; the UI thread only starts it, marks the file complete
// and stops it.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace vindrel::cast {

struct MediaServerTimings {
    // How long a request for bytes beyond the file waits for it to grow.
    std::chrono::milliseconds lengthWait{4000};
    std::chrono::milliseconds lengthPoll{100};
    // How often a growing body looks for new bytes.
    std::chrono::milliseconds growingPoll{120};
};

class CastMediaServer {
  public:
    // Serves mediaFile (and nothing else) to requests whose first path
    // segment is token.
    CastMediaServer(QString token, QString mediaFile, MediaServerTimings timings = {});
    ~CastMediaServer();

    // Binds every IPv4 interface on a port the system chooses and serves; the
    // port, or -1 when binding failed.
    int listen();
    // The file is complete: bodies end with its last byte.
    void markFinished();
    // Answers 404 from now on and cuts open responses. Returns a function that
    // waits for the server's threads (to run off the UI thread), once.
    std::function<void()> stop();

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace vindrel::cast
