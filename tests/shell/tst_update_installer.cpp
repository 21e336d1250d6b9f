// The update download against an HTTPS server on 127.0.0.1 acting as the
// maker's web host: redirects, the host rule, web pages, size and stall
// limits, the file it leaves, and the purge of earlier packages.
#include "common/translation.h"
#include "shell/updates/update_installer.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using test::FixtureReply;
using test::FixtureServer;

namespace {

// The texts are compared word for word with what the installer throws, so they hold only under the
// Spanish override that initTestCase() sets. A reworded translation needs the same change here.
const QString kDownloadFailed = QStringLiteral("No se pudo descargar la actualización.");
const QString kConnectFailed =
    QStringLiteral("No se pudo conectar para descargar la actualización.");
const QString kInterrupted =
    QStringLiteral("La descarga se ha interrumpido. Comprueba la conexión e inténtalo de nuevo.");

// The fixed seed makes the bytes repeatable: two calls with the same size give equal packages. The
// loop writes all the bytes the uninitialized array starts without.
QByteArray package(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

FixtureReply packageReply(const QByteArray& body) {
    FixtureReply reply;
    reply.contentType = "application/msix";
    reply.body = body;
    reply.chunkSize = 16 * 1024;
    return reply;
}

// Sorted by name so that the result can be compared with a fixed list. Folders are left out, and a
// folder with no files gives an empty list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so a row starts
// with a fresh server, no recorded requests and an empty temp folder.
class UpdateInstallerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<test::TempDir> temp_;

    // Reads server_ and temp_, so it can be called only after init(). Tests take the returned copy
    // and tighten its limits before they build an installer from it.
    UpdateInstallerOptions options() const {
        UpdateInstallerOptions o;
        o.makerWebHost = QStringLiteral("127.0.0.1");
        o.extraCaCertificates = {server_->certificate()};
        o.tempFolder = temp_->path();
        return o;
    }

    // Turns the outcome into text for one QCOMPARE. A download that succeeds gives "(no failure)",
    // which equals none of the expected messages and so shows up in the test output. Exceptions
    // other than UserFacingError pass through to the caller.
    static QString failureText(UpdateInstaller& installer, const QString& url) {
        try {
            test::runTask(installer.download(url), 10000);
        } catch (const UserFacingError& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

  private slots:
    void initTestCase() { setDeviceLanguageOverride(QStringLiteral("es")); }
    void init() {
        server_ = std::make_unique<FixtureServer>(FixtureServer::Tls::on);
        temp_ = std::make_unique<test::TempDir>();
    }
    // The order matters: the server goes first, then objects waiting in deleteLater() are
    // destroyed, and only then the temp folder, so that nothing still queued holds a file in it
    // while it is removed.
    void cleanup() {
        server_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        temp_.reset();
    }

    // Four hops must still succeed; the "five redirects" row in refusals() expects a failure.
    // Together they pin the redirect limit from both sides.
    void redirectsThenPackage_data() {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("absolute");
        QTest::newRow("two relative hops") << 2 << false;
        QTest::newRow("four absolute hops") << 4 << true;
    }
    void redirectsThenPackage() {
        QFETCH(int, hops);
        QFETCH(bool, absolute);
        const QByteArray body = package(300 * 1024);
        server_->on(QStringLiteral("/files/VindrelPlayer.msix"), packageReply(body));
        server_->addRedirectChain(QStringLiteral("/get"), hops,
                                  QStringLiteral("/files/VindrelPlayer.msix"),
                                  absolute ? FixtureServer::RedirectStyle::absolute
                                           : FixtureServer::RedirectStyle::relative);
        UpdateInstaller installer(options());
        QList<double> reports;
        const QString path = test::runTask(installer.download(
            server_->url(QStringLiteral("/get")).toString(), [&](std::optional<double> fraction) {
                // A failed QVERIFY here returns from the lambda only. The test is marked as failed
                // and the empty optional is not dereferenced, but the download runs on.
                QVERIFY(fraction.has_value());
                reports << *fraction;
            }));

        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(temp_->path()).absoluteFilePath());
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("vindrel_update_")));
        QVERIFY(path.endsWith(QStringLiteral(".msix")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == body);
        // With fewer than two reports the loop below would compare nothing and pass, and last()
        // needs at least one.
        QVERIFY(reports.size() >= 2);
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY(reports[i] >= reports[i - 1]);
        QCOMPARE(reports.last(), 1.0);
        // Each hop costs one request and the package one more: two hops give 3 requests, four give
        // 5. A higher count would mean that something was fetched twice.
        QCOMPARE(server_->requests().size(), hops + 1);
    }

    // A chunked answer carries no Content-Length, so there is no total to divide by. The callback
    // must still be called, but with an empty optional.
    void noDeclaredLengthGivesNoFraction() {
        FixtureReply reply = packageReply(package(64 * 1024));
        reply.chunked = true;
        server_->on(QStringLiteral("/pkg"), reply);
        UpdateInstaller installer(options());
        int reports = 0;
        test::runTask(installer.download(server_->url(QStringLiteral("/pkg")).toString(),
                                         [&](std::optional<double> fraction) {
                                             QVERIFY(!fraction.has_value());
                                             ++reports;
                                         }));
        // The check inside the callback proves nothing if the callback is not called.
        QVERIFY(reports > 0);
    }

    // The expected text depends on how far the download got: no answer head gives the connect
    // message, a body that breaks off gives the interrupted one, and an answer that is refused
    // gives the general one.
    void refusals_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("expected");
        QTest::newRow("redirect to another host") << "/other-host" << kDownloadFailed;
        QTest::newRow("redirect to http") << "/plain-http" << kDownloadFailed;
        QTest::newRow("five redirects") << "/five" << kDownloadFailed;
        QTest::newRow("status 404") << "/missing" << kDownloadFailed;
        QTest::newRow("redirect without location") << "/no-location" << kDownloadFailed;
        QTest::newRow("over the size cap, no length") << "/huge" << kDownloadFailed;
        QTest::newRow("declared over the size cap") << "/declared-huge" << kDownloadFailed;
        QTest::newRow("stalls after 1 KiB") << "/stall" << kInterrupted;
        QTest::newRow("connection dropped") << "/dropped" << kInterrupted;
        QTest::newRow("no answer head in time") << "/silent" << kConnectFailed;
    }
    // All the routes are set up for each row, and the row then requests just one of them.
    void refusals() {
        QFETCH(QString, route);
        QFETCH(QString, expected);
        FixtureServer otherHost(FixtureServer::Tls::on);
        otherHost.on(QStringLiteral("/pkg"), packageReply(package(1024)));

        const QByteArray otherUrl =
            "https://localhost:" + QByteArray::number(otherHost.port()) + "/pkg";
        server_->on(QStringLiteral("/other-host"), FixtureReply::redirect(otherUrl));
        // Host and port are the server's own, so only the scheme differs from an allowed redirect.
        server_->on(QStringLiteral("/plain-http"),
                    FixtureReply::redirect(
                        "http://127.0.0.1:" + QByteArray::number(server_->port()) + "/pkg"));
        // The chain ends at a valid package, so the number of hops is the only reason to fail.
        server_->addRedirectChain(QStringLiteral("/five"), 5, QStringLiteral("/pkg"));
        server_->on(QStringLiteral("/pkg"), packageReply(package(1024)));
        server_->on(QStringLiteral("/missing"), FixtureReply::text("gone", 404));
        server_->on(QStringLiteral("/no-location"), FixtureReply::text("moved", 302));
        // With the cap at 32 KiB, this 40 KiB body declares no length, so the excess shows only as
        // bytes arrive. The 33 KiB body of /declared-huge is 1 KiB over and can be refused from
        // its head.
        FixtureReply huge = packageReply(package(40 * 1024));
        huge.chunked = true;
        server_->on(QStringLiteral("/huge"), huge);
        server_->on(QStringLiteral("/declared-huge"), packageReply(package(33 * 1024)));
        // /stall and /dropped both break off after 1 KiB of 8. The first keeps the connection
        // open, so only the stall timeout can end it; the second closes it.
        FixtureReply stall = packageReply(package(8 * 1024));
        stall.chunkSize = 0;
        stall.stallAfter = 1024;
        server_->on(QStringLiteral("/stall"), stall);
        FixtureReply dropped = packageReply(package(8 * 1024));
        dropped.chunkSize = 0;
        dropped.closeAfter = 1024;
        server_->on(QStringLiteral("/dropped"), dropped);
        FixtureReply silent = packageReply(package(1024));
        silent.headDelay = std::chrono::milliseconds(5000);
        server_->on(QStringLiteral("/silent"), silent);

        UpdateInstallerOptions o = options();
        // Short, yet long enough for a TLS handshake on a loaded machine; the
        // silent server's head comes only after 5 s.
        o.stallTimeoutMs = 1500;
        o.headTimeoutMs = 1500;
        // The two size cases: a cap below their bodies.
        if (route.contains(QLatin1String("huge")))
            o.sizeCap = 32 * 1024;
        UpdateInstaller installer(o);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(failureText(installer, server_->url(route).toString()), expected);
        // The bound lies between the 1.5 s timeouts and the 5 s delay of /silent, so waiting for
        // the late head would fail here.
        QVERIFY2(elapsed.elapsed() < 4000, "the failure took longer than its limit");
        // The redirect has to be refused before a request goes out, not after the other host has
        // answered.
        QCOMPARE(otherHost.requests().size(), 0);
        // A failed download leaves no file behind.
        QCOMPARE(filesIn(temp_->path()), QStringList());
        server_->releaseStalls();
    }

    // The page and the redirect are not read to their end: both bodies stall
    // forever here, and the answer still comes at once.
    void webPageHandsOffWithoutReadingIt() {
        // The status is 404 as for /missing, yet the outcome differs: there plain text gives a
        // failure message, here HTML gives UpdateDownloadWebPageError.
        FixtureReply page = FixtureReply::text(QByteArray(4096, 'x'), 404);
        // Mixed case and a charset parameter check that the type is not compared as an exact
        // string.
        page.contentType = "Text/HTML; charset=utf-8";
        page.stallAfter = 100;
        server_->on(QStringLiteral("/page"), page);
        FixtureReply hop = FixtureReply::redirect("/page");
        hop.body = QByteArray(4096, 'r');
        hop.stallAfter = 100;
        server_->on(QStringLiteral("/hop"), hop);

        UpdateInstallerOptions o = options();
        // A 60 s stall timeout is far beyond the 5 s bound below, so a timeout cannot be what ends
        // the download.
        o.stallTimeoutMs = 60000;
        UpdateInstaller installer(o);
        QElapsedTimer elapsed;
        elapsed.start();
        bool handedOff = false;
        try {
            test::runTask(installer.download(server_->url(QStringLiteral("/hop")).toString()),
                          10000);
        } catch (const UpdateDownloadWebPageError&) {
            handedOff = true;
        }
        QVERIFY(handedOff);
        QVERIFY(elapsed.elapsed() < 5000);
        QCOMPARE(filesIn(temp_->path()), QStringList());
        server_->releaseStalls();
    }

    // An entry is purged only if its name starts with the prefix and it is a plain file directly
    // in the temp folder. The two that qualify end in .msix and .tmp; the others each break one
    // condition.
    void purgeTouchesOnlyPlainUpdateFiles() {
        test::TempDir outside;
        const QString victim = outside.file(QStringLiteral("keep.msix"));
        auto touch = [](const QString& path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        };
        touch(victim);
        touch(temp_->file(QStringLiteral("vindrel_update_1.msix")));
        touch(temp_->file(QStringLiteral("vindrel_update_x.tmp")));
        touch(temp_->file(QStringLiteral("other.msix")));
        touch(temp_->file(QStringLiteral("my_vindrel_update_2.msix")));
        QVERIFY(QDir(temp_->path()).mkdir(QStringLiteral("vindrel_update_folder")));
        touch(temp_->file(QStringLiteral("vindrel_update_folder/vindrel_update_3.msix")));
        QVERIFY(QFile::link(victim, temp_->file(QStringLiteral("vindrel_update_link.msix"))));
        QVERIFY(QFile::link(outside.path(), temp_->file(QStringLiteral("vindrel_update_dirlink"))));

        UpdateInstaller installer(options());
        installer.purgeOldDownloads();

        // QDir::System also lists broken links, so a link would still appear here if its target
        // had been deleted.
        QStringList left =
            QDir(temp_->path())
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(left, QStringList({QStringLiteral("my_vindrel_update_2.msix"),
                                    QStringLiteral("other.msix"),
                                    QStringLiteral("vindrel_update_dirlink"),
                                    QStringLiteral("vindrel_update_folder"),
                                    QStringLiteral("vindrel_update_link.msix")}));
        QVERIFY(QFile::exists(
            temp_->file(QStringLiteral("vindrel_update_folder/vindrel_update_3.msix"))));
        // The link surviving is not enough: its target outside the folder must be there too.
        QVERIFY(QFile::exists(victim));
    }

    // A link planted at the next file's name is replaced, not followed.
    void plantedLinkIsNotFollowed() {
        test::TempDir outside;
        const QString victim = outside.file(QStringLiteral("victim.txt"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("keep me");
        v.close();
        test::FakeClock clock;
        const QString name = QStringLiteral("vindrel_update_") + QString::number(clock.nowMs()) +
                             QStringLiteral(".msix");
        // The purge at the start of download() leaves links alone, as the test above shows, so
        // this one is still in place when the new file is created.
        QVERIFY(QFile::link(victim, temp_->file(name)));
        const QByteArray body = package(4096);
        server_->on(QStringLiteral("/pkg"), packageReply(body));
        UpdateInstallerOptions o = options();
        // The clock makes the file name predictable. It is declared before the installer and so
        // outlives it, which the raw pointer needs.
        o.clock = &clock;
        UpdateInstaller installer(o);
        const QString path =
            test::runTask(installer.download(server_->url(QStringLiteral("/pkg")).toString()));
        // Shows that the download really used the planted name; under another name the checks
        // below would prove nothing.
        QCOMPARE(QFileInfo(path).fileName(), name);
        QVERIFY(!QFileInfo(path).isSymLink());
        QFile downloaded(path);
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        QVERIFY(downloaded.readAll() == body);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("keep me"));
    }

    // The exact list shows two things: the earlier package is gone, and the new download leaves
    // just its final file.
    void downloadPurgesFirst() {
        QFile old(temp_->file(QStringLiteral("vindrel_update_1.msix")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        server_->on(QStringLiteral("/pkg"), packageReply(package(2048)));
        UpdateInstaller installer(options());
        const QString path =
            test::runTask(installer.download(server_->url(QStringLiteral("/pkg")).toString()));
        QCOMPARE(filesIn(temp_->path()), QStringList({QFileInfo(path).fileName()}));
    }
};

// A QCoreApplication is enough for the network and event loop, so the test needs no display. The
// .moc include must follow because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(UpdateInstallerTest)
#include "tst_update_installer.moc"
