// The Linux host: its channels, served through the real engine interface,
// and its window.
#include "common/build_settings.h"
#include "platform/engine.h"
#include "runner/linux/channel_handlers.h"
#include "runner/linux/main_window.h"
#include "shell/session/app_links.h"
#include "support/run_task.h"

#include <QQuickItem>
#include <QTest>

using namespace vindrel;
using namespace vindrel::platform;
using namespace vindrel::runner;

Q_DECLARE_METATYPE(vindrel::platform::CodecValue)

namespace {

class CountingTarget : public FullScreenTarget {
  public:
    bool isFullScreen() const override { return on; }
    void setFullScreen(bool value) override {
        on = value;
        ++changes;
    }
    bool on = false;
    int changes = 0;
};

} // namespace

class HostTest : public QObject {
    Q_OBJECT
  private slots:
    void setFullScreenArguments_data() {
        QTest::addColumn<CodecValue>("argument");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << CodecValue(true) << true;
        QTest::newRow("false") << CodecValue(false) << false;
        QTest::newRow("none") << CodecValue() << false;
        QTest::newRow("text true") << CodecValue("true") << false;
        QTest::newRow("integer 1") << CodecValue(qint32(1)) << false;
    }
    void setFullScreenArguments() {
        QFETCH(CodecValue, argument);
        QFETCH(bool, expected);
        CountingTarget target;
        const auto reply =
            handleWindowChannelCall({QStringLiteral("setFullScreen"), argument}, &target);
        QCOMPARE(reply.kind, MethodReply::Kind::success);
        QVERIFY(reply.value.isNull());
        QCOMPARE(target.on, expected);
        QCOMPARE(target.changes, expected ? 1 : 0);
    }

    void setFullScreenTwiceChangesOnce() {
        CountingTarget target;
        for (int i = 0; i < 2; ++i)
            QCOMPARE(handleWindowChannelCall({QStringLiteral("setFullScreen"), CodecValue(true)},
                                             &target)
                         .kind,
                     MethodReply::Kind::success);
        QCOMPARE(target.changes, 1);
        // Without a window the call still succeeds.
        QCOMPARE(
            handleWindowChannelCall({QStringLiteral("setFullScreen"), CodecValue(true)}, nullptr)
                .kind,
            MethodReply::Kind::success);
    }

    void methodNamesAreExact_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::newRow("window lower case") << kWindowChannel << "setfullscreen";
        QTest::newRow("window upper first") << kWindowChannel << "SetFullScreen";
        QTest::newRow("window trailing blank") << kWindowChannel << "setFullScreen ";
        QTest::newRow("window other") << kWindowChannel << "getAppInfo";
        QTest::newRow("device case") << kDeviceCapabilitiesChannel << "getappinfo";
        QTest::newRow("device other") << kDeviceCapabilitiesChannel << "setFullScreen";
    }
    void methodNamesAreExact() {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        CountingTarget target;
        const MethodCall call{method, CodecValue(true)};
        const auto reply = channel == kWindowChannel
                               ? handleWindowChannelCall(call, &target)
                               : handleDeviceCapabilitiesCall(call, QStringLiteral("1.0.1.2"));
        QCOMPARE(reply.kind, MethodReply::Kind::notImplemented);
        QVERIFY(encodeReply(reply).isEmpty());
        QCOMPARE(target.changes, 0);
    }

    void appInfo_data() {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("build");
        QTest::newRow("program") << "1.0.1.2"
                                 << "1.0.1" << 2;
        QTest::newRow("larger") << "2.15.3.40"
                                << "2.15.3" << 40;
        QTest::newRow("word limits") << "65535.0.0.65535"
                                     << "65535.0.0" << 65535;
        QTest::newRow("empty") << ""
                               << "" << -1;
        QTest::newRow("three parts") << "1.0.1"
                                     << "" << -1;
        QTest::newRow("beyond a word") << "1.0.65536.2"
                                       << "" << -1;
        QTest::newRow("signed part") << "1.+0.1.2"
                                     << "" << -1;
    }
    void appInfo() {
        QFETCH(QString, fileVersion);
        QFETCH(QString, name);
        QFETCH(int, build);
        const auto reply = handleDeviceCapabilitiesCall(
            {QStringLiteral("getAppInfo"), CodecValue("ignored")}, fileVersion);
        QCOMPARE(reply.kind, MethodReply::Kind::success);
        QVERIFY(reply.value.isMap());
        if (build < 0) {
            QVERIFY(reply.value.entries().empty());
            return;
        }
        QCOMPARE(reply.value.entries().size(), size_t(2));
        const CodecValue* versionName = reply.value.find(QStringLiteral("versionName"));
        const CodecValue* buildNumber = reply.value.find(QStringLiteral("buildNumber"));
        QVERIFY(versionName && buildNumber);
        QCOMPARE(versionName->kind(), CodecValue::Kind::text);
        QCOMPARE(versionName->toText(), name);
        QCOMPARE(buildNumber->kind(), CodecValue::Kind::int32);
        QCOMPARE(buildNumber->toInteger(), qint64(build));
    }

    void malformedMessageNeverReachesTheHandler() {
        bool reached = false;
        const QByteArray out = serveRawCall(QByteArray("\x42", 1), [&](const MethodCall&) {
            reached = true;
            return MethodReply::success({});
        });
        QVERIFY(!reached);
        QCOMPARE(decodeReply(out).errorCode, QStringLiteral("invalid_message"));
    }

    // The window with a real engine: channels answer the application, and the
    // window shows once the first frame is ready.
    void windowServesTheApplication() {
        Engine* engine = nullptr;
        const VindrelEngineApi* api =
            engineApi(VINDREL_ENGINE_API_VERSION, [&](Engine& e) { engine = &e; });
        auto window = std::make_unique<MainWindow>(*api, QStringLiteral("1.0.1.2"));
        QCOMPARE(window->title(), QStringLiteral("Vindrel Player"));
        QCOMPARE(window->geometry(), QRect(QPoint(10, 10), QSize(1280, 720)));
        VindrelProjectSettings settings{sizeof(VindrelProjectSettings), "", "", 0, nullptr};
        QVERIFY(window->createEngine(settings));
        QTRY_VERIFY(engine);
        QVERIFY(!window->isVisible());
        // The view sits in the program's window by its native id.
        QVERIFY(engine->view()->parent());
        QCOMPARE(engine->view()->parent()->winId(), window->winId());

        MethodChannel device(*engine, kDeviceCapabilitiesChannel);
        const CodecValue info = test::runTask(device.invokeMethod(QStringLiteral("getAppInfo")));
        QCOMPARE(info.find(QStringLiteral("versionName"))->toText(), QStringLiteral("1.0.1"));
        QCOMPARE(info.find(QStringLiteral("buildNumber"))->toInteger(), qint64(2));
        QVERIFY_THROWS_EXCEPTION(MissingPluginError,
                                 test::runTask(device.invokeMethod(QStringLiteral("GetAppInfo"))));

        bool shown = false;
        window->onShown = [&] { shown = true; };
        engine->attachRoot(new QQuickItem);
        QTRY_VERIFY(shown);
        QVERIFY(window->isVisible());
        QTRY_COMPARE(engine->view()->size(), window->size());
        // Keys go to the view.
        QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(engine->view()));

        MethodChannel windowChannel(*engine, kWindowChannel);
        QVERIFY(test::runTask(
                    windowChannel.invokeMethod(QStringLiteral("setFullScreen"), CodecValue(true)))
                    .isNull());
        QVERIFY(window->isFullScreen());
        QTRY_VERIFY_WITH_TIMEOUT(window->windowStates() & Qt::WindowFullScreen, 15000);
        test::runTask(
            windowChannel.invokeMethod(QStringLiteral("setFullScreen"), CodecValue(false)));
        QVERIFY(!window->isFullScreen());
        QTRY_VERIFY_WITH_TIMEOUT(!(window->windowStates() & Qt::WindowFullScreen), 15000);
        window.reset();
    }

    // Links through "vindrel/app_links" as the application listens for them:
    // the launch link once, and links given to the program later.
    void linksReachTheApplication() {
        Engine* engine = nullptr;
        const VindrelEngineApi* api =
            engineApi(VINDREL_ENGINE_API_VERSION, [&](Engine& e) { engine = &e; });
        auto window = std::make_unique<MainWindow>(*api, QStringLiteral("1.0.1.2"));
        const QString page = QString(kAccountPortalBaseUrl) + QStringLiteral("/emparejar");
        window->setLaunchLink(page + QStringLiteral("/first"));
        VindrelProjectSettings settings{sizeof(VindrelProjectSettings), "", "", 0, nullptr};
        QVERIFY(window->createEngine(settings));
        QTRY_VERIFY(engine);

        QStringList seen;
        const shell::AppLinkHandler collect = [&seen](const QString& link) { seen << link; };
        shell::listenForAppLinkCalls(*engine, collect);
        test::runTask(shell::takeInitialAppLink(*engine, collect));
        QCOMPARE(seen, QStringList{page + QStringLiteral("#first")});

        window->pushLink(page + QStringLiteral("/second"));
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), page + QStringLiteral("#second"));
        // Two in a row both arrive, in order.
        window->pushLink(page + QStringLiteral("#third"));
        window->pushLink(QStringLiteral("https://example.org/other"));
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(seen.mid(2), (QStringList{page + QStringLiteral("#third"),
                                           QStringLiteral("https://example.org/other")}));
        window.reset();
    }
};

QTEST_MAIN(HostTest)
#include "tst_host.moc"
