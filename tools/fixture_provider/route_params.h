#pragma once
// Reading query parameters of the fixture routes, and streaming a generated body.
#include "fixture_provider/generators.h"

#include <cstdint>
#include <httplib.h>
#include <memory>
#include <string>

namespace vindrel::fixture {

inline std::string textParam(const httplib::Request& req, const char* name,
                             const std::string& fallback = {}) {
    return req.has_param(name) ? req.get_param_value(name) : fallback;
}

inline std::int64_t intParam(const httplib::Request& req, const char* name, std::int64_t fallback) {
    if (!req.has_param(name))
        return fallback;
    try {
        return std::stoll(req.get_param_value(name));
    } catch (...) {
        return fallback;
    }
}

inline bool flagParam(const httplib::Request& req, const char* name, bool fallback = false) {
    if (!req.has_param(name))
        return fallback;
    const std::string v = req.get_param_value(name);
    return v == "1" || v == "true" || v == "yes";
}

// Streams the generator as a chunked body. With abortAfter >= 0 the connection is cut
// after that many bytes, without the closing chunk, as a failing server would.
// Pieces stay well below malloc's mmap threshold and the buffer is reused: fresh
// large allocations per write cost a page fault per page and cut loopback speed tenfold.
inline constexpr std::size_t kWritePiece = 32 * 1024;

// Streams the generator as a chunked body. With abortAfter >= 0 the connection is cut
// after that many bytes, without the closing chunk, as a failing server would.
inline void streamBody(httplib::Response& res, const std::string& contentType,
                       std::shared_ptr<BodyGenerator> generator, std::int64_t abortAfter = -1) {
    struct State {
        std::shared_ptr<BodyGenerator> generator;
        std::string pending; // generated but not yet written
        std::size_t at = 0;
        std::int64_t sent = 0;
        bool more = true;
    };
    auto state = std::make_shared<State>();
    state->generator = std::move(generator);
    res.set_chunked_content_provider(
        contentType, [state, abortAfter](std::size_t, httplib::DataSink& sink) {
            State& s = *state;
            if (s.at == s.pending.size()) {
                s.pending.clear();
                s.at = 0;
                while (s.more && s.pending.empty())
                    s.more = s.generator->next(s.pending);
            }
            // A zero-length write would be read as the end of the body.
            if (s.pending.empty()) {
                sink.done();
                return true;
            }
            std::size_t take = std::min(kWritePiece, s.pending.size() - s.at);
            if (abortAfter >= 0 && s.sent + std::int64_t(take) >= abortAfter) {
                take = std::size_t(abortAfter - s.sent);
                if (take > 0)
                    sink.write(s.pending.data() + s.at, take);
                return false;
            }
            s.sent += std::int64_t(take);
            const bool ok = sink.write(s.pending.data() + s.at, take);
            s.at += take;
            return ok;
        });
}

} // namespace vindrel::fixture
