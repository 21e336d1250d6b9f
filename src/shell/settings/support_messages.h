#pragma once
// Support requests and ratings sent to the maker service, and the state of
// the screen that writes them.
#include "shell/maker/backend_client.h"
#include "shell/settings/settings_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace vindrel::shell {

enum class SupportMessageKind { support, feedback };

inline const QString kSupportMessagesPath = QStringLiteral("/api/v1/support/messages");

// {"kind", "message", "rating"} in this order; "rating" only when given.
QByteArray supportMessageBody(SupportMessageKind kind, const QString& message,
                              std::optional<int> rating);

// One POST to the maker service. Fails with BackendError.
QCoro::Task<void> postSupportMessage(BackendClient& client, std::optional<QString> bearerToken,
                                     SupportMessageKind kind, QString message,
                                     std::optional<int> rating);

class SupportScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vindrel::shell::SettingsServices* services READ services WRITE setServices NOTIFY
                   servicesChanged)
    // "support" or "feedback".
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY kindChanged)
    Q_PROPERTY(bool feedback READ isFeedback NOTIFY kindChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(int rating READ rating NOTIFY ratingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The failure or validation text; empty for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY messageChanged)
  public:
    static constexpr int kMaxLength = 3000;
    static constexpr int kMinSupportLength = 5;
    static constexpr int kThanksMs = 4000;

    explicit SupportScreenState(QObject* parent = nullptr);

    SettingsServices* services() const { return services_; }
    void setServices(SettingsServices* services);
    // The client messages go through; by default the services'.
    void setClient(BackendClient* client) { client_ = client; }
    QString kindName() const;
    void setKindName(const QString& name);
    SupportMessageKind kind() const { return kind_; }
    bool isFeedback() const { return kind_ == SupportMessageKind::feedback; }
    QString message() const { return message_; }
    void setMessage(const QString& message);
    int rating() const { return rating_; }
    bool sending() const { return sending_; }
    QString errorText() const { return errorText_; }
    QString counterText() const;

    // 1..5; nothing while sending.
    Q_INVOKABLE void setRating(int value);
    // Validates and sends; nothing while sending.
    Q_INVOKABLE void submit();

  signals:
    void servicesChanged();
    void kindChanged();
    void messageChanged();
    void ratingChanged();
    void sendingChanged();
    void errorTextChanged();
    // Sent: the screen shows the thanks for kThanksMs and closes.
    void sent(const QString& thanks);

  private:
    static QCoro::Task<void> send(QPointer<SupportScreenState> self, BackendClient* client,
                                  SupportMessageKind kind, QString message,
                                  std::optional<int> rating);
    void setSending(bool sending);
    void setErrorText(const QString& text);
    // The trimmed message too short for a support message.
    bool tooShort(const QString& trimmed) const;

    QPointer<SettingsServices> services_;
    BackendClient* client_ = nullptr;
    SupportMessageKind kind_ = SupportMessageKind::support;
    QString message_;
    int rating_ = 0;
    bool sending_ = false;
    QString errorText_;
    // Which check the error text comes from, so that it goes once the user
    // has mended what it asks for.
    enum class Refusal { none, tooShort, noRating };
    Refusal refusal_ = Refusal::none;
};

} // namespace vindrel::shell
