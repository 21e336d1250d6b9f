// Bodies whose chunked framing is broken, against the catalog tool: each import fails as a
// download that broke, however much of the body came before the break, and the catalog
// file stays byte for byte as the last good import left it.
#include "support/raw_provider.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace vindrel;
using vindrel::test::Framing;
using vindrel::test::RawProvider;

namespace {

// An exitCode of -1 marks a tool that crashed. It differs from the 0 and the 1 the tests compare
// with, so a crash can't pass for either a good import or a reported failure.
struct Run {
    int exitCode = -1;
    QString err;
};

Run runTool(const QStringList& args) {
    QProcess process;
    // The tool is found from the test binary's own directory, so the working directory the test is
    // started from doesn't matter.
    process.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vindrel-catalog"), args);
    if (!process.waitForFinished(120000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// Trimming comes first, because a closing newline would otherwise make the last piece empty:
// "a\nb\n" gives "b". Empty output gives an empty string, since split still returns one piece for
// last() to take.
QString failureLine(const Run& run) {
    return run.err.trimmed().split(u'\n').last();
}

// A file that can't be opened gives an empty array, which no SHA-256 digest equals, so a catalog
// that vanished after the good import shows up as a difference.
QByteArray checksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Ids run from c0 upwards, so the first entry carries the channel id that guide() writes its
// programmes for.
QByteArray playlist(int entries) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i)
        out += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"G\",Canal " +
               QByteArray::number(i) + "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
    return out;
}

// Programmes of channel c0, one a minute from an hour ago.
QByteArray guide(int programmes) {
    // Minute 0 is an hour ago and minute 60 is now, so 300 programmes reach from one hour back to
    // four hours ahead. The times are in UTC to agree with the fixed +0000 offset.
    const auto at = [](int minutes) {
        return QDateTime::currentDateTimeUtc()
                   .addSecs(60 * (minutes - 60))
                   .toString(QStringLiteral("yyyyMMddHHmmss"))
                   .toUtf8() +
               " +0000";
    };
    QByteArray xml = "<?xml version=\"1.0\"?>\n<tv>\n";
    for (int i = 0; i < programmes; ++i)
        xml += "<programme channel=\"c0\" start=\"" + at(i) + "\" stop=\"" + at(i + 1) +
               "\"><title>P" + QByteArray::number(i) + "</title></programme>\n";
    return xml + "</tv>\n";
}

enum class Import { m3u, xmltv, xtream };

} // namespace

// QTest carries column values in QVariant, so both types must be declared to the meta-type system,
// at global scope, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(vindrel::test::Framing)
Q_DECLARE_METATYPE(Import)

class CatalogToolFramingTest : public QObject {
    Q_OBJECT
  private slots:
    void brokenFramingLeavesTheFile_data() {
        QTest::addColumn<Import>("import");
        QTest::addColumn<Framing>("framing");
        const std::pair<const char*, Import> imports[] = {
            {"import-m3u", Import::m3u},
            {"import-xmltv", Import::xmltv},
            {"import-xtream", Import::xtream},
        };
        // One row for each pair of import and broken framing, named after both so that a failure
        // tells which pair it was.
        for (const auto& [importName, import] : imports)
            for (const auto& [framingName, framing] : vindrel::test::kBrokenFramings)
                QTest::addRow("%s, %s", importName, framingName) << import << framing;
    }
    void brokenFramingLeavesTheFile() {
        QFETCH(Import, import);
        QFETCH(Framing, framing);
        RawProvider provider;
        provider.set(playlist(300), guide(300), test::xtreamStreams(300));
        test::TempDir dir;
        const QString db = dir.file("c.db");
        const QStringList args =
            import == Import::xtream
                ? QStringList{"import-xtream", provider.baseUrl(), "u", "p", "--db", db}
            : import == Import::xmltv
                ? QStringList{"import-xmltv", provider.url("/guide.xml"), "--db", db}
                : QStringList{"import-m3u", provider.url("/list.m3u"), "--db", db};
        // The guide goes into a file that already holds the playlist, whose channel c0 its
        // programmes refer to.
        if (import == Import::xmltv) {
            const Run first = runTool({"import-m3u", provider.url("/list.m3u"), "--db", db});
            QCOMPARE(first.exitCode, 0);
        }
        // The same arguments must succeed once before the break. That rules out a wrong command
        // line as the reason for the later failure and gives the file a state to keep.
        const Run good = runTool(args);
        QVERIFY2(good.exitCode == 0, qPrintable(good.err));
        const QByteArray before = checksum(db);

        // The break is set only after the good import. The Xtream list is picked out by its query,
        // because the action is named there and not in the path.
        provider.breakOn(import == Import::m3u     ? "/list.m3u"
                         : import == Import::xmltv ? "/guide.xml"
                                                   : "action=get_live_streams",
                         framing);
        const Run run = runTool(args);
        // Exactly 1, not just any failure: a crash would give -1 and fail here.
        QCOMPARE(run.exitCode, 1);
        const QString text =
            import == Import::m3u
                ? QStringLiteral(
                      "No se pudo conectar con la lista M3U. Revisa la dirección y tu conexión.")
            : import == Import::xmltv
                ? QStringLiteral("La guía no está disponible ahora mismo.")
                : QStringLiteral(
                      "No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión.");
        QCOMPARE(failureLine(run), text);
        QCOMPARE(checksum(db), before);
    }
};

// The guiless main creates the QCoreApplication that applicationDirPath() in runTool needs.
QTEST_GUILESS_MAIN(CatalogToolFramingTest)
#include "tst_catalog_tool_framing.moc"
