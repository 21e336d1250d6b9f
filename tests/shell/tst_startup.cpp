// The application entry: its steps in order, and what "getAppInfo" answers do
// to the version the rest of the application reads.
#include "common/translation.h"
#include "platform/method_channel.h"
#include "platform/secure_store.h"
#include "shell/kit/app_language.h"
#include "shell/maker/app_info.h"
#include "shell/root/app_startup.h"
#include "support/run_task.h"

#include <QTest>
#include <QTimer>

using namespace vindrel;
using namespace vindrel::platform;
using namespace vindrel::shell;

// Drives runMain and fetchAppInfo with a scripted messenger and an in-memory store, then reads the
// outcome from the global app version and from one shared log. FakeMessenger, LoggingStore and the
// StartupEnvironment callbacks append to the same list, so a single comparison shows the order
// across them. The version outlives a test, so init() puts it back to 0.9.0 and build 1 first, and
// an answer that supplies nothing usable must leave exactly those values. The macro lets
// CodecValue be a column of a data-driven test.
Q_DECLARE_METATYPE(vindrel::platform::CodecValue)

namespace {

// Answers like the program: later, from the event loop.
class FakeMessenger : public BinaryMessenger {
  public:
    // An empty optional plays a channel without a handler: send() then answers nullopt instead of
    // encoded bytes. The default is a success with an empty map, an answer that carries no
    // version.
    std::optional<MethodReply> reply = MethodReply::success(CodecValue(CodecValue::Map{}));
    QStringList* log = nullptr;
    QList<MethodCall> calls;

    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) override {
        const MethodCall call = decodeMethodCall(message);
        calls << call;
        if (log)
            *log << channel + u' ' + call.method;
        // Encoded before the timer is set, so the lambda holds its own bytes and callback and
        // needs neither this object nor the message when it runs.
        const std::optional<QByteArray> raw =
            reply ? std::optional(encodeReply(*reply)) : std::nullopt;
        // A zero timeout runs the callback on a later pass of the event loop, not inside send(),
        // so the reply needs a running loop to arrive.
        QTimer::singleShot(0, [onReply, raw] { onReply(raw); });
    }
};

class LoggingStore : public MemorySecureStore {
  public:
    QStringList* log = nullptr;
    // A plain function that returns the base class's task, not a coroutine itself, so the entry is
    // logged at the moment of the call.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (log)
            *log << QStringLiteral("read ") + key;
        return MemorySecureStore::read(key);
    }
};

CodecValue map(std::initializer_list<CodecEntry> entries) {
    return CodecValue(CodecValue::Map(entries));
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        setAppVersion(QStringLiteral("0.9.0"), 1);
        appLanguageNotifier().setValue(AppLanguage::system);
        setDeviceLanguageOverride(QStringLiteral("es"));
    }

    void stepsRunInOrder() {
        QStringList log;
        FakeMessenger messenger;
        messenger.log = &log;
        messenger.reply =
            MethodReply::success(map({{"versionName", "1.0.1"}, {"buildNumber", qint32(2)}}));
        LoggingStore store;
        store.log = &log;
        // The stored "en" differs from the device's "es" set in init(), so the "root" entry tells
        // whether the store was read before the root was attached.
        store.values.insert(kLanguageKey, QStringLiteral("en"));

        StartupEnvironment env;
        env.messenger = &messenger;
        env.store = &store;
        env.registerVideoPlatform = [&] { log << QStringLiteral("video platform"); };
        env.applicationSupportDir = [&] {
            log << QStringLiteral("support dir");
            return QStringLiteral("/tmp/support");
        };
        env.setDatabasesFolder = [&](const QString& dir) {
            log << QStringLiteral("databases ") + dir;
        };
        env.setPreferredOrientations = [&](const QStringList& o) {
            log << QStringLiteral("orientations ") + o.join(u',');
        };
        env.setImageCacheLimits = [&](int entries, qint64 bytes) {
            log << QStringLiteral("image cache %1 %2").arg(entries).arg(bytes);
        };
        env.attachRoot = [&] {
            // The stored language and the version are in place for the first text.
            log << QStringLiteral("root %1 %2 %3")
                       .arg(isEnglishActive() ? "en" : "es", appVersionName())
                       .arg(appBuildNumber());
        };
        // The callbacks capture locals of this function by reference; they stay alive because the
        // run ends before the log is compared.
        test::runTask(runMain(env));

        // The "orientations" entry ends in a blank because startup passes an empty list. 67108864
        // bytes are 64 MiB (64 * 1024 * 1024).
        const QStringList expected{
            "video platform",           "support dir",
            "databases /tmp/support",   "vindrel/device_capabilities getAppInfo",
            "read vindrel_language",    "orientations ",
            "image cache 200 67108864", "root en 1.0.1 2",
        };
        QCOMPARE(log, expected);
        QVERIFY(messenger.calls[0].argument.isNull());
    }

    // Each field is judged on its own, starting from 0.9.0 and 1: "name only" changes the name and
    // keeps build 1. A missing, null or wrongly typed field keeps its previous value.
    void appInfoAnswers_data() {
        QTest::addColumn<CodecValue>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("build");
        QTest::newRow("both") << map({{"versionName", "1.2.3"}, {"buildNumber", qint32(7)}})
                              << "1.2.3" << qint64(7);
        QTest::newRow("name only") << map({{"versionName", "1.2.3"}}) << "1.2.3" << qint64(1);
        // The fraction is cut off, not rounded: 9.8 gives 9.
        QTest::newRow("build as double") << map({{"buildNumber", 9.8}}) << "0.9.0" << qint64(9);
        // 1 << 40 does not fit in 32 bits, so a build number narrowed to int on its way would fail
        // here.
        QTest::newRow("build as int64")
            << map({{"buildNumber", qint64(1) << 40}}) << "0.9.0" << (qint64(1) << 40);
        QTest::newRow("empty map") << map({}) << "0.9.0" << qint64(1);
        QTest::newRow("nulls") << map({{"versionName", {}}, {"buildNumber", {}}}) << "0.9.0"
                               << qint64(1);
        QTest::newRow("wrong kinds")
            << map({{"versionName", qint32(3)}, {"buildNumber", "4"}}) << "0.9.0" << qint64(1);
        QTest::newRow("not a map") << CodecValue("1.2.3") << "0.9.0" << qint64(1);
    }
    void appInfoAnswers() {
        QFETCH(CodecValue, answer);
        QFETCH(QString, name);
        QFETCH(qint64, build);
        FakeMessenger messenger;
        messenger.reply = MethodReply::success(answer);
        test::runTask(fetchAppInfo(messenger));
        QCOMPARE(appVersionName(), name);
        QCOMPARE(appBuildNumber(), build);
    }

    // An error is still an answer: startup goes on and attaches the root. The environment has no
    // store and only one callback, so this also shows that runMain gets by without the others.
    void errorReplyKeepsThePreviousValues() {
        FakeMessenger messenger;
        messenger.reply =
            MethodReply::error(QStringLiteral("UNAVAILABLE"), QStringLiteral("no version"));
        bool attached = false;
        StartupEnvironment env;
        env.messenger = &messenger;
        env.attachRoot = [&] { attached = true; };
        test::runTask(runMain(env));
        QVERIFY(attached);
        QCOMPARE(appVersionName(), QStringLiteral("0.9.0"));
        QCOMPARE(appBuildNumber(), qint64(1));
    }

    void missingHandlerEndsStartup_data() {
        QTest::addColumn<bool>("noHandler");
        QTest::newRow("no handler on the channel") << true;
        QTest::newRow("not implemented") << false;
    }
    // Both rows must throw out of runMain before attachRoot is called: true gives no reply at all,
    // false a reply that says "not implemented".
    void missingHandlerEndsStartup() {
        QFETCH(bool, noHandler);
        FakeMessenger messenger;
        messenger.reply = noHandler ? std::nullopt : std::optional(MethodReply::notImplemented());
        bool attached = false;
        StartupEnvironment env;
        env.messenger = &messenger;
        env.attachRoot = [&] { attached = true; };
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, test::runTask(runMain(env)));
        QVERIFY(!attached);
        QCOMPARE(appVersionName(), QStringLiteral("0.9.0"));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
