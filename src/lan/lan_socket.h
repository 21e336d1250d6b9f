#pragma once
// The few socket calls the LAN servers make, in one form for POSIX and one for
// Winsock, so that the servers' code above them is the same on both.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vindrel::lan {

#ifdef _WIN32
using SocketHandle = std::uintptr_t; // SOCKET
#else
using SocketHandle = int;
#endif
// -1 on POSIX, INVALID_SOCKET on Winsock.
inline constexpr SocketHandle kNoSocket = SocketHandle(-1);

// Starts the socket library once per process (Winsock needs it); false when it
// cannot be used.
bool initSockets();

// A TCP listener on host (an IPv4 address text) and the wanted port, or one
// the system chooses for 0; kNoSocket when it cannot be made. port receives
// the bound port.
SocketHandle listenIpv4(const std::string& host, int backlog, int& port, int wanted = 0);
// The next waiting connection, non-blocking and not inherited by child
// processes, or kNoSocket when none waits.
SocketHandle acceptConnection(SocketHandle listener, std::string& peerIp, int& peerPort);
void closeSocket(SocketHandle socket);
// Ends both directions: a thread blocked on the socket wakes at once.
void shutdownSocket(SocketHandle socket);

inline constexpr long kWouldBlock = -2;
// Bytes read; 0 when the peer closed; -1 on failure; kWouldBlock when nothing waits.
long receiveSome(SocketHandle socket, char* data, std::size_t size);
// Bytes written (never raising SIGPIPE); -1 on failure; kWouldBlock when full.
long sendSome(SocketHandle socket, const char* data, std::size_t size);
// True when the peer has closed its side or the connection failed, without
// taking any byte that waits.
bool peerHasClosed(SocketHandle socket);

struct PollEntry {
    SocketHandle socket;
    bool wantWrite = false;
    // Results: readable (or closed), writable, failed.
    bool readable = false;
    bool writable = false;
    bool failed = false;
};
// Waits at most timeoutMs (negative: without limit) for any entry; the count
// of entries with a result, or -1.
int pollSockets(std::vector<PollEntry>& entries, int timeoutMs);
// Waits at most timeoutMs for one socket to become readable or writable.
bool waitSocket(SocketHandle socket, bool write, int timeoutMs);

// A socket that poll can watch and another thread can make readable: a UDP
// socket on the loopback address that sends to itself.
class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool valid() const { return socket_ != kNoSocket; }
    SocketHandle socket() const { return socket_; }
    void wake();
    void drain();

  private:
    SocketHandle socket_ = kNoSocket;
};

} // namespace vindrel::lan
