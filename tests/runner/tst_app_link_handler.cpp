// The Linux host's "vindrel/app_links": the launch link from the command
// line, handed over once.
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
            const QByteArray raw = serveRawCall(
                platform::encodeMethodCall({QStringLiteral("takeInitialLink"), {}}),
                [&handler](const platform::MethodCall& call) { return handler.handle(call); });
            return platform::decodeReply(raw);
        };
        const MethodReply first = take();
        QCOMPARE(first.kind, MethodReply::Kind::success);
        QCOMPARE(first.value.toText(), QStringLiteral("https://portal.example/emparejar/x"));
        const MethodReply second = take();
        QCOMPARE(second.kind, MethodReply::Kind::success);
        QVERIFY(second.value.isNull());
        QCOMPARE(handler.handle({QStringLiteral("link"), CodecValue("x")}).kind,
                 MethodReply::Kind::notImplemented);
        QVERIFY(AppLinkHandler().handle({QStringLiteral("takeInitialLink"), {}}).value.isNull());
    }
};

QTEST_GUILESS_MAIN(AppLinkHandlerTest)
#include "tst_app_link_handler.moc"
