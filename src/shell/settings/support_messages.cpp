/*
 * Checks a support message or a rating, turns it into JSON and posts it through the backend
 * client. submit() validates the input, marks the screen as sending and starts send() detached;
 * send() then reports back through the error text or the sent signal. refusal_ records which check
 * failed, so that correcting that very input clears the error. The screen may close during the
 * request, so the coroutine reaches it only through a weak pointer.
 */
#include "shell/settings/support_messages.h"

#include "common/detached_task.h"
#include "common/text.h"
#include "common/translation.h"
#include "shell/settings/settings_logging.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vindrel::shell {

// A rating of 4 with the text "Hola" gives {"kind":"feedback","message":"Hola","rating":4}.
// Without a rating the key is left out altogether, not sent as null.
QByteArray supportMessageBody(SupportMessageKind kind, const QString& message,
                              std::optional<int> rating) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const QByteArray text = message.toUtf8();
    w.StartObject();
    w.Key("kind");
    w.String(kind == SupportMessageKind::feedback ? "feedback" : "support");
    w.Key("message");
    // The writer escapes quotes and control characters. The explicit length is in UTF-8 bytes, not
    // characters, and lets a NUL inside the text through.
    w.String(text.constData(), rapidjson::SizeType(text.size()));
    if (rating) {
        w.Key("rating");
        w.Int(*rating);
    }
    w.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// The client is held by reference and must live until the request ends. Exceptions pass to the
// awaiting caller, and the reply is not used.
QCoro::Task<void> postSupportMessage(BackendClient& client, std::optional<QString> bearerToken,
                                     SupportMessageKind kind, QString message,
                                     std::optional<int> rating) {
    co_await client.request(QStringLiteral("POST"), kSupportMessagesPath,
                            supportMessageBody(kind, message, rating), bearerToken);
}

SupportScreenState::SupportScreenState(QObject* parent) : QObject(parent) {}

void SupportScreenState::setServices(SettingsServices* services) {
    if (services_ == services)
        return;
    services_ = services;
    emit servicesChanged();
}

QString SupportScreenState::kindName() const {
    return isFeedback() ? QStringLiteral("feedback") : QStringLiteral("support");
}

// Any name other than "feedback" selects support.
void SupportScreenState::setKindName(const QString& name) {
    const SupportMessageKind kind = name == QLatin1String("feedback") ? SupportMessageKind::feedback
                                                                      : SupportMessageKind::support;
    if (kind == kind_)
        return;
    kind_ = kind;
    emit kindChanged();
}

namespace {
// Characters as the user counts them: code points, so that an emoji (two
// UTF-16 units) is one.
qsizetype characterCount(const QString& text) {
    // "a😀" has three UTF-16 units and counts as 2. An unpaired surrogate counts as one character.
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}
// The first `count` characters, never half of a surrogate pair.
QString firstCharacters(const QString& text, qsizetype count) {
    // i walks over UTF-16 units and n over characters. For "a😀b" and a count of 2, i stops at 3,
    // so the emoji stays whole and the "b" is dropped.
    qsizetype i = 0;
    for (qsizetype n = 0; i < text.size() && n < count; ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return text.left(i);
}
} // namespace

void SupportScreenState::setMessage(const QString& message) {
    // The field stops at the limit; text pasted past it is cut.
    const QString limited = firstCharacters(message, kMaxLength);
    if (limited == message_)
        return;
    message_ = limited;
    emit messageChanged();
    // Only the too-short error goes away while typing, and only once the trimmed text is long
    // enough; a failed request's error stays until the next submit.
    if (refusal_ == Refusal::tooShort && !tooShort(trimText(message_))) {
        refusal_ = Refusal::none;
        setErrorText({});
    }
}

// Feedback is never too short, since its comment is optional. The caller passes trimmed text, so
// spaces do not help to reach the minimum.
bool SupportScreenState::tooShort(const QString& trimmed) const {
    return kind_ == SupportMessageKind::support && characterCount(trimmed) < kMinSupportLength;
}

// Counts the untrimmed message, in the same unit that setMessage() cuts by, so the counter cannot
// pass the limit.
QString SupportScreenState::counterText() const {
    return QString::number(characterCount(message_)) + u'/' + QString::number(kMaxLength);
}

// The rating is frozen during a request. Zero means not yet rated and is refused here, so a rating
// once given can be changed but not withdrawn.
void SupportScreenState::setRating(int value) {
    if (sending_ || value < 1 || value > 5 || value == rating_)
        return;
    rating_ = value;
    emit ratingChanged();
    if (refusal_ == Refusal::noRating) {
        refusal_ = Refusal::none;
        setErrorText({});
    }
}

void SupportScreenState::setSending(bool sending) {
    if (sending_ == sending)
        return;
    sending_ = sending;
    emit sendingChanged();
}

void SupportScreenState::setErrorText(const QString& text) {
    if (errorText_ == text)
        return;
    errorText_ = text;
    emit errorTextChanged();
}

void SupportScreenState::submit() {
    if (sending_)
        return;
    const QString text = trimText(message_);
    if (tooShort(text)) {
        refusal_ = Refusal::tooShort;
        setErrorText(translate(QStringLiteral("Describe tu consulta con al menos 5 caracteres.")));
        return;
    }
    if (kind_ == SupportMessageKind::feedback && rating_ == 0) {
        refusal_ = Refusal::noRating;
        setErrorText(translate(QStringLiteral("Selecciona una valoración de 1 a 5 estrellas.")));
        return;
    }
    refusal_ = Refusal::none;
    // client_ takes precedence over the services' client. If neither exists, the pointer stays
    // null and send() turns that into a connection error.
    BackendClient* client = client_ ? client_ : (services_ ? services_->backendClient() : nullptr);
    // Both calls must come before send(). A QCoro task runs at once up to its first suspension, so
    // with a null client it fails and finishes inside the call; setting these afterwards would
    // erase its error and leave the screen sending.
    setSending(true);
    setErrorText({});
    // The fixed text is sent as it is, whatever the language.
    const QString sentText = text.isEmpty() ? QStringLiteral("Valoración sin comentario.") : text;
    const std::optional<int> rating =
        kind_ == SupportMessageKind::feedback ? std::optional<int>(rating_) : std::nullopt;
    startDetached(send(QPointer<SupportScreenState>(this), client, kind_, sentText, rating),
                  lcShellSettings(), QStringLiteral("support: send"));
}

// Everything the request needs is passed in by value, so edits made on the screen meanwhile do not
// affect it. The client is a plain pointer and has to outlive the request.
QCoro::Task<void> SupportScreenState::send(QPointer<SupportScreenState> self, BackendClient* client,
                                           SupportMessageKind kind, QString message,
                                           std::optional<int> rating) {
    std::exception_ptr failure;
    try {
        if (!client)
            throw BackendError(QStringLiteral("NETWORK_ERROR"),
                               translate(QStringLiteral("No hay conexión. Inténtalo de nuevo.")),
                               0);
        // No account token exists on this platform: the request goes without one.
        co_await postSupportMessage(*client, std::nullopt, kind, message, rating);
    } catch (...) {
        // The exception is kept for later because the screen has to be checked first, whether the
        // request failed or not.
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the screen was closed meanwhile
    if (failure) {
        // The error is set first, so it is already in place when sendingChanged fires. The message
        // and rating are kept for another try.
        self->setErrorText(describeError(failure));
        self->setSending(false);
        co_return;
    }
    // sending_ stays true after a success, so further calls to submit() and setRating() on this
    // object do nothing.
    emit self->sent(kind == SupportMessageKind::feedback
                        ? translate(QStringLiteral("Gracias por compartir tu valoración."))
                        : translate(QStringLiteral("Mensaje enviado al equipo de soporte.")));
}

} // namespace vindrel::shell
