// Hostile provider bodies inside the player's own process: memory stays bounded (measured as
// this process's peak resident size), a body that only drips fails in time, and attribute
// handling stays linear.
#include "catalog/http/provider_http.h"
#include "catalog/service/catalog_service.h"
#include "catalog/xmltv/xmltv_parser.h"
#include "catalog/xtream/xtream_client.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QFile>
#include <QTest>
#include <SQLiteCpp/Statement.h>

#include <zlib.h>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;

namespace {

const QString kProfile = QStringLiteral("default");
constexpr qint64 kMiB = 1024 * 1024;

// Peak resident size of this process since reset(), from the kernel's own high-water mark.
class PeakMemory {
  public:
    static qint64 statusKb(const char* key) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLongLong();
        return -1;
    }
    // False when the kernel does not let the mark be reset.
    bool reset() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return false;
        clear.close();
        base_ = statusKb("VmRSS:");
        return base_ >= 0;
    }
    qint64 growthBytes() const { return (statusKb("VmHWM:") - base_) * 1024; }

  private:
    qint64 base_ = 0;
};

// gzip of head + unit * repeat + tail, compressed piece by piece (the inflated text is
// never held whole).
QByteArray gzipRepeated(const QByteArray& head, const QByteArray& unit, qint64 repeat,
                        const QByteArray& tail) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    auto pump = [&](const QByteArray& in, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = uInt(in.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            deflate(&zs, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0);
    };
    pump(head, Z_NO_FLUSH);
    QByteArray block;
    const qint64 perBlock =
        std::max<qint64>(1, (1024 * 1024) / std::max<qsizetype>(1, unit.size()));
    for (qint64 i = 0; i < perBlock; ++i)
        block += unit;
    for (qint64 done = 0; done < repeat; done += perBlock)
        pump(repeat - done >= perBlock ? block : unit.repeated(qsizetype(repeat - done)),
             Z_NO_FLUSH);
    pump(tail, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

FixtureReply encodedGzip(const QByteArray& gz) {
    FixtureReply reply = FixtureReply::text(gz);
    reply.header("Content-Encoding", "gzip");
    return reply;
}

template <class T> T query(CatalogDatabase& db, std::function<T(SQLite::Database&)> fn) {
    auto f = db.run(std::move(fn));
    f.waitForFinished();
    return f.result();
}

qint64 count(CatalogDatabase& db, const char* sql) {
    return query<qint64>(db, [sql](SQLite::Database& d) {
        SQLite::Statement st(d, sql);
        st.executeStep();
        return st.getColumn(0).getInt64();
    });
}

QString failureText(QCoro::Task<void>&& task) {
    try {
        waitForTask(std::move(task));
    } catch (...) {
        return describeError(std::current_exception());
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(vindrel::test::FixtureReply)

class HostileProviderInputTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        appLanguageNotifier().setValue(AppLanguage::es);
        setDefaultBodyPace(BodyPace());
    }
    void cleanup() { setDefaultBodyPace(BodyPace()); }

    void importMemoryStaysBounded_data() {
        QTest::addColumn<FixtureReply>("playlist");
        QTest::addColumn<FixtureReply>("guide");
        QTest::addColumn<QString>("check");

        // 192 MiB of "#EXTINF" lines before one URL line (a 1 MiB download).
        const QByteArray extinf = "#EXTINF:-1 tvg-name=\"" + QByteArray(4000, 'n') + "\",x\n";
        QTest::newRow("endless directives before a URL")
            << encodedGzip(gzipRepeated("#EXTM3U\n", extinf, 192 * kMiB / extinf.size(),
                                        "#EXTINF:-1,Final\nhttp://127.0.0.1/1.ts\n"))
            << FixtureReply() << "title:Final";

        // One programme whose title is 256 MiB (a download of about 1 MiB).
        const QByteArray guideHead =
            "<?xml version=\"1.0\"?>\n<tv><programme channel=\"c1\" start=\"20200101000000 +0000\" "
            "stop=\"20991231000000 +0000\"><title>";
        QTest::newRow("guide title of 256 MiB")
            << FixtureReply::text("#EXTM3U url-tvg=\"/guide.xml\"\n#EXTINF:-1 tvg-id=\"c1\",Uno\n"
                                  "http://127.0.0.1/1.ts\n")
            << encodedGzip(gzipRepeated(guideHead, QByteArray(4096, 'a'), 256 * kMiB / 4096,
                                        "</title></programme></tv>\n"))
            << "programme";
    }
    // Caps on the text kept per entry and per programme, and on directives pending before a
    // URL, bound memory whatever the body holds.
    void importMemoryStaysBounded() {
        QFETCH(FixtureReply, playlist);
        QFETCH(FixtureReply, guide);
        QFETCH(QString, check);
        FixtureServer server;
        if (!playlist.body.startsWith("#EXTM3U url-tvg")) {
            server.on("/list.m3u", playlist);
        } else {
            playlist.body.replace("/guide.xml", server.url("/guide.xml").toString().toUtf8());
            server.on("/list.m3u", playlist);
            server.on("/guide.xml", guide);
        }
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(
            M3uConfig{"L", server.url("/list.m3u").toString(), std::nullopt}, kProfile));
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        waitForTask(service.syncCatalog());
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB";
        QVERIFY2(growth < 160 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));

        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM streams"), qint64(1));
        if (check == u"programme") {
            const qint64 length =
                count(service.database(), "SELECT MAX(LENGTH(title)) FROM epg_programs");
            QVERIFY(length > 0 && length <= qint64(kMaxGuideTextBytes));
        } else {
            QCOMPARE(query<QString>(service.database(),
                                    [](SQLite::Database& d) {
                                        return QString::fromUtf8(
                                            d.execAndGet("SELECT name FROM streams").getText());
                                    }),
                     check.mid(6));
        }
    }

    // The inflated bytes of an answer are counted as they arrive, so a bomb stops at the cap.
    void gzipBombStopsAtTheCap() {
        FixtureServer server;
        server.on("/api",
                  encodedGzip(gzipRepeated("[", QByteArray(4096, ' '), 512 * kMiB / 4096, "]")));
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        ProviderHttpClient client;
        ProviderRequest request;
        request.url = server.url("/api");
        bool capped = false;
        try {
            waitForTask(client.fetch(request, 16 * kMiB));
        } catch (const FormatError&) {
            capped = true;
        }
        QVERIFY(capped);
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB";
        QVERIFY2(growth < 96 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
    }

    // A large list answer peaks near the body plus the catalog entries made of it: no list of
    // intermediate records beside them, no second copy of the entries while the list grows.
    void xtreamListMemory() {
        QByteArray list = "[";
        const QByteArray item =
            "{\"num\":@,\"name\":\"Canal de prueba @\",\"stream_type\":\"live\",\"stream_id\":@,"
            "\"stream_icon\":\"http://img.example.com/logos/"
            "@.png\",\"epg_channel_id\":\"canal@.es\","
            "\"added\":\"1700000000\",\"category_id\":\"7\",\"custom_sid\":\"\",\"tv_archive\":0,"
            "\"direct_source\":\"\",\"tv_archive_duration\":0}";
        for (int i = 1; list.size() < 64 * kMiB; ++i)
            list += (i > 1 ? "," : "") + QByteArray(item).replace("@", QByteArray::number(i));
        list += "]";
        const qint64 bodyBytes = list.size();
        FixtureServer server;
        // Sent compressed, as large providers do, so the server's copy stays small.
        const FixtureReply answer = encodedGzip(FixtureServer::gzipCompress(list));
        list.clear();
        list.squeeze();
        server.on("/player_api.php", [answer](const test::RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action == u"get_live_streams")
                return answer;
            if (action.isEmpty())
                return FixtureReply::json(R"({"user_info":{"auth":1},"server_info":{}})");
            return FixtureReply::json("[]");
        });
        XtreamClient client(XtreamConfig{server.baseUrl(), "u", "p"});
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        const qsizetype entries = waitForTask(client.fetchLiveStreams()).size();
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB for a body of" << bodyBytes / kMiB
                << "MiB," << entries << "entries";
        QVERIFY2(growth < 9 * bodyBytes / 2, qPrintable(QString::number(growth / kMiB) + " MiB"));
    }

    void drippingBody_data() {
        QTest::addColumn<bool>("xtream");
        QTest::addColumn<qsizetype>("chunk");
        QTest::addColumn<QString>("text");
        QTest::newRow("playlist, a byte at a time")
            << false << qsizetype(1)
            << QStringLiteral("La lista M3U no ha respondido a tiempo. Inténtalo de nuevo.");
        QTest::newRow("xtream list, a byte at a time")
            << true << qsizetype(1)
            << QStringLiteral("Tu proveedor no ha respondido a tiempo. Inténtalo de nuevo.");
        QTest::newRow("playlist, slow but above the floor")
            << false << qsizetype(16 * 1024) << QString();
    }
    // Each byte resets the silence limit; the floor on what arrives per window does not.
    void drippingBody() {
        QFETCH(bool, xtream);
        QFETCH(qsizetype, chunk);
        QFETCH(QString, text);
        BodyPace pace;
        pace.floorBytes = 8 * 1024;
        pace.floorWindow = std::chrono::milliseconds(400);
        setDefaultBodyPace(pace);

        QByteArray m3u = "#EXTM3U\n";
        while (m3u.size() < 160 * 1024)
            m3u += "#EXTINF:-1 group-title=\"G\",Canal\nhttp://127.0.0.1/" +
                   QByteArray::number(m3u.size()) + ".ts\n";
        QByteArray list = "[";
        for (int i = 1; list.size() < 160 * 1024; ++i)
            list += (i > 1 ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i) +
                    R"(,"name":"Canal"})";
        list += "]";
        FixtureReply drip = FixtureReply::text(xtream ? list : m3u);
        drip.chunkSize = chunk;
        drip.chunkDelay = std::chrono::milliseconds(20);

        FixtureServer server;
        server.on("/list.m3u", drip);
        server.on("/player_api.php", [drip](const test::RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action == u"get_live_streams")
                return drip;
            if (action.isEmpty())
                return FixtureReply::json(R"({"user_info":{"auth":1},"server_info":{}})");
            return FixtureReply::json("[]");
        });
        test::TempDir dir;
        CatalogService service(dir.path());
        if (xtream)
            waitForTask(
                service.activateProvider(XtreamConfig{server.baseUrl(), "u", "p"}, kProfile));
        else
            waitForTask(service.activateProvider(
                M3uConfig{"L", server.url("/list.m3u").toString(), std::nullopt}, kProfile));
        QCOMPARE(failureText(service.syncCatalog()), text);
    }

    void longAttributeLines_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("entries");
        QTest::addColumn<QString>("logo");
        QByteArray one = "#EXTM3U\n#EXTINF:-1 tvg-logo=\"first\"";
        for (int i = 0; i < 350000; ++i)
            one += " k" + QByteArray::number(i) + "=\"v\"";
        one += " tvg-logo=\"last\",Uno\nhttp://127.0.0.1/1.ts\n";
        QTest::newRow("one line of 350,000 attributes") << one << qint64(1) << "last";

        QByteArray header = "#EXTM3U tvg-logo=\"header\"";
        for (int i = 0; i < 20000; ++i)
            header += " h" + QByteArray::number(i) + "=\"v\"";
        header += "\n";
        for (int i = 0; i < 20000; ++i)
            header += "#EXTINF:-1 tvg-id=\"" + QByteArray::number(i) + "\",E\nhttp://127.0.0.1/" +
                      QByteArray::number(i) + ".ts\n";
        QTest::newRow("header of 20,000 attributes over 20,000 entries")
            << header << qint64(20000) << "header";
    }
    // Attribute handling is linear in the line: the last value of a key wins, the header's
    // attributes reach every entry, and neither case takes long (quadratic handling took
    // minutes here).
    void longAttributeLines() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, entries);
        QFETCH(QString, logo);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(body));
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(
            M3uConfig{"L", server.url("/list.m3u").toString(), std::nullopt}, kProfile));
        waitForTask(service.syncCatalog());
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM streams"), entries);
        QCOMPARE(query<QString>(service.database(),
                                [](SQLite::Database& d) {
                                    return QString::fromUtf8(
                                        d.execAndGet("SELECT MIN(icon) FROM streams").getText());
                                }),
                 logo);
    }
};

QTEST_GUILESS_MAIN(HostileProviderInputTest)
#include "tst_hostile_provider_input.moc"
