// Two imports of one catalog file: the second is refused while the first runs (each would
// replace the file with its own copy, and what the first wrote would be lost), and the
// first then finishes as usual.
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <future>

using namespace vindrel;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;

namespace {

QString toolPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vindrel-catalog");
}

QByteArray playlist(int entries) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i)
        out += "#EXTINF:-1 group-title=\"G\",Canal " + QByteArray::number(i) +
               "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
    return out;
}

} // namespace

class CatalogToolFileLockTest : public QObject {
    Q_OBJECT
  private slots:
    void secondImportIsRefused() {
        FixtureServer server;
        // The first request waits here until the test lets it go.
        auto arrived = std::make_shared<std::promise<void>>();
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        // Whatever fails below, the server thread is let go before the server stops.
        const auto letGo = [release] {
            try {
                release->set_value();
            } catch (const std::future_error&) {
                // already let go
            }
        };
        const auto guard = qScopeGuard(letGo);
        auto first = std::make_shared<std::atomic<bool>>(true);
        server.on("/slow.m3u", [arrived, released, first](const test::RecordedRequest&) {
            if (first->exchange(false)) {
                arrived->set_value();
                released.wait_for(std::chrono::seconds(120));
            }
            return FixtureReply::text(playlist(50));
        });
        server.on("/other.m3u", FixtureReply::text(playlist(7)));
        test::TempDir dir;
        const QString db = dir.file("m.db");

        QProcess running;
        running.start(toolPath(), {"import-m3u", server.url("/slow.m3u").toString(), "--db", db});
        QCOMPARE(arrived->get_future().wait_for(std::chrono::seconds(120)),
                 std::future_status::ready);

        QProcess second;
        second.start(toolPath(), {"import-m3u", server.url("/other.m3u").toString(), "--db", db});
        QVERIFY(second.waitForFinished(120000));
        const QString err = QString::fromUtf8(second.readAllStandardError());
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("another import of this catalog file is running")),
                 qPrintable(err));
        QVERIFY(!QFileInfo::exists(db));

        letGo();
        QVERIFY(running.waitForFinished(120000));
        QCOMPARE(running.exitCode(), 0);
        QVERIFY2(running.readAllStandardOutput().contains("imported: 50 entries"),
                 "the first import did not finish");

        // Once it is done the file is free again.
        QProcess later;
        later.start(toolPath(), {"import-m3u", server.url("/other.m3u").toString(), "--db", db});
        QVERIFY(later.waitForFinished(120000));
        QCOMPARE(later.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(CatalogToolFileLockTest)
#include "tst_catalog_tool_file_lock.moc"
