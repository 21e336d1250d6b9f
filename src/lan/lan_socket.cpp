/*
 * Wraps IPv4 sockets for POSIX and Winsock: small helpers chosen by platform hide the differences,
 * and the functions below are written over them. Listeners, accepted connections and the waker's
 * socket are non-blocking, so a call that cannot proceed returns at once and the caller waits in
 * pollSockets or waitSocket. Calls cut short by a signal are repeated here, not by the caller. The
 * waker lets another thread end such a wait: wake sends a datagram, the watched socket turns
 * readable, and drain empties it again.
 */
#include "lan/lan_socket.h"

#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vindrel::lan {

namespace {

#ifdef _WIN32
using PollFd = WSAPOLLFD;
using AddressLength = int;
// With no signal interruptions to report here, the retry loops below end after one pass.
bool interrupted() {
    return false;
}
// Reads the calling thread's last error, so it must run straight after the failed call, before
// another socket call replaces it.
bool wouldBlock() {
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}
int pollNative(PollFd* fds, std::size_t count, int timeoutMs) {
    return WSAPoll(fds, ULONG(count), timeoutMs);
}
void setNonBlocking(SocketHandle s) {
    u_long on = 1;
    ioctlsocket(SOCKET(s), FIONBIO, &on);
}
void keepFromChildren(SocketHandle s) {
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}
constexpr short kReadEvents = POLLRDNORM;
constexpr short kWriteEvents = POLLWRNORM;
constexpr int kSendFlags = 0;
#else
using PollFd = pollfd;
using AddressLength = socklen_t;
bool interrupted() {
    return errno == EINTR;
}
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
int pollNative(PollFd* fds, std::size_t count, int timeoutMs) {
    return ::poll(fds, nfds_t(count), timeoutMs);
}
void setNonBlocking(SocketHandle s) {
    // The flags are read first and one is added, so those already set survive.
    const int flags = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
}
void keepFromChildren(SocketHandle s) {
    const int flags = fcntl(s, F_GETFD, 0);
    fcntl(s, F_SETFD, flags | FD_CLOEXEC);
}
constexpr short kReadEvents = POLLIN;
constexpr short kWriteEvents = POLLOUT;
#ifdef MSG_NOSIGNAL
// Without this flag, sending to a peer that has closed raises SIGPIPE, which by default ends the
// process.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif
#endif

// The handle is closed to child processes from its creation, so one started in between cannot
// inherit it.
SocketHandle newSocket(int type) {
#ifdef _WIN32
    const SOCKET s = WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? kNoSocket : SocketHandle(s);
#else
    const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return s < 0 ? kNoSocket : SocketHandle(s);
#endif
}

// Takes numeric addresses only, not names such as localhost. A failure comes back as family
// AF_UNSPEC, which the caller has to check. The port must lie in 0 to 65535: the cast would turn
// 65536 into 0.
sockaddr_in ipv4(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        address.sin_family = AF_UNSPEC;
    return address;
}

// Needed after a bind to port 0, when the system has chosen the port.
int boundPort(SocketHandle s) {
    sockaddr_in address{};
    AddressLength length = sizeof(address);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

} // namespace

bool initSockets() {
#ifdef _WIN32
    // A failed start is remembered too: later calls return false without trying again.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        WSADATA data;
        ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ready;
#else
    return true;
#endif
}

SocketHandle listenIpv4(const std::string& host, int backlog, int& port, int wanted) {
    // Set first, so that failures before the bind report no port.
    port = -1;
    if (!initSockets() || wanted < 0 || wanted > 65535)
        return kNoSocket;
    const sockaddr_in address = ipv4(host, wanted);
    if (address.sin_family != AF_INET)
        return kNoSocket;
    const SocketHandle s = newSocket(SOCK_STREAM);
    if (s == kNoSocket)
        return kNoSocket;
#ifdef _WIN32
    // No other program may take over the port while it is ours.
    const int exclusive = 1;
    // Takes effect only when set before bind.
    setsockopt(SOCKET(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
#endif
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(s, backlog) != 0) {
        closeSocket(s);
        return kNoSocket;
    }
    // A connection that poll announced may be gone when accept runs; a blocking listener would
    // then hold up the accepting thread.
    setNonBlocking(s);
    port = boundPort(s);
    if (port <= 0) {
        closeSocket(s);
        return kNoSocket;
    }
    return s;
}

// An empty queue and a failed accept both give kNoSocket, and peerIp and peerPort then keep their
// old values.
SocketHandle acceptConnection(SocketHandle listener, std::string& peerIp, int& peerPort) {
    sockaddr_in address{};
    AddressLength length = sizeof(address);
    SocketHandle s;
    for (;;) {
#ifdef _WIN32
        const SOCKET accepted =
            ::accept(SOCKET(listener), reinterpret_cast<sockaddr*>(&address), &length);
        s = accepted == INVALID_SOCKET ? kNoSocket : SocketHandle(accepted);
#else
        const int accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                                       SOCK_CLOEXEC | SOCK_NONBLOCK);
        s = accepted < 0 ? kNoSocket : SocketHandle(accepted);
#endif
        if (s != kNoSocket || !interrupted())
            break;
    }
    if (s == kNoSocket)
        return kNoSocket;
    // On POSIX accept4 has set both properties already; on Winsock they are set here.
    setNonBlocking(s);
    keepFromChildren(s);
    // Answers are small and written whole: no waiting for more to send.
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    peerIp = text;
    peerPort = ntohs(address.sin_port);
    return s;
}

void closeSocket(SocketHandle s) {
    if (s == kNoSocket)
        return;
#ifdef _WIN32
    ::closesocket(SOCKET(s));
#else
    ::close(s);
#endif
}

// The handle stays open, so its owner still has to call closeSocket.
void shutdownSocket(SocketHandle s) {
    if (s == kNoSocket)
        return;
#ifdef _WIN32
    ::shutdown(SOCKET(s), SD_BOTH);
#else
    ::shutdown(s, SHUT_RDWR);
#endif
}

long receiveSome(SocketHandle s, char* data, std::size_t size) {
    for (;;) {
#ifdef _WIN32
        const int n = ::recv(SOCKET(s), data, int(size), 0);
#else
        const ssize_t n = ::recv(s, data, size, 0);
#endif
        if (n >= 0)
            return long(n);
        if (interrupted())
            continue;
        return wouldBlock() ? kWouldBlock : -1;
    }
}

// May take fewer bytes than offered; the caller has to send the rest itself.
long sendSome(SocketHandle s, const char* data, std::size_t size) {
    for (;;) {
#ifdef _WIN32
        const int n = ::send(SOCKET(s), data, int(size), kSendFlags);
#else
        const ssize_t n = ::send(s, data, size, kSendFlags);
#endif
        if (n >= 0)
            return long(n);
        if (interrupted())
            continue;
        return wouldBlock() ? kWouldBlock : -1;
    }
}

// Polls without waiting and, if something can be read, peeks at one byte to tell data from a
// close.
bool peerHasClosed(SocketHandle s) {
    std::vector<PollEntry> entry{PollEntry{s}};
    if (pollSockets(entry, 0) <= 0)
        return false;
    if (entry[0].failed)
        return true;
    if (!entry[0].readable)
        return false;
    char byte;
#ifdef _WIN32
    const int n = ::recv(SOCKET(s), &byte, 1, MSG_PEEK);
#else
    const ssize_t n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
#endif
    // Bytes still waiting come before a close, so the peer counts as present until they are read.
    if (n > 0)
        return false;
    return n == 0 || !wouldBlock();
}

// Results match entries by index. After a timeout or a failure they are all cleared, so none from
// an earlier call remain.
int pollSockets(std::vector<PollEntry>& entries, int timeoutMs) {
    std::vector<PollFd> fds(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fds[i].fd = decltype(fds[i].fd)(entries[i].socket);
        fds[i].events = short(kReadEvents | (entries[i].wantWrite ? kWriteEvents : 0));
        fds[i].revents = 0;
    }
    int rc;
    do {
        rc = pollNative(fds.data(), fds.size(), timeoutMs);
    } while (rc < 0 && interrupted());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const short r = rc > 0 ? fds[i].revents : short(0);
        // A hangup counts as readable, so the caller goes on to receive and learns of the close
        // there.
        entries[i].readable = (r & (kReadEvents | POLLHUP)) != 0;
        entries[i].writable = (r & kWriteEvents) != 0;
        entries[i].failed = (r & (POLLERR | POLLNVAL)) != 0;
    }
    return rc;
}

bool waitSocket(SocketHandle s, bool write, int timeoutMs) {
    std::vector<PollEntry> entry{PollEntry{s, write}};
    if (pollSockets(entry, timeoutMs) <= 0)
        return false;
    // A failed socket counts as ready: the caller's next send or receive then reports the error
    // instead of waiting longer.
    return write ? (entry[0].writable || entry[0].failed) : (entry[0].readable || entry[0].failed);
}

// Binds to a port the system picks, asks which one it is, and connects to that same address, so a
// plain send comes back to this socket. If a step fails the socket is closed and valid() is false.
Waker::Waker() {
    if (!initSockets())
        return;
    socket_ = newSocket(SOCK_DGRAM);
    if (socket_ == kNoSocket)
        return;
    const sockaddr_in loopback = ipv4("127.0.0.1", 0);
    sockaddr_in self{};
    AddressLength length = sizeof(self);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&loopback), sizeof(loopback)) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        ::connect(socket_, reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0) {
        closeSocket(socket_);
        socket_ = kNoSocket;
        return;
    }
    // drain relies on this: it reads until nothing waits, and a blocking socket would hold it
    // there.
    setNonBlocking(socket_);
}

Waker::~Waker() {
    closeSocket(socket_);
}

// The result can be ignored: when the buffer is full, earlier bytes already keep the socket
// readable.
void Waker::wake() {
    const char byte = 1;
    sendSome(socket_, &byte, 1);
}

// Takes many wakes as one. Call it before looking at the work they announce, so that a wake
// arriving later makes the socket readable again.
void Waker::drain() {
    char bytes[64];
    while (receiveSome(socket_, bytes, sizeof(bytes)) > 0) {
    }
}

} // namespace vindrel::lan
