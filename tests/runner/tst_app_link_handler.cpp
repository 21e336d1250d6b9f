// The Linux host's "vindrel/app_links": the launch link from the command
// line, handed over once, and later links handed over as answers to "nextCall".
#include "runner/linux/app_link_handler.h"
#include "runner/linux/channel_handlers.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::runner;
using platform::CodecValue;
using platform::MethodReply;

class AppLinkHandlerTest : public QObject {
    Q_OBJECT
  private slots:
    void launchLinkFromTheCommandLine() {
        QCOMPARE(launchLinkFromArguments(
                     {"--verbose", "https://portal.example/emparejar#x", "https://b"}),
                 std::optional<QString>("https://portal.example/emparejar#x"));
        QCOMPARE(launchLinkFromArguments({"--verbose", "http://plain"}), std::nullopt);
    }

    void takenOnce() {
        AppLinkHandler handler(QStringLiteral("https://portal.example/emparejar/x"));
        const auto take = [&handler] {
            std::optional<MethodReply> reply;
            handler.serve({QStringLiteral("takeInitialLink"), {}},
                          [&reply](const MethodReply& r) { reply = r; });
            return reply;
        };
        const std::optional<MethodReply> first = take();
        QVERIFY(first);
        QCOMPARE(first->kind, MethodReply::Kind::success);
        QCOMPARE(first->value.toText(), QStringLiteral("https://portal.example/emparejar/x"));
        const std::optional<MethodReply> second = take();
        QVERIFY(second);
        QCOMPARE(second->kind, MethodReply::Kind::success);
        QVERIFY(second->value.isNull());
        std::optional<MethodReply> other;
        handler.serve({QStringLiteral("link"), CodecValue("x")},
                      [&other](const MethodReply& r) { other = r; });
        QCOMPARE(other->kind, MethodReply::Kind::notImplemented);
    }

    // "nextCall" is held until a link is pushed; pushed links wait for the
    // next "nextCall"; each call is answered exactly once.
    void laterLinksAnswerNextCall() {
        QList<MethodReply> answers;
        const AppLinkHandler::Answer record = [&answers](const MethodReply& r) { answers << r; };
        {
            AppLinkHandler handler;
            handler.serve({QStringLiteral("nextCall"), {}}, record);
            QVERIFY(answers.isEmpty());
            handler.pushLink(QStringLiteral("https://a"));
            QCOMPARE(answers.size(), 1);
            QCOMPARE(answers[0].value, linkCallValue(QStringLiteral("https://a")));
            QCOMPARE(answers[0].value.find(QStringLiteral("method"))->toText(),
                     QStringLiteral("link"));

            // Pushed while nobody listens: kept in order for the next calls.
            handler.pushLink(QStringLiteral("https://b"));
            handler.pushLink(QStringLiteral("https://c"));
            handler.serve({QStringLiteral("nextCall"), {}}, record);
            handler.serve({QStringLiteral("nextCall"), {}}, record);
            QCOMPARE(answers.size(), 3);
            QCOMPARE(answers[1].value, linkCallValue(QStringLiteral("https://b")));
            QCOMPARE(answers[2].value, linkCallValue(QStringLiteral("https://c")));

            // A newer listener supersedes the held one, which gets null.
            handler.serve({QStringLiteral("nextCall"), {}}, record);
            handler.serve({QStringLiteral("nextCall"), {}}, record);
            QCOMPARE(answers.size(), 4);
            QCOMPARE(answers[3].kind, MethodReply::Kind::success);
            QVERIFY(answers[3].value.isNull());
        }
        // The program going away answers the held call.
        QCOMPARE(answers.size(), 5);
        QVERIFY(answers[4].value.isNull());
    }
};

QTEST_GUILESS_MAIN(AppLinkHandlerTest)
#include "tst_app_link_handler.moc"
