// The LAN servers' socket layer in its Winsock form, run under Wine over
// 127.0.0.1: listen on a chosen port, accept without blocking, read and write,
// poll with the waker, and tell a peer that left from one that is quiet.
// Prints one line per failed check; exits with the number of failures.
#include "lan/lan_socket.h"

#include <cstdio>
#include <string>
#include <winsock2.h>
#include <ws2tcpip.h>

using namespace vindrel::lan;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

SOCKET connectTo(int port) {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Accepts the next connection, waiting for it on the listener.
SocketHandle acceptNext(SocketHandle listener, std::string& peer) {
    int peerPort = 0;
    for (int i = 0; i < 50; ++i) {
        const SocketHandle s = acceptConnection(listener, peer, peerPort);
        if (s != kNoSocket)
            return s;
        waitSocket(listener, false, 100);
    }
    return kNoSocket;
}

} // namespace

int wmain() {
    check(initSockets(), "Winsock starts");
    int port = -1;
    const SocketHandle listener = listenIpv4("127.0.0.1", 16, port);
    check(listener != kNoSocket && port > 0, "a listener on a chosen port");
    int unused = 0;
    check(listenIpv4("not an address", 16, unused) == kNoSocket, "a host that is no address");

    std::string peer;
    int peerPort = 0;
    check(acceptConnection(listener, peer, peerPort) == kNoSocket, "nothing to accept yet");

    SOCKET client = connectTo(port);
    check(client != INVALID_SOCKET, "the client connects");
    const SocketHandle served = acceptNext(listener, peer);
    check(served != kNoSocket, "the connection is accepted");
    check(peer == "127.0.0.1", "the peer address");

    char buffer[64];
    check(receiveSome(served, buffer, sizeof(buffer)) == kWouldBlock,
          "reading waits without blocking");
    check(!peerHasClosed(served), "a quiet peer has not left");
    ::send(client, "GET /", 5, 0);
    check(waitSocket(served, false, 5000), "the request can be read");
    check(receiveSome(served, buffer, sizeof(buffer)) == 5, "five bytes arrive");
    check(!peerHasClosed(served), "a peer that sent has not left");
    check(sendSome(served, "HTTP/1.1 200", 12) == 12, "the answer is written");
    check(::recv(client, buffer, sizeof(buffer), 0) == 12, "the client reads it");

    Waker waker;
    check(waker.valid(), "a waker");
    std::vector<PollEntry> entries{PollEntry{waker.socket()}, PollEntry{served}};
    check(pollSockets(entries, 0) == 0, "nothing is ready");
    waker.wake();
    check(pollSockets(entries, 5000) == 1 && entries[0].readable, "the waker wakes the poll");
    waker.drain();
    check(pollSockets(entries, 0) == 0, "drained");

    ::closesocket(client);
    check(waitSocket(served, false, 5000), "the close is seen");
    check(peerHasClosed(served), "a peer that closed has left");
    shutdownSocket(served);
    closeSocket(served);
    closeSocket(listener);
    check(connectTo(port) == INVALID_SOCKET, "a closed listener takes no connection");
    return failures;
}
