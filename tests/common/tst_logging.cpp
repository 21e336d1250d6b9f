#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/logging.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <typeinfo>

Q_DECLARE_METATYPE(std::exception_ptr)

using namespace vindrel;

namespace {

// Collects the messages of the vindrel.* categories while it lives.
struct LogCapture {
    static inline QStringList* lines = nullptr;
    static inline QtMessageHandler previous = nullptr;
    QStringList captured;
    LogCapture() {
        lines = &captured;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (context.category && QByteArray(context.category).startsWith("vindrel."))
                    lines->append(QString::number(type) + u' ' +
                                  QString::fromUtf8(context.category) + u' ' + message);
            });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous);
        lines = nullptr;
    }
};

QCoro::Task<void> failAfterOneTurn(QString message) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    throw UserFacingError(message);
}

QCoro::Task<void> rethrowAfterOneTurn(std::exception_ptr failure) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    std::rethrow_exception(failure);
}

QCoro::Task<void> succeedAfterOneTurn(bool* done) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    *done = true;
}

} // namespace

class LoggingTest : public QObject {
    Q_OBJECT
  private slots:
    void redaction_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("credentials path query")
            << "http://user:secret@Example.com:8080/live/user/secret/1.ts?token=abc#frag"
            << "http://example.com:8080";
        QTest::newRow("xtream api query")
            << "https://tv.example.com/player_api.php?username=u&password=p"
            << "https://tv.example.com";
        QTest::newRow("default port kept out") << "http://example.com/x"
                                               << "http://example.com";
        QTest::newRow("ipv6") << "http://[::1]:9/a?b=c"
                              << "http://[::1]:9";
        QTest::newRow("not a url") << "no scheme here"
                                   << "(invalid URL)";
        QTest::newRow("empty") << ""
                               << "(invalid URL)";
    }
    void redaction() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(redactedUrl(url), expected);
        QCOMPARE(redactedUrl(QUrl(url)), expected);
    }

    void detachedFailureIsShownAndLoggedOnce() {
        LogCapture log;
        QStringList shown;
        startDetached(failAfterOneTurn(QStringLiteral("No se pudo abrir la sección.")), lcCommon(),
                      QStringLiteral("home: open section"),
                      [&shown](const QString& text) { shown.append(text); });
        QVERIFY(shown.isEmpty()); // still running: the failure comes after one turn
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), QStringLiteral("No se pudo abrir la sección."));
        QCOMPARE(log.captured.size(), 1);
        QVERIFY(log.captured.first().startsWith(
            QString::number(QtWarningMsg) +
            QStringLiteral(" vindrel.common home: open section failed:")));
    }

    void detachedFlowWithoutScreenOnlyLogs() {
        LogCapture log;
        const QString secret = QStringLiteral("http://u:p@host/path?password=x");
        startDetached(
            [secret]() -> QCoro::Task<void> {
                co_await failAfterOneTurn(QStringLiteral("Error"));
                Q_UNUSED(secret);
            },
            lcCommon(), QStringLiteral("start-up: guide refresh"));
        QTRY_COMPARE(log.captured.size(), 1);
        QVERIFY(log.captured.first().contains(
            QStringLiteral("vindrel.common start-up: guide refresh")));
        QVERIFY(!log.captured.first().contains(QStringLiteral("password")));
    }

    // The line ends with the failure's kind: its type, or what it is when it has none.
    void failureKindEndsTheLine_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<bool>("detached");
        QTest::addColumn<QString>("kind");
        const auto timeout = std::make_exception_ptr(TimeoutError());
        const QString timeoutType = QStringLiteral("vindrel::TimeoutError");
        QTest::newRow("dropped, std") << timeout << false << timeoutType;
        QTest::newRow("dropped, not std")
            << std::make_exception_ptr(7) << false << QStringLiteral("not a std::exception");
        QTest::newRow("dropped, none")
            << std::exception_ptr() << false << QStringLiteral("unknown");
        QTest::newRow("detached, std") << timeout << true << timeoutType;
        QTest::newRow("detached, not std")
            << std::make_exception_ptr(7) << true << QStringLiteral("unknown");
    }
    void failureKindEndsTheLine() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(bool, detached);
        QFETCH(QString, kind);
        LogCapture log;
        if (detached)
            startDetached(rethrowAfterOneTurn(failure), lcCommon(), QStringLiteral("kind"));
        else
            logDroppedFailure(lcCommon(), "kind", failure);
        QTRY_COMPARE(log.captured.size(), 1);
        QVERIFY2(log.captured.first().endsWith(QStringLiteral("( ") + kind + QStringLiteral(" )")),
                 qPrintable(log.captured.first()));
    }

    void detachedSuccessSaysNothing() {
        LogCapture log;
        bool done = false;
        bool shown = false;
        startDetached(succeedAfterOneTurn(&done), lcCommon(), QStringLiteral("quiet"),
                      [&shown](const QString&) { shown = true; });
        QTRY_VERIFY(done);
        QVERIFY(!shown);
        QVERIFY(log.captured.isEmpty());
    }
};

QTEST_GUILESS_MAIN(LoggingTest)
#include "tst_logging.moc"
