#include "runner/linux/running_instance.h"

#include "runner/linux/app_link_handler.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace vindrel::runner {

namespace {

const QByteArray kTaken("ok\n");

// The line a second start sends: its link, or nothing.
QByteArray handOverMessage(const std::optional<QString>& link) {
    return (link ? link->toUtf8() : QByteArray()) + '\n';
}

// A link as a second start hands it over: one https link of one line, or
// nothing at all. Anything else is dropped.
std::optional<QString> linkFromMessage(const QByteArray& line) {
    const QString text = QString::fromUtf8(line);
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    return launchLinkFromArguments({text});
}

enum class HandOver { nobodyListens, taken, notTaken, foreign };

HandOver handOver(const QString& path, const std::optional<QString>& link) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(RunningInstance::kConnectTimeoutMs)) {
        const QLocalSocket::LocalSocketError error = socket.error();
        return error == QLocalSocket::ServerNotFoundError ||
                       error == QLocalSocket::ConnectionRefusedError
                   ? HandOver::nobodyListens
                   : HandOver::notTaken;
    }
    // The link may carry a secret: it goes only to a program of the same user.
    if (!peerRunsAs(socket.socketDescriptor(), geteuid()))
        return HandOver::foreign;
    socket.write(handOverMessage(link));
    socket.waitForBytesWritten(RunningInstance::kAnswerTimeoutMs);
    QByteArray answer;
    while (
        answer.size() < kTaken.size() &&
        (socket.bytesAvailable() > 0 || socket.waitForReadyRead(RunningInstance::kAnswerTimeoutMs)))
        answer += socket.read(kTaken.size() - answer.size());
    socket.disconnectFromServer();
    return answer == kTaken ? HandOver::taken : HandOver::notTaken;
}

} // namespace

QString instanceSocketPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("vindrel-player.socket"));
}

bool peerRunsAs(qintptr socketDescriptor, uid_t uid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return false;
    return credentials.uid == uid;
}

RunningInstance::Start RunningInstance::start(const QString& path,
                                              const std::optional<QString>& link) {
    if (path.isEmpty()) {
        qWarning("vindrel_player: no runtime folder; later starts open a program of their own");
        return Start::first;
    }
    // Held while deciding: of two starts at once, the second finds the first listening.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kConnectTimeoutMs + kAnswerTimeoutMs)) {
        qWarning("vindrel_player: another start holds the start-up lock; this one runs alone");
        return Start::first;
    }
    switch (handOver(path, link)) {
    case HandOver::taken:
        return Start::handedOver;
    case HandOver::notTaken:
        return Start::failed;
    case HandOver::foreign:
        qWarning("vindrel_player: the start-up socket is not the user's own; this one runs alone");
        return Start::first;
    case HandOver::nobodyListens:
        break;
    }
    // What is there was left behind by a program that ended without closing it.
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &RunningInstance::serveConnection);
    if (!server_.listen(path))
        qWarning("vindrel_player: cannot serve later starts (%s); they open a program of their "
                 "own",
                 qPrintable(server_.errorString()));
    return Start::first;
}

void RunningInstance::serveConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerRunsAs(socket->socketDescriptor(), geteuid())) {
            qWarning("vindrel_player: a start by another user was refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A start that sends nothing useful in time is dropped.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QLocalSocket::abort);
        deadline->start(kConnectTimeoutMs + kAnswerTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const qsizetype end = socket->peek(kMaxMessageBytes + 1).indexOf('\n');
            if (end < 0) {
                if (socket->bytesAvailable() > kMaxMessageBytes) {
                    qWarning("vindrel_player: a later start sent too long a link; it was dropped");
                    socket->abort();
                }
                return;
            }
            // One line per start: whatever follows it is not read.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            const QByteArray line = socket->read(end + 1).chopped(1);
            // The link itself is never logged: a pairing link carries its secret.
            if (const std::optional<QString> link = linkFromMessage(line))
                emit linkReceived(*link);
            else if (!line.isEmpty())
                qWarning("vindrel_player: a later start handed over no https link; it was dropped");
            emit activationRequested();
            socket->write(kTaken);
            socket->disconnectFromServer();
        });
    }
}

} // namespace vindrel::runner
