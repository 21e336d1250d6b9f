// Imports are bounded by the bytes they hold and store, not only by their entries: a small
// gzip body that inflates to a huge name or a huge list peaks low in this process (its own
// peak resident size), and a catalog past the bytes of a whole import is refused with the
// previous one kept.
#include "catalog/core/catalog_limits.h"
#include "catalog/service/catalog_service.h"
#include "catalog/xtream/xtream_text.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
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

// gzip of head, of every block the generator gives until an empty one, then of tail;
// compressed as it is generated (the inflated text is never held).
QByteArray gzipGenerated(const QByteArray& head, const std::function<QByteArray(qint64)>& block,
                         const QByteArray& tail) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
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
    for (qint64 i = 0;; ++i) {
        const QByteArray piece = block(i);
        if (piece.isEmpty())
            break;
        pump(piece, Z_NO_FLUSH);
    }
    pump(tail, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

FixtureReply encodedGzip(const QByteArray& gz) {
    FixtureReply reply = FixtureReply::json(gz);
    reply.header("Content-Encoding", "gzip");
    return reply;
}

// A list of `records` minimal movies, {"stream_id":n}, generated in blocks of 1,000.
QByteArray gzipMovies(qint64 records) {
    return gzipGenerated(
        "[",
        [records](qint64 i) {
            if (i * 1000 >= records)
                return QByteArray();
            QByteArray block;
            for (qint64 n = i * 1000 + 1; n <= std::min(records, (i + 1) * 1000); ++n)
                block +=
                    (n > 1 ? ",{\"stream_id\":" : "{\"stream_id\":") + QByteArray::number(n) + "}";
            return block;
        },
        "]");
}

// One channel whose name is `bytes` long.
QByteArray gzipLongName(qint64 bytes) {
    const QByteArray block(1024 * 1024, 'a');
    return gzipGenerated(R"([{"stream_id":1,"name":")",
                         [&](qint64 i) { return i < bytes / block.size() ? block : QByteArray(); },
                         R"("}])");
}

template <class T> T query(CatalogDatabase& db, std::function<T(SQLite::Database&)> fn) {
    auto f = db.run(std::move(fn));
    f.waitForFinished();
    return f.result();
}

QByteArray catalogDump(CatalogDatabase& db) {
    return query<QByteArray>(db, [](SQLite::Database& d) {
        QByteArray out;
        for (const char* sql :
             {"SELECT content_type, id, name, sort_order FROM categories ORDER BY content_type, "
              "sort_order",
              "SELECT content_type, id, name, icon, direct_source, sort_order FROM streams ORDER "
              "BY content_type, sort_order"}) {
            SQLite::Statement st(d, sql);
            while (st.executeStep()) {
                for (int c = 0; c < st.getColumnCount(); ++c)
                    out += QByteArray(st.getColumn(c).getText()) + '\t';
                out += '\n';
            }
        }
        return out;
    });
}

// An Xtream Codes server whose answers per action can be swapped between requests.
struct XtreamAnswers {
    std::shared_ptr<QHash<QString, FixtureReply>> replies =
        std::make_shared<QHash<QString, FixtureReply>>();
    void serveOn(FixtureServer& server) const {
        server.on("/player_api.php", [replies = replies](const test::RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action.isEmpty())
                return FixtureReply::json(R"({"user_info":{"auth":1},"server_info":{}})");
            return replies->value(action, FixtureReply::json("[]"));
        });
    }
    void set(const QString& action, const FixtureReply& reply) const {
        replies->insert(action, reply);
    }
};

QString failureText(QCoro::Task<void>&& task) {
    try {
        waitForTask(std::move(task));
    } catch (...) {
        return describeError(std::current_exception());
    }
    return {};
}

} // namespace

class ImportByteBoundsTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    // A download of a few hundred KB: a 128 MiB channel name, then 3,000,000 movies (past
    // the entries of one list). The name is cut as it arrives, the movies are refused at the
    // cap, and neither is ever held whole.
    void smallBodyOfHugeContent() {
        FixtureServer server;
        XtreamAnswers answers;
        answers.serveOn(server);
        answers.set("get_live_streams", encodedGzip(gzipLongName(128 * kMiB)));
        answers.set("get_vod_streams", encodedGzip(gzipMovies(3'000'000)));
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(XtreamConfig{server.baseUrl(), "u", "p"}, kProfile));
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        QCOMPARE(failureText(service.syncCatalog()), catalogTooLargeText());
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB";
        QVERIFY2(growth < 256 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
    }

    // A 400 MiB name is kept to its cap, and memory never holds it.
    void hugeNameIsNeverHeld() {
        FixtureServer server;
        XtreamAnswers answers;
        answers.serveOn(server);
        answers.set("get_live_streams", encodedGzip(gzipLongName(400 * kMiB)));
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(XtreamConfig{server.baseUrl(), "u", "p"}, kProfile));
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        waitForTask(service.syncCatalog());
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB";
        QVERIFY2(growth < 96 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
        const qint64 length = query<qint64>(service.database(), [](SQLite::Database& d) {
            return d.execAndGet("SELECT LENGTH(name) FROM streams").getInt64();
        });
        QCOMPARE(length, qint64(kMaxXtreamTextChars));
    }

    void wholeImportPastItsBytes_data() {
        QTest::addColumn<bool>("xtream");
        QTest::newRow("playlist") << false;
        QTest::newRow("xtream lists") << true;
    }
    // Entries each well within their bound, together past the bytes of a whole import (here
    // made small): refused, the previous catalog as it was.
    void wholeImportPastItsBytes() {
        QFETCH(bool, xtream);
        FixtureServer server;
        auto playlist = std::make_shared<QByteArray>("#EXTM3U\n#EXTINF:-1,Uno\nhttp://h/1.ts\n");
        server.on("/list.m3u", [playlist](const test::RecordedRequest&) {
            return FixtureReply::text(*playlist);
        });
        XtreamAnswers answers;
        answers.serveOn(server);
        answers.set("get_live_streams", FixtureReply::json(R"([{"stream_id":1,"name":"Uno"}])"));
        test::TempDir dir;
        CatalogService service(dir.path());
        if (xtream)
            waitForTask(
                service.activateProvider(XtreamConfig{server.baseUrl(), "u", "p"}, kProfile));
        else
            waitForTask(service.activateProvider(
                M3uConfig{"L", server.url("/list.m3u").toString(), std::nullopt}, kProfile));
        waitForTask(service.syncCatalog());
        const QByteArray before = catalogDump(service.database());

        CatalogLimits limits;
        limits.catalogTextBytes = 4 * kMiB;
        setCatalogLimits(limits);
        const auto restore = qScopeGuard([] { setCatalogLimits(CatalogLimits()); });
        const QByteArray name(1000, 'n');
        QByteArray m3u = "#EXTM3U\n";
        QByteArray list = "[";
        for (int i = 1; i <= 3000; ++i) {
            m3u += "#EXTINF:-1," + name + "\nhttp://h/" + QByteArray::number(i) + ".ts\n";
            list += (i > 1 ? ",{" : "{") + QByteArray("\"stream_id\":") + QByteArray::number(i) +
                    ",\"name\":\"" + name + "\"}";
        }
        *playlist = m3u;
        answers.set("get_vod_streams", FixtureReply::json(list + "]"));
        QCOMPARE(failureText(service.syncCatalog()), catalogTooLargeText());
        QCOMPARE(catalogDump(service.database()), before);
    }
};

QTEST_GUILESS_MAIN(ImportByteBoundsTest)
#include "tst_import_byte_bounds.moc"
