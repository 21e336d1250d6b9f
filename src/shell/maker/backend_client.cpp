/*
 * Sends a request to the service and turns the outcome into either decoded JSON or an error that
 * can be shown to the user. request builds the headers, lets ServiceHttp do the transfer, decodes
 * the body and then decides by status. Transport failures become NETWORK_ERROR with status 0,
 * while error answers keep their HTTP status.
 */
#include "shell/maker/backend_client.h"

#include "catalog/json/lenient_json.h"
#include "common/translation.h"

namespace vindrel::shell {

BackendClient::BackendClient(ServiceClientOptions options) : http_(std::move(options)) {}

JsonDocument parseJsonOrEmptyObject(const QString& text) {
    auto doc = std::make_shared<rapidjson::Document>();
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.trimmed().isEmpty()) {
        // The reader that every decode shares: it stops at kMaxJsonDepth
        // levels, where a recursive parse of a hostile body would run out of
        // stack. Too deep counts as not JSON.
        catalog::ParseContext context;
        const catalog::JsonDocument parsed = catalog::JsonDocument::parse(utf8, context);
        if (const catalog::JsonValue* root = parsed.root()) {
            // A deep copy into the new document's own allocator, because parsed and its memory end
            // with this block.
            doc->CopyFrom(*root, doc->GetAllocator());
            return doc;
        }
    }
    doc->SetObject();
    return doc;
}

namespace {

// A member that must be a text when present; none when absent or null.
std::optional<QString> optionalText(const rapidjson::Value& object, const char* name) {
    // FindMember needs an object, so callers must check the type first.
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || it->value.IsNull())
        return std::nullopt;
    if (!it->value.IsString())
        throw FormatError(
            QStringLiteral("the service's \"%1\" is not a text").arg(QLatin1String(name)));
    return QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
}

} // namespace

QCoro::Task<JsonDocument> BackendClient::request(QString method, QString path,
                                                 std::optional<QByteArray> jsonBody,
                                                 std::optional<QString> bearerToken,
                                                 QHash<QString, QString> extraHeaders) {
    // Extra headers replace ours of the same name (names compare without case).
    QList<std::pair<QByteArray, QByteArray>> headers{{"Accept", "application/json"}};
    if (jsonBody)
        headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    if (bearerToken)
        headers.append(
            std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + bearerToken->toUtf8()));
    for (auto it = extraHeaders.begin(); it != extraHeaders.end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // Removing before appending leaves one header per name: an extra "accept" takes the place
        // of "Accept" instead of being sent beside it.
        headers.removeIf(
            [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        headers.append(std::pair<QByteArray, QByteArray>(name, it.value().toUtf8()));
    }
    // Plain concatenation, so path has to bring its own leading slash.
    const QUrl url(http_.baseUrl() + path);

    HttpAnswer answer;
    try {
        std::optional<QByteArray> body;
        // A POST without jsonBody still sends a body, an empty one.
        if (method == QLatin1String("POST"))
            body = jsonBody.value_or(QByteArray());
        answer = co_await http_.send(method.toLatin1(), url, headers, body, timeoutMs_);
    } catch (const BackendError&) {
        // Keeps the handler below from rewriting it as a network error.
        throw;
    } catch (...) {
        // The cause, such as a timeout or an untrusted certificate, is dropped here; callers see
        // one code for all of them.
        throw BackendError(QStringLiteral("NETWORK_ERROR"),
                           translate(QStringLiteral("No hay conexión. Inténtalo de nuevo.")), 0);
    }

    JsonDocument decoded = parseJsonOrEmptyObject(decodeBodyText(answer.body, answer.contentType));
    // Redirects are not followed, so a 302 also goes on to the error path.
    if (answer.status >= 200 && answer.status <= 299)
        co_return decoded;
    // An error body may be an array or a bare value, which has no members to look up. A 502 with
    // an HTML page thus ends as HTTP_ERROR, the default message and status 502.
    if (!decoded->IsObject())
        decoded->SetObject();
    const auto code = optionalText(*decoded, "code");
    const auto message = optionalText(*decoded, "message");
    throw BackendError(
        code.value_or(QStringLiteral("HTTP_ERROR")),
        message.value_or(translate(QStringLiteral("No se pudo completar la operación."))),
        answer.status);
}

} // namespace vindrel::shell
