#include "transfer/transfer_http_server.h"

#include "transfer/pairing_offer.h"
#include "transfer/transfer_request.h"

#include <algorithm>
#include <httplib.h>
#include <utility>

namespace vindrel::transfer {

namespace {

void respond(httplib::Response& res, int status) {
    res.status = status;
    res.body.clear();
    if (!res.has_header("content-type"))
        res.set_header("content-type", "application/json");
    if (!res.has_header("Cache-Control"))
        res.set_header("Cache-Control", "no-store");
}

// The declared length: none when absent, -1 when it is not a plain number.
std::optional<long long> declaredLength(const httplib::Request& req) {
    if (!req.has_header("Content-Length"))
        return std::nullopt;
    const std::string value = req.get_header_value("Content-Length");
    if (value.empty() || value.size() > 18 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(value);
}

} // namespace

struct TransferHttpServer::Core {
    std::shared_ptr<TransferSessionGate> gate;
    OnAccepted onAccepted;

    // The answer due before any body is read, or 0 when the body is to be read.
    int earlyStatus(const httplib::Request& req) const {
        if (req.method != "POST" ||
            req.path != std::string(kTransferPath.data(), kTransferPath.size()))
            return 404;
        if (!gate->credentials())
            return 410;
        const std::optional<long long> length = declaredLength(req);
        if (length && *length > kMaxRequestBodyBytes)
            return 413;
        if (length && *length < 0)
            return 400;
        return 0;
    }

    void handle(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader* reader) {
        if (const int status = earlyStatus(req))
            return respond(res, status);
        const std::optional<TransferSessionGate::Credentials> credentials = gate->credentials();
        if (!credentials)
            return respond(res, 410);
        // Read up to one byte past the limit, which the judgement refuses
        // with its text: nothing more is buffered.
        constexpr auto kReadAtMost = std::size_t(kMaxRequestBodyBytes) + 1;
        QByteArray body;
        const bool read = (*reader)([&](const char* data, size_t n) {
            const std::size_t take = std::min(n, kReadAtMost - std::size_t(body.size()));
            body.append(data, qsizetype(take));
            return std::size_t(body.size()) < kReadAtMost;
        });
        if (!read && std::size_t(body.size()) < kReadAtMost)
            return respond(res, 400);
        BodyVerdict verdict = judgeTransferBody(body, credentials->sessionId, credentials->secret);
        if (verdict.status != 202)
            return respond(res, verdict.status);
        // Only the request that the gate takes is told it was accepted; one
        // that lost to another provider or to the expiry finds the session over.
        if (!gate->accept(std::move(*verdict.provider)))
            return respond(res, 410);
        if (onAccepted)
            onAccepted();
        respond(res, 202);
    }
};

TransferHttpServer::TransferHttpServer(std::shared_ptr<TransferSessionGate> gate,
                                       OnAccepted onAccepted, TransferServerLimits limits)
    : core_(std::make_shared<Core>()), server_(lan::HttpServerOwner::guarded(limits)) {
    core_->gate = std::move(gate);
    core_->onAccepted = std::move(onAccepted);
    httplib::Server& http = server_.http();
    http.set_payload_max_length(size_t(kMaxRequestBodyBytes));
    // The routes own the core: it lives until the server's threads are gone.
    std::shared_ptr<Core> core = core_;
    const auto withReader = [core](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
        core->handle(req, res, &reader);
    };
    // Every method reaches the same handler before any body is read, so the
    // status order (404, 410, 413) holds and refused bodies are never taken in.
    http.Post(".*", withReader);
    http.Put(".*", withReader);
    http.Patch(".*", withReader);
    http.Delete(".*", withReader);
    const auto withoutBody = [core](const httplib::Request& req, httplib::Response& res) {
        core->handle(req, res, nullptr);
    };
    http.Get(".*", withoutBody);
    http.Options(".*", withoutBody);
    // A sender that waits for "100 Continue" gets the refusal instead.
    http.set_expect_100_continue_handler(
        [core](const httplib::Request& req, httplib::Response& res) {
            const int status = core->earlyStatus(req);
            if (!status)
                return 100;
            respond(res, status);
            return status;
        });
    http.set_error_handler(
        [](const httplib::Request&, httplib::Response& res) { respond(res, res.status); });
}

TransferHttpServer::~TransferHttpServer() {
    if (core_)
        stop(true)();
}

int TransferHttpServer::bind(const QString& host) {
    return server_.bind(host.toStdString());
}

void TransferHttpServer::startServing() {
    server_.start();
}

std::function<void()> TransferHttpServer::stop(bool abort) {
    if (!std::exchange(core_, nullptr))
        return [] {};
    return server_.stop(abort);
}

lan::ConnectionCounts TransferHttpServer::counts() const {
    return core_ ? server_.counts() : lan::ConnectionCounts{};
}

} // namespace vindrel::transfer
