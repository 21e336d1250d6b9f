// The rating screen in a real window, driven by key presses, sending to the
// maker service over HTTPS on 127.0.0.1: a refused send stays on the screen
// with its text; stars, a typed comment and "Enviar" send the rating, thank
// the user and close the screen. The support form: its message field shows
// the focus frame, the length refusal goes once the text is long enough, and
// the spinner turns while the message is sent.
#include "common/translation.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/support_messages.h"
#include "support/fixture_server.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <atomic>
#include <future>

using namespace vindrel;
using namespace vindrel::shell;
using test::FixtureReply;
using test::FixtureServer;

class SupportScreenWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<AppRootState> state_;
    test::WindowFixture window_;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    QString textOf(const QString& name) {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    void key(Qt::Key k) { window_.key(k); }

  private slots:
    void initTestCase() {
        registerShellQml();
        setDeviceLanguageOverride(QStringLiteral("es"));
        server_ = std::make_unique<FixtureServer>(FixtureServer::Tls::on);
        AppRootServices services;
        services.backendClient = std::make_unique<BackendClient>(
            ServiceClientOptions{server_->baseUrl(), {server_->certificate()}});
        state_ = std::make_unique<AppRootState>(std::move(services));
        state_->endLoading();
        QVERIFY2(window_.showAppRoot(state_.get(), QSize(1000, 760)), qPrintable(window_.error()));
    }
    void cleanupTestCase() {
        window_.reset();
        state_.reset();
        server_.reset();
    }

    void ratingIsSentByKeys() {
        server_->on(kSupportMessagesPath, FixtureReply::json("{}", 201));
        state_->navigator()->push(
            kSupportScreenSource,
            {{QStringLiteral("services"), QVariant::fromValue(state_->settingsServices())},
             {QStringLiteral("kind"), QStringLiteral("feedback")}});
        QTRY_COMPARE(focusName(), QStringLiteral("star1"));
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("star1"))));

        // Without stars the screen refuses, and stays.
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("supportMessageField"));
        for (const QChar c : QStringLiteral("Muy buena"))
            QTest::keyClick(window_.get(), c.toLatin1());
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("supportSendButton"));
        key(Qt::Key_Return);
        QTRY_COMPARE(textOf(QStringLiteral("supportError")),
                     QStringLiteral("Selecciona una valoración de 1 a 5 estrellas."));
        QCOMPARE(server_->requests().size(), 0);

        // Three stars, then send.
        key(Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("supportMessageField"));
        key(Qt::Key_Up);
        QTRY_VERIFY(focusName().startsWith(QStringLiteral("star")));
        for (int i = 0; i < 4 && focusName() != QLatin1String("star3"); ++i)
            key(focusName() < QLatin1String("star3") ? Qt::Key_Right : Qt::Key_Left);
        QCOMPARE(focusName(), QStringLiteral("star3"));
        key(Qt::Key_Return);
        QTRY_COMPARE(item(QStringLiteral("supportScreen"))
                         ->property("state")
                         .value<QObject*>()
                         ->property("rating")
                         .toInt(),
                     3);
        QCOMPARE(textOf(QStringLiteral("supportCounter")), QStringLiteral("9/3000"));
        QVERIFY(window_.shot(QStringLiteral("support_feedback.png")));
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("supportMessageField"));
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("supportSendButton"));
        key(Qt::Key_Return);

        QTRY_VERIFY(!item(QStringLiteral("supportScreen")));
        QCOMPARE(textOf(QStringLiteral("transientMessageText")),
                 QStringLiteral("Gracias por compartir tu valoración."));
        const auto requests = server_->requestsTo(kSupportMessagesPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].body,
                 QByteArray("{\"kind\":\"feedback\",\"message\":\"Muy buena\",\"rating\":3}"));
    }

    void supportFormByKeys() {
        // Let go at the latest when the test ends, passed or not.
        struct Answer {
            std::promise<void> promise;
            void release() {
                try {
                    promise.set_value();
                } catch (const std::future_error&) {
                }
            }
            ~Answer() { release(); }
        } answer;
        std::shared_future<void> answered = answer.promise.get_future().share();
        const qsizetype sentBefore = server_->requests().size();
        // The answer is held while the test looks: the client must not give up first.
        state_->backendClient()->setTimeoutMs(120000);
        server_->on(kSupportMessagesPath, [answered](const test::RecordedRequest&) {
            // Held until the test has seen the screen sending (bounded).
            answered.wait_for(std::chrono::seconds(90));
            return FixtureReply::json("{}", 201);
        });
        state_->navigator()->push(
            kSupportScreenSource,
            {{QStringLiteral("services"), QVariant::fromValue(state_->settingsServices())},
             {QStringLiteral("kind"), QStringLiteral("support")}});
        QTRY_COMPARE(focusName(), QStringLiteral("supportMessageField"));
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("supportMessageArea"))));
        for (const QChar c : QStringLiteral("Hola"))
            QTest::keyClick(window_.get(), c.toLatin1());
        // The field shows the shared focus frame, inside the window.
        QQuickItem* frame = test::findVisibleItem(item(QStringLiteral("supportMessageArea")),
                                                  QStringLiteral("focusBorder"));
        QVERIFY(frame);
        QObject* border = frame->property("border").value<QObject*>();
        QTRY_COMPARE(border->property("width").toReal(), 3.0);
        QCOMPARE(border->property("color").value<QColor>(), QColor(Qt::white));
        const QRectF onScreen =
            frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        QVERIFY(QRectF(0, 0, window_.get()->width(), window_.get()->height()).contains(onScreen));
        QVERIFY(window_.shot(QStringLiteral("support_field_focus.png")));

        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("supportSendButton"));
        key(Qt::Key_Return);
        QTRY_COMPARE(textOf(QStringLiteral("supportError")),
                     QStringLiteral("Describe tu consulta con al menos 5 caracteres."));
        QVERIFY(window_.shot(QStringLiteral("support_too_short.png")));
        // Long enough: the refusal goes at once, before any send.
        key(Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("supportMessageField"));
        key(Qt::Key_End);
        QTest::keyClick(window_.get(), '!');
        QTRY_VERIFY(!item(QStringLiteral("supportError")));
        QCOMPARE(server_->requests().size(), sentBefore);

        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("supportSendButton"));
        QVERIFY(item(QStringLiteral("supportSendIcon")));
        key(Qt::Key_Return);
        // Sending: the spinner in place of the send icon, turning.
        QQuickItem* spinner = nullptr;
        QTRY_VERIFY((spinner = item(QStringLiteral("supportSendSpinner"))));
        QVERIFY(spinner->property("running").toBool());
        QVERIFY(!item(QStringLiteral("supportSendIcon")));
        // It turns: its drawn arc keeps changing its rotation (twice, so not just once).
        QQuickItem* arc = nullptr;
        for (QQuickItem* o : spinner->findChildren<QQuickItem*>())
            if (QByteArray(o->metaObject()->className()).contains("Canvas"))
                arc = o;
        QVERIFY(arc);
        for (int turn = 0; turn < 2; ++turn) {
            const qreal at = arc->rotation();
            QTRY_VERIFY(arc->rotation() != at);
        }
        answer.release();
        QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("supportScreen")), 30000);
        QCOMPARE(server_->requestsTo(kSupportMessagesPath).last().body,
                 QByteArray("{\"kind\":\"support\",\"message\":\"Hola!\"}"));
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    SupportScreenWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_support_screen_window.moc"
