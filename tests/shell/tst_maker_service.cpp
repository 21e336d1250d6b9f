// The maker service over TLS on 127.0.0.1: the JSON client and its errors,
// and the update check with its strict reading and the stored required update.
#include "common/errors.h"
#include "common/translation.h"
#include "platform/secure_store.h"
#include "shell/maker/backend_client.h"
#include "shell/updates/update_check_service.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QMutex>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using test::FixtureReply;
using test::FixtureServer;

namespace {

const QString kWebHost = QStringLiteral("www.vindrel.invalid");
const QString kUpdatePath = QStringLiteral("/api/v1/app-update");

// The arguments are JSON fragments pasted in as they are, so a row can send a wrong type, such as
// "true" in quotes, or 3.9 as a build. That is why url brings its own quotes. The version name is
// fixed at 1.4.0, which updateAnswers() looks for.
QByteArray
answer(const QByteArray& available, const QByteArray& required, const QByteArray& latest,
       const QByteArray& minimum,
       const QByteArray& url = "\"https://www.vindrel.invalid/get/VindrelPlayer.msix\"") {
    return "{\"update_available\":" + available + ",\"update_required\":" + required +
           ",\"latest_version_name\":\"1.4.0\",\"latest_build_number\":" + latest +
           ",\"minimum_supported_build_number\":" + minimum + ",\"download_url\":" + url +
           ",\"release_notes\":null}";
}

// The warnings of the shell's category while it lives.
QMutex warningsMutex;
// Points at the lines of the living ShellWarnings and is null at other times. With one pointer and
// one previousHandler, two collectors must not overlap.
QStringList* collected = nullptr;
QtMessageHandler previousHandler = nullptr;
// Qt calls this on whichever thread logs, hence the mutex. The inner block releases it before the
// message goes on, so the earlier handler runs unlocked and still receives every message,
// collected or not.
void collectWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&warningsMutex);
        // The prefix ends in a dot, so a category counts only if its name goes on after
        // vindrel.shell.
        if (collected && type == QtWarningMsg && context.category &&
            QLatin1String(context.category).startsWith(QLatin1String("vindrel.shell.")))
            collected->append(message);
    }
    previousHandler(type, context, message);
}
struct ShellWarnings {
    QStringList lines;
    ShellWarnings() {
        QMutexLocker lock(&warningsMutex);
        // Set before the handler is installed, so the first message through it already finds a
        // list.
        collected = &lines;
        previousHandler = qInstallMessageHandler(collectWarning);
    }
    ~ShellWarnings() {
        // The handler goes first, then the pointer. A message already inside collectWarning either
        // finishes its append under the lock or finds null, so it never touches lines after they
        // are gone.
        qInstallMessageHandler(previousHandler);
        QMutexLocker lock(&warningsMutex);
        collected = nullptr;
    }
    // Returns a copy made under the lock and leaves the list as it is, so a second call gives the
    // same lines again, plus later ones.
    QStringList taken() {
        QMutexLocker lock(&warningsMutex);
        return lines;
    }
};

// An update that build 2 must take, since the minimum is 3, while build 3 is free of it. Version
// 1.9.0 and build 9 differ from what answer() sends, so a test can tell the stored record from a
// fetched one.
AppUpdateInfo storedRequired() {
    return {true,        true, QStringLiteral("1.9.0"),
            9,           3,    QStringLiteral("https://www.vindrel.invalid/s.msix"),
            std::nullopt};
}

} // namespace

// The tests that need the network give the fixture server a reply, build a client or service on
// options() and drive its task to the end with runTask, which hands back the result or throws the
// task's error. Nothing carries over between rows: init() starts a new server and cleanup() drops
// it.
class MakerServiceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FixtureServer> server_;

    // The fixture's certificate goes in as an extra CA. Without it the TLS connection is refused,
    // which the untrusted rows bring about by clearing the list.
    ServiceClientOptions options() const { return {server_->baseUrl(), {server_->certificate()}}; }

  private slots:
    // Error texts are compared with Spanish literals, so the language must not depend on the
    // machine.
    void initTestCase() { setDeviceLanguageOverride(QStringLiteral("es")); }
    void init() { server_ = std::make_unique<FixtureServer>(FixtureServer::Tls::on); }
    void cleanup() {
        // Objects released with deleteLater() would otherwise wait for an event loop; this
        // destroys them while the server still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server_.reset();
    }

    void baseUrl() {
        QCOMPARE(serviceBaseUrl(QStringLiteral("https://api.example.test/")),
                 QStringLiteral("https://api.example.test"));
        QCOMPARE(serviceBaseUrl(QStringLiteral("https://api.example.test")),
                 QStringLiteral("https://api.example.test"));
        try {
            serviceBaseUrl(QStringLiteral("http://api.example.test"));
            QFAIL("an http address was accepted");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("VINDREL_API_URL must use HTTPS in release builds."));
        }
    }

    void successfulAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("object") << QByteArray("{\"ok\":true}") << QByteArray("{\"ok\":true}");
        // A successful status with an unreadable body is no error: the caller gets an empty
        // object. A list, by contrast, is valid JSON and comes back as it is, so whoever needs an
        // object has to check for one.
        QTest::newRow("empty body") << QByteArray() << QByteArray("{}");
        QTest::newRow("not json") << QByteArray("<html>ok</html>") << QByteArray("{}");
        QTest::newRow("list") << QByteArray("[1,2]") << QByteArray("[1,2]");
        // Nesting past the shared limit reads as no JSON, and the reader's
        // stack stays small; within it the value comes whole.
        QTest::newRow("100000 levels") << QByteArray(100000, '[') << QByteArray("{}");
        // The brackets are balanced here, so a {} result could only come from the depth limit.
        const QByteArray deep = QByteArray(200, '[') + QByteArray(200, ']');
        QTest::newRow("200 levels") << deep << deep;
    }
    void successfulAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, json);
        server_->on("/api/v1/x", FixtureReply::json(body));
        BackendClient client(options());
        const JsonDocument doc =
            test::runTask(client.request(QStringLiteral("GET"), QStringLiteral("/api/v1/x")));
        // Compared as parsed values, so spacing and member order don't matter. rapidjson's default
        // parser recurses once per level; the 100000-level body never reaches it here, because
        // that row expects only {}.
        rapidjson::Document expected;
        expected.Parse(json.constData());
        QVERIFY(*doc == expected);
    }

    void errorAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // Stands in when the service sends no usable message, as HTTP_ERROR does for the code. The
        // two fall back independently: a code without a message keeps the code, and a message
        // without a code keeps the message.
        const QString generic = QStringLiteral("No se pudo completar la operación.");
        QTest::newRow("code without message")
            << 429 << QByteArray("application/json") << QByteArray("{\"code\":\"RATE_LIMITED\"}")
            << "RATE_LIMITED" << generic;
        QTest::newRow("service message")
            << 403 << QByteArray("application/json; charset=utf-8")
            << QByteArray("{\"code\":\"DAILY\",\"message\":\"Has alcanzado el límite diario de "
                          "mensajes. Inténtalo más tarde.\"}")
            << "DAILY"
            << QString::fromUtf8(
                   "Has alcanzado el límite diario de mensajes. Inténtalo más tarde.");
        // JSON null counts as missing, while a code of another type, such as the number 5, is a
        // FormatError in codeOfAnotherKindIsAFormatFailure().
        QTest::newRow("null code and message")
            << 400 << QByteArray("application/json")
            << QByteArray("{\"code\":null,\"message\":null}") << "HTTP_ERROR" << generic;
        QTest::newRow("html") << 502 << QByteArray("text/html")
                              << QByteArray("<h1>Bad gateway</h1>") << "HTTP_ERROR" << generic;
        QTest::newRow("unavailable, 100000 levels")
            << 503 << QByteArray("application/json") << QByteArray(100000, '[') << "HTTP_ERROR"
            << generic;
        QTest::newRow("list body") << 400 << QByteArray("application/json") << QByteArray("[\"x\"]")
                                   << "HTTP_ERROR" << generic;
        // Without a charset the body is UTF-8, not Latin-1.
        QTest::newRow("no charset")
            << 400 << QByteArray("application/json") << QByteArray("{\"message\":\"Señal caída\"}")
            << "HTTP_ERROR" << QString::fromUtf8("Señal caída");
        // 0xF1 is ñ in ISO-8859-1 and not valid UTF-8 in this place. The literal is split after
        // \xf1 because the next letter, a, is a hexadecimal digit and would be read as part of the
        // escape.
        QTest::newRow("latin-1 charset")
            << 400 << QByteArray("application/json; charset=ISO-8859-1")
            << QByteArray("{\"message\":\"Se\xf1"
                          "al\"}")
            << "HTTP_ERROR" << QString::fromUtf8("Señal");
    }
    void errorAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        FixtureReply reply = FixtureReply::json(body, status);
        reply.contentType = contentType;
        server_->on("/api/v1/support/messages", reply);
        BackendClient client(options());
        try {
            test::runTask(client.request(QStringLiteral("POST"),
                                         QStringLiteral("/api/v1/support/messages"),
                                         QByteArray("{\"text\":\"hola\"}")));
            QFAIL("no failure");
        } catch (const BackendError& e) {
            QCOMPARE(e.code(), code);
            QCOMPARE(e.message(), message);
            QCOMPARE(e.status(), status);
            // The description must be the error's message unchanged, not a text built from the
            // code or status.
            QCOMPARE(describeError(e), message);
        }
    }

    void codeOfAnotherKindIsAFormatFailure() {
        server_->on("/x", FixtureReply::json("{\"code\":5}", 400));
        BackendClient client(options());
        QVERIFY_THROWS_EXCEPTION(FormatError, test::runTask(client.request(QStringLiteral("GET"),
                                                                           QStringLiteral("/x"))));
    }

    void networkFailures_data() {
        QTest::addColumn<QString>("kind");
        // The client gets no HTTP answer it can use in any of these cases, so all three must give
        // the same code and message, with status 0.
        QTest::newRow("time limit") << "slow";
        QTest::newRow("untrusted certificate") << "untrusted";
        QTest::newRow("nobody listening") << "closed";
    }
    void networkFailures() {
        QFETCH(QString, kind);
        FixtureReply slow = FixtureReply::json("{}");
        slow.headDelay = std::chrono::milliseconds(2000);
        server_->on("/x", slow);
        ServiceClientOptions o = options();
        if (kind == QLatin1String("untrusted"))
            o.extraCaCertificates.clear();
        if (kind == QLatin1String("closed")) {
            // The options already hold the address, so the client still goes to the port where the
            // server was listening.
            server_->stop();
        }
        BackendClient client(o);
        // Far below the 2000 ms delay. A connection refused later than that would run into the
        // limit as well, but both give the same error, so the row doesn't depend on which comes
        // first.
        client.setTimeoutMs(200);
        try {
            test::runTask(client.request(QStringLiteral("GET"), QStringLiteral("/x")));
            QFAIL("no failure");
        } catch (const BackendError& e) {
            QCOMPARE(e.code(), QStringLiteral("NETWORK_ERROR"));
            QCOMPARE(e.status(), 0);
            QCOMPARE(e.message(), QStringLiteral("No hay conexión. Inténtalo de nuevo."));
        }
        client.close();
    }

    void requestHeaders() {
        server_->on("/h", FixtureReply::json("{}"));
        BackendClient client(options());
        // The extra accept, in lower case, must be the value that is sent, while X-Client is
        // simply added. Content type and authorization are not in the list: the client supplies
        // them, the latter as Bearer plus the token argument.
        test::runTask(client.request(QStringLiteral("POST"), QStringLiteral("/h"), QByteArray("{}"),
                                     QStringLiteral("tok"),
                                     {{QStringLiteral("X-Client"), QStringLiteral("tv")},
                                      {QStringLiteral("accept"), QStringLiteral("text/plain")}}));
        const auto r = server_->requestsTo(QStringLiteral("/h")).value(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.header("accept"), QByteArray("text/plain"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(r.header("x-client"), QByteArray("tv"));
        QCOMPARE(r.body, QByteArray("{}"));
    }

    // Installed build 2 throughout.
    void updateAnswers_data() {
        // One rule decides the store. A consistent answer replaces what is there: required writes
        // the record, optional and none delete it. An answer given up leaves the record alone and
        // returns it if there is one, so a broken answer cannot lift a required update.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("expected"); // "none", "optional", "required", "cached"
        QTest::addColumn<bool>("storedAfter");
        // What the one warning line says; empty: no line.
        QTest::addColumn<QString>("logged");
        // Build 2 lies between the two numbers, 1 <= 2 < 3, so the update is offered but not
        // forced.
        QTest::newRow("optional") << answer("true", "false", "3", "1") << 200 << true << "optional"
                                  << false << QString();
        // 2 is below the minimum of 3, which makes the update required. Nothing was stored before,
        // so the record found afterwards comes from this answer.
        QTest::newRow("required") << answer("true", "true", "5", "3") << 200 << false << "required"
                                  << true << QString();
        QTest::newRow("up to date")
            << answer("false", "false", "2", "1") << 200 << true << "none" << false << QString();
        // 2 is not below the minimum of 1, yet the answer says required. The flags must agree with
        // the build numbers, or the stored record wins.
        QTest::newRow("inconsistent flags")
            << answer("true", "true", "3", "1") << 200 << true << "cached" << true
            << QStringLiteral("Inconsistent update state");
        // The opposite case: latest 3 is above 2, but the flag denies an update. With nothing
        // stored, giving up the answer leaves none.
        QTest::newRow("flags say none")
            << answer("false", "false", "3", "1") << 200 << false << "none" << false
            << QStringLiteral("Inconsistent update state");
        // In this and the next two rows the flags match build 2, so only the numbers themselves, a
        // 0 or a latest below the minimum, can cause the refusal.
        QTest::newRow("latest 0") << answer("false", "false", "0", "1") << 200 << true << "cached"
                                  << true << QStringLiteral("Invalid update build numbers");
        QTest::newRow("minimum 0") << answer("true", "false", "3", "0") << 200 << true << "cached"
                                   << true << QStringLiteral("Invalid update build numbers");
        QTest::newRow("latest below minimum")
            << answer("true", "true", "3", "4") << 200 << true << "cached" << true
            << QStringLiteral("Invalid update build numbers");
        // 3.9 reads as 3 and 1.2 as 1. The test then expects latestBuildNumber 3, where rounding
        // would give 4.
        QTest::newRow("fractional builds truncate") << answer("true", "false", "3.9", "1.2") << 200
                                                    << false << "optional" << false << QString();
        QTest::newRow("http download")
            << answer("true", "false", "3", "1", "\"http://www.vindrel.invalid/a.msix\"") << 200
            << true << "cached" << true << QStringLiteral("Invalid update URL");
        QTest::newRow("subdomain")
            << answer("true", "false", "3", "1", "\"https://cdn.www.vindrel.invalid/a.msix\"")
            << 200 << false << "none" << false << QStringLiteral("Invalid update URL");
        QTest::newRow("other host")
            << answer("true", "false", "3", "1", "\"https://vindrel.invalid.example/a\"") << 200
            << true << "cached" << true << QStringLiteral("Invalid update URL");
        // update_required is missing as well, but the one line logged is about the URL.
        QTest::newRow("no download url")
            << QByteArray("{\"update_available\":true,\"latest_build_number\":3,"
                          "\"minimum_supported_build_number\":1}")
            << 200 << false << "none" << false << QStringLiteral("Invalid update URL");
        QTest::newRow("bool as text") << answer("\"true\"", "false", "3", "1") << 200 << true
                                      << "cached" << true << QStringLiteral("wrong type");
        QTest::newRow("list body") << QByteArray("[]") << 200 << true << "cached" << true
                                   << QStringLiteral("not a JSON object");
        // The body alone would give an optional update; the status overrules it.
        QTest::newRow("server error") << answer("true", "false", "3", "1") << 500 << true
                                      << "cached" << true << QStringLiteral("HTTP status 500");
    }
    void updateAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, stored);
        QFETCH(QString, expected);
        QFETCH(bool, storedAfter);
        QFETCH(QString, logged);
        server_->on(kUpdatePath, FixtureReply::json(body, status));
        ShellWarnings warnings;
        platform::MemorySecureStore store;
        if (stored)
            store.values.insert(kRequiredUpdateKey, QString::fromUtf8(storedRequired().toJson()));
        UpdateCheckService service(store, options(), kWebHost);
        const auto info = test::runTask(
            service.fetchUpdateInfo(2, QStringLiteral("direct"), QStringLiteral("1.0.1")));
        // Holds for refused answers and the 500 too: none of them is retried.
        QCOMPARE(server_->requestCount(kUpdatePath), 1);
        if (expected == QLatin1String("none")) {
            QCOMPARE(info, std::nullopt);
        } else if (expected == QLatin1String("cached")) {
            QCOMPARE(info, stored ? std::optional(storedRequired()) : std::nullopt);
        } else {
            QVERIFY(info);
            QCOMPARE(info->updateRequired, expected == QLatin1String("required"));
            QCOMPARE(info->latestVersionName, QStringLiteral("1.4.0"));
            QCOMPARE(info->latestBuildNumber,
                     qint64(expected == QLatin1String("required") ? 5 : 3));
        }
        QCOMPARE(store.values.contains(kRequiredUpdateKey), storedAfter);
        // An answer given up leaves one line, without the request's path or query.
        const QStringList lines = warnings.taken();
        if (logged.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
            QVERIFY(!lines.first().contains(kUpdatePath));
            QVERIFY(!lines.first().contains(QStringLiteral("build_number=")));
        }
    }

    void unreadableStoredRecordIsLogged_data() {
        // A stored record is checked for its form and its download host, like an answer. A broken
        // one counts as no required update, but the log says why.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not JSON") << "{\"update_required\":"
                                  << "not a JSON object";
        QTest::newRow("download on another host")
            << "{\"update_required\":true,\"minimum_supported_build_number\":3,"
               "\"download_url\":\"https://elsewhere.invalid/a.msix\"}"
            << "Invalid update URL";
        // A read that fails is not the same as a record that isn't there: it must leave a line
        // about the storage, and must not come out of the call as an exception.
        QTest::newRow("storage fails") << ""
                                       << "reading the stored required update";
    }
    void unreadableStoredRecordIsLogged() {
        QFETCH(QString, stored);
        QFETCH(QString, logged);
        platform::MemorySecureStore store;
        store.values.insert(kRequiredUpdateKey, stored);
        store.failReads = stored.isEmpty();
        UpdateCheckService service(store, options(), kWebHost);
        ShellWarnings warnings;
        QCOMPARE(test::runTask(service.loadRequiredUpdate(2)), std::nullopt);
        const QStringList lines = warnings.taken();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
        QVERIFY(!lines.first().contains(QStringLiteral("elsewhere")));
    }

    void channels() {
        server_->on(kUpdatePath, FixtureReply::json(answer("false", "false", "2", "1")));
        platform::MemorySecureStore store;
        UpdateCheckService service(store, options(), kWebHost);
        test::runTask(
            service.fetchUpdateInfo(2, QStringLiteral("play"), QStringLiteral("1.0.1 beta&x")));
        const auto r = server_->requestsTo(kUpdatePath).value(0);
        // Compared as raw text, which fixes both order and encoding: the space goes out as + and
        // the & as %26, since a bare one would begin a new parameter.
        QCOMPARE(
            r.rawQuery,
            QByteArray("platform=windows&channel=play&version_name=1.0.1+beta%26x&build_number=2"));
        // The beta channel gives no result and sends nothing: the count stays at the 1 left by the
        // play check.
        QCOMPARE(test::runTask(
                     service.fetchUpdateInfo(2, QStringLiteral("beta"), QStringLiteral("1.0.1"))),
                 std::nullopt);
        QCOMPARE(server_->requestCount(kUpdatePath), 1);
    }

    // A check that gets no answer it can use says why, one line each.
    void updateCheckNamesItsNetworkCause_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logged");
        // The 150 in the text is the limit set in the test below, so the two must change together.
        QTest::newRow("time limit") << "slow"
                                    << "gave no answer in 150 ms";
        QTest::newRow("untrusted certificate") << "untrusted"
                                               << "answer is not trusted (TLS:";
        QTest::newRow("nobody listening") << "closed"
                                          << "cannot be reached (ConnectionRefusedError)";
    }
    void updateCheckNamesItsNetworkCause() {
        QFETCH(QString, kind);
        QFETCH(QString, logged);
        FixtureReply slow = FixtureReply::json(answer("false", "false", "2", "1"));
        slow.headDelay = std::chrono::milliseconds(kind == u"slow" ? 2000 : 0);
        server_->on(kUpdatePath, slow);
        ServiceClientOptions o = options();
        if (kind == u"untrusted")
            o.extraCaCertificates.clear();
        if (kind == u"closed")
            server_->stop();
        platform::MemorySecureStore store;
        store.values.insert(kRequiredUpdateKey, QString::fromUtf8(storedRequired().toJson()));
        UpdateCheckService service(store, o, kWebHost);
        // Only the slow answer meets the limit; the others fail on their own.
        service.setTimeoutMs(kind == u"slow" ? 150 : 30000);
        ShellWarnings warnings;
        QCOMPARE(test::runTask(service.fetchUpdateInfo(2, kUpdateChannel, QStringLiteral("1.0.1"))),
                 std::optional(storedRequired()));
        const QStringList lines = warnings.taken();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("update check: the service")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
        QVERIFY(!lines.first().contains(QStringLiteral("127.0.0.1")));
        QVERIFY(!lines.first().contains(kUpdatePath));
        service.close();
    }

    void slowServiceYieldsTheStoredUpdate() {
        // In time, this answer would mean up to date and give no update. It comes after 2000 ms
        // against a limit of 150, so getting the stored record back shows that the check did not
        // wait for it.
        FixtureReply slow = FixtureReply::json(answer("false", "false", "2", "1"));
        slow.headDelay = std::chrono::milliseconds(2000);
        server_->on(kUpdatePath, slow);
        platform::MemorySecureStore store;
        store.values.insert(kRequiredUpdateKey, QString::fromUtf8(storedRequired().toJson()));
        UpdateCheckService service(store, options(), kWebHost);
        service.setTimeoutMs(150);
        QCOMPARE(test::runTask(service.fetchUpdateInfo(2, kUpdateChannel, QStringLiteral("1.0.1"))),
                 std::optional(storedRequired()));
        service.close();
    }

    void storedUpdateThatNoLongerAppliesIsDeleted() {
        platform::MemorySecureStore store;
        store.values.insert(kRequiredUpdateKey, QString::fromUtf8(storedRequired().toJson()));
        UpdateCheckService service(store, options(), kWebHost);
        // Build 2 is under the stored minimum of 3, so the record applies and stays. Build 3 meets
        // the minimum: the result is none and the record is erased, so the two calls must keep
        // this order.
        QCOMPARE(test::runTask(service.loadRequiredUpdate(2)), std::optional(storedRequired()));
        QVERIFY(store.values.contains(kRequiredUpdateKey));
        QCOMPARE(test::runTask(service.loadRequiredUpdate(3)), std::nullopt);
        QVERIFY(!store.values.contains(kRequiredUpdateKey));
        // Storage failures are never failures of the check.
        store.failReads = true;
        QCOMPARE(test::runTask(service.loadRequiredUpdate(2)), std::nullopt);
    }

    void storedRecordKeepsItsKeyOrder() {
        AppUpdateInfo info = storedRequired();
        info.releaseNotes = QStringLiteral("Notas «nuevas»");
        // Compared byte for byte: fixed key order, no spaces, and « » written as plain UTF-8
        // rather than as escapes.
        QCOMPARE(info.toJson(),
                 QByteArray("{\"update_available\":true,\"update_required\":true,\"latest_version_"
                            "name\":\"1.9.0\","
                            "\"latest_build_number\":9,\"minimum_supported_build_number\":3,"
                            "\"download_url\":\"https://www.vindrel.invalid/"
                            "s.msix\",\"release_notes\":\"Notas «nuevas»\"}"));
        rapidjson::Document doc;
        doc.Parse(info.toJson().constData());
        // Reading back checks the download URL against the host as well, so the sample's URL must
        // be on kWebHost.
        QCOMPARE(AppUpdateInfo::fromJson(doc, kWebHost), info);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output is included after it; without
// that include the program does not link.
QTEST_MAIN(MakerServiceTest)
#include "tst_maker_service.moc"
