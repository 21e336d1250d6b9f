#pragma once
// A provider on 127.0.0.1 whose answers a test can break: a playlist, its guide and an Xtream
// API, each answer sent whole with its length until the test names one to send with a
// broken chunked framing (or 1xx interim answers before every head).
#include "support/raw_http_server.h"

#include <QByteArray>
#include <QString>
#include <mutex>
#include <utility>

namespace vindrel::test {

// Chunked bodies no server should send, each holding `body` in part.
enum class Framing {
    shortSizes,     // every chunk says it holds fewer bytes than it does
    notHex,         // a chunk size that is no hexadecimal number
    negativeSize,   // a chunk size below zero, and then the connection held open
    missingLineEnd, // no CRLF after a chunk's data
    cutInsideChunk, // the connection closes inside a chunk
};

// Every broken framing with the name a test row gives it.
inline constexpr std::pair<const char*, Framing> kBrokenFramings[] = {
    {"chunk sizes smaller than their data", Framing::shortSizes},
    {"a chunk size that is not hex", Framing::notHex},
    {"a negative chunk size", Framing::negativeSize},
    {"no CRLF after a chunk", Framing::missingLineEnd},
    {"cut inside a chunk", Framing::cutInsideChunk},
};

inline void sendBrokenBody(RawConnection& c, Framing framing, const QByteArray& body,
                           const QByteArray& type) {
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                "\r\nTransfer-Encoding: chunked\r\n\r\n"))
        return;
    const QByteArray first = body.first(body.size() / 2);
    const QByteArray rest = body.sliced(first.size());
    const QByteArray restSize = QByteArray::number(rest.size(), 16);
    switch (framing) {
    case Framing::shortSizes: {
        QByteArray out;
        for (qsizetype at = 0; at < body.size(); at += 1000) {
            const QByteArray piece = body.mid(at, 1000);
            out += QByteArray::number(piece.size() * 3 / 5, 16) + "\r\n" + piece + "\r\n";
        }
        c.send(out + "0\r\n\r\n");
        break;
    }
    case Framing::notHex:
        c.send(RawHttpServer::chunk(first) + "zz\r\n" + rest + "\r\n0\r\n\r\n");
        break;
    case Framing::negativeSize:
        if (c.send(RawHttpServer::chunk(first) + "-" + restSize + "\r\n" + rest))
            c.holdUntilClosed();
        break;
    case Framing::missingLineEnd:
        c.send(QByteArray::number(first.size(), 16) + "\r\n" + first + RawHttpServer::chunk(rest) +
               "0\r\n\r\n");
        break;
    case Framing::cutInsideChunk:
        c.send(RawHttpServer::chunk(first) + restSize + "\r\n" + rest.first(rest.size() / 2));
        break;
    }
}

// A playlist (/list.m3u), a guide (/guide.xml) and an Xtream API (/player_api.php: the
// account, `streams` as the live streams, empty lists otherwise). Once breakOn() names a
// part of a request target, that answer comes with the broken framing; sendFirst() puts
// bytes (1xx answers) before every head.
class RawProvider {
  public:
    RawProvider() : server_([this](RawConnection& c) { serve(c); }) {}

    QString url(const char* path) const { return server_.url(QString::fromLatin1(path)); }
    QString baseUrl() const { return url(""); }

    void set(QByteArray playlist, QByteArray guide, QByteArray streams) {
        std::lock_guard lock(mutex_);
        playlist_ = std::move(playlist);
        guide_ = std::move(guide);
        streams_ = std::move(streams);
    }
    void breakOn(QByteArray target, Framing framing) {
        std::lock_guard lock(mutex_);
        breakOn_ = std::move(target);
        framing_ = framing;
    }
    void sendFirst(QByteArray interim) {
        std::lock_guard lock(mutex_);
        interim_ = std::move(interim);
    }

  private:
    void serve(RawConnection& c) {
        const QByteArray target = c.target();
        QByteArray body = "[]";
        QByteArray type = "application/json";
        QByteArray breakOn;
        Framing framing;
        QByteArray interim;
        {
            std::lock_guard lock(mutex_);
            if (target.startsWith("/list.m3u")) {
                body = playlist_;
                type = "audio/x-mpegurl";
            } else if (target.startsWith("/guide.xml")) {
                body = guide_;
                type = "text/xml";
            } else if (!target.contains("action=")) {
                body = R"({"user_info":{"auth":1,"status":"Active"},"server_info":{}})";
            } else if (target.contains("action=get_live_streams")) {
                body = streams_;
            }
            breakOn = breakOn_;
            framing = framing_;
            interim = interim_;
        }
        if (!c.send(interim))
            return;
        if (!breakOn.isEmpty() && target.contains(breakOn))
            sendBrokenBody(c, framing, body, type);
        else
            c.send(RawHttpServer::answer(body, "HTTP/1.1 200 OK\r\nContent-Type: " + type));
    }

    std::mutex mutex_;
    QByteArray playlist_, guide_, streams_, breakOn_, interim_;
    Framing framing_ = Framing::notHex;
    RawHttpServer server_;
};

inline QByteArray xtreamStreams(int count) {
    QByteArray list = "[";
    for (int i = 1; i <= count; ++i)
        list += (i > 1 ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i) +
                R"(,"name":"Canal )" + QByteArray::number(i) + R"(","category_id":"1"})";
    return list + "]";
}

} // namespace vindrel::test
