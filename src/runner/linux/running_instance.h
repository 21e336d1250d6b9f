#pragma once
// One program per user. A second start hands its launch link to the program
// that already runs and ends; the running one gives the link to the
// application as a later link. They meet on a local socket in the user's
// runtime folder, which only its user can reach (the folder 0700, the socket
// the user's own); a connection from a process of another user is refused by
// its peer credentials all the same.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace vindrel::runner {

// The socket's path in the user's runtime folder; empty when there is none.
QString instanceSocketPath();

// Whether the process at the other end of a connected local socket runs as
// uid (its effective user when it connected).
bool peerRunsAs(qintptr socketDescriptor, uid_t uid);

class RunningInstance : public QObject {
    Q_OBJECT
  public:
    enum class Start {
        first,      // no program ran: this one serves the socket (when it could)
        handedOver, // the running program took the link: this one ends
        failed,     // a program answers on the socket but did not take the link
    };

    // What one hand-over may send: a link (or nothing, to bring the running
    // program's window to the front), one line.
    static constexpr qsizetype kMaxMessageBytes = 16 * 1024;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kAnswerTimeoutMs = 10000;

    // With no program serving path, listens on it (a socket left behind by a
    // program that ended without closing it is replaced) and returns first;
    // otherwise hands link over. Two starts at once decide one after the
    // other, under a lock file beside the socket.
    Start start(const QString& path, const std::optional<QString>& link);

  signals:
    // A link from a second start, checked to be one https link of one line.
    void linkReceived(const QString& link);
    // A second start asked for the window, with or without a link.
    void activationRequested();

  private:
    void serveConnection();

    QLocalServer server_;
};

} // namespace vindrel::runner
