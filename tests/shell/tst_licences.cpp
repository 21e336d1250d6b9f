// The licences note and the FFmpeg row say the same, and both match the
// FFmpeg build that this system's packages install; every library that the
// shipped program and its application library link has its row.
#include "common/translation.h"
#include "shell/settings/licences_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <elf.h>

using namespace vindrel;
using namespace vindrel::shell;

namespace {

const QString kDebianSource = QStringLiteral("https://packages.debian.org/source/bookworm/ffmpeg");

const ShippedComponent* ffmpegRow() {
    for (const ShippedComponent& c : shippedComponents())
        if (c.name == u"FFmpeg")
            return &c;
    return nullptr;
}

// The DT_NEEDED entries of a 64-bit ELF file: the shared libraries it links.
QStringList neededLibraries(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(unreadable %1)").arg(path)};
    const QByteArray data = file.readAll();
    const auto at = [&data](quint64 offset, quint64 size) {
        return offset <= quint64(data.size()) && size <= quint64(data.size()) - offset;
    };
    Elf64_Ehdr header;
    if (!at(0, sizeof header) || memcmp(data.constData(), ELFMAG, SELFMAG) != 0 ||
        data[EI_CLASS] != ELFCLASS64)
        return {QStringLiteral("(not a 64-bit ELF file)")};
    memcpy(&header, data.constData(), sizeof header);
    const auto section = [&](int index) {
        Elf64_Shdr s{};
        const quint64 offset = header.e_shoff + quint64(index) * header.e_shentsize;
        if (at(offset, sizeof s))
            memcpy(&s, data.constData() + offset, sizeof s);
        return s;
    };
    QStringList needed;
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr strings = section(int(dynamic.sh_link));
        for (quint64 offset = 0; offset + sizeof(Elf64_Dyn) <= dynamic.sh_size;
             offset += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!at(dynamic.sh_offset + offset, sizeof entry))
                break;
            memcpy(&entry, data.constData() + dynamic.sh_offset + offset, sizeof entry);
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size &&
                at(strings.sh_offset, strings.sh_size))
                needed << QString::fromUtf8(data.constData() + strings.sh_offset +
                                            entry.d_un.d_val);
        }
    }
    return needed;
}

// The row that covers a linked library, by the start of its file name. The
// platform's own libraries need none: the C and C++ runtime, the OpenGL
// dispatch of the graphics driver (which a build without --as-needed records)
// and the sanitizers' runtime of the test-only sanitizer build.
QString rowOfLibrary(const QString& soname) {
    static const QList<std::pair<QString, QString>> owners = {
        {"libQt6", "Qt"},
        {"libqt6keychain", "QtKeychain"},
        {"libQCoro", "QCoro"},
        {"libsqlite3.", "SQLite"},
        {"libSQLiteCpp", "SQLiteC++"},
        {"libssl.", "OpenSSL"},
        {"libcrypto.", "OpenSSL"},
        {"libz.", "zlib"},
        {"libisal.", "ISA-L (Intelligent Storage Acceleration Library)"},
        {"libexpat.", "Expat"},
        {"libmimalloc", "mimalloc"},
        {"libmpv.", "mpv (libmpv)"},
        {"libavcodec.", "FFmpeg"},
        {"libavformat.", "FFmpeg"},
        {"libavutil.", "FFmpeg"},
        {"libswscale.", "FFmpeg"},
        {"libswresample.", "FFmpeg"},
        {"libavfilter.", "FFmpeg"},
        {"libqrencode.", "libqrencode"},
        {"libZXing.", "ZXing-C++"},
        {"libSDL2-2.0.", "SDL2"},
        {"libcpp-httplib.", "cpp-httplib"},
        {"libcurl.", "libcurl"},
    };
    static const QStringList runtime = {"libc.",     "libm.",       "libstdc++.", "libgcc_s.",
                                        "ld-linux",  "libpthread.", "libdl.",     "libasan.",
                                        "libubsan.", "libGLX.",     "libOpenGL.", "libGL."};
    for (const QString& prefix : runtime)
        if (soname.startsWith(prefix))
            return QStringLiteral("(runtime)");
    for (const auto& [prefix, row] : owners)
        if (soname.startsWith(prefix))
            return row;
    return QString();
}

// The static libraries that a linker's map says went into a binary: the
// archives of its "Archive member included" section, by path. An archive
// named by a relative path is one of the build's own. None when the map has
// no such section (not a map of GNU ld).
std::optional<QStringList> staticLibraries(const QString& mapPath) {
    QFile file(mapPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList archives;
    bool inSection = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith("Archive member included")) {
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        // The next section of the map (shared libraries, then the rest).
        if (line.startsWith("As-needed library included") ||
            line.startsWith("Discarded input sections") ||
            line.startsWith("Allocating common symbols") ||
            line.startsWith("Memory Configuration") || line.startsWith("Linker script"))
            break;
        // "archive(member)" at the start of a line; the file that needed it follows.
        static const QRegularExpression member(QStringLiteral("^(\\S+\\.a)\\([^)]*\\)"));
        const QRegularExpressionMatch match = member.match(QString::fromLocal8Bit(line));
        if (!match.hasMatch())
            continue;
        const QString archive = QDir::cleanPath(match.captured(1));
        if (QDir::isRelativePath(archive))
            continue;
        if (!archives.contains(archive))
            archives << archive;
    }
    if (!inSection)
        return std::nullopt;
    return archives;
}

// The row of a static library by its path. The compilers' own runtime (the
// C++ library, libgcc) is under the GCC Runtime Library Exception, which asks
// for no notice; so is glibc's small static part. MinGW-w64's archives (its
// C runtime and the Windows import libraries) have their row, winpthreads its own.
QString rowOfStaticLibrary(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name == u"libwinpthread.a" || name == u"libpthread.a")
        return path.contains(QLatin1String("mingw32")) ? QStringLiteral("winpthreads")
                                                       : QStringLiteral("(runtime)");
    static const QStringList runtime = {"libstdc++.a", "libsupc++.a",      "libgcc.a",
                                        "libgcc_eh.a", "libc_nonshared.a", "libssp_nonshared.a"};
    if (runtime.contains(name))
        return QStringLiteral("(runtime)");
    if (path.contains(QLatin1String("/x86_64-w64-mingw32/lib/")))
        return QStringLiteral("MinGW-w64 runtime");
    return rowOfLibrary(name);
}

// Why a linked library lacks its row, for the first that does; empty when
// each has one.
QString missingRow(const QStringList& libraries, QString (*rowOf)(const QString&)) {
    QStringList rows;
    for (const ShippedComponent& c : shippedComponents())
        rows << c.name;
    for (const QString& library : libraries) {
        const QString row = rowOf(library);
        if (row.isEmpty())
            return library + QStringLiteral(" has no owner here");
        if (row != u"(runtime)" && !rows.contains(row))
            return library + QStringLiteral(" needs the row ") + row;
    }
    return QString();
}

} // namespace

class LicencesTest : public QObject {
    Q_OBJECT
  private slots:
    void noteAndRowAgree_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("licence");
        QTest::newRow("es") << "es"
                            << "GPL 2.0 o posterior";
        QTest::newRow("en") << "en"
                            << "GPL 2.0 or later";
    }
    void noteAndRowAgree() {
        QFETCH(QString, language);
        QFETCH(QString, licence);
        appLanguageNotifier().setValue(language == u"en" ? AppLanguage::en : AppLanguage::es);
        const QString note = LicencesModel().legalNote();
        appLanguageNotifier().setValue(AppLanguage::system);
        QVERIFY2(note.contains(licence), qPrintable(note));
        QVERIFY2(!note.contains(QStringLiteral("LGPL")), qPrintable(note));
        QVERIFY(note.contains(QStringLiteral("Debian")));
        QVERIFY(note.endsWith(kDebianSource));

        const ShippedComponent* row = ffmpegRow();
        QVERIFY(row);
        QCOMPARE(row->licence, QStringLiteral("GPL-2.0-or-later"));
        QCOMPARE(row->licenceFile, QStringLiteral("GPL-2.0.txt"));
        QVERIFY(row->copyright.contains(kDebianSource));
        QVERIFY(licenceText(*row).contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
        QVERIFY(licenceText(*row).contains(QStringLiteral("Version 2")));
    }

    // Debian builds FFmpeg with --enable-gpl and without --enable-version3:
    // GPL 2.0 or later, as its copyright file says.
    void installedBuildIsGpl2OrLater() {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY2(!ffmpeg.isEmpty(), "the ffmpeg package is installed");
        QProcess process;
        process.start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-buildconf")});
        QVERIFY(process.waitForFinished(60000));
        const QString configuration =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(configuration.contains(QStringLiteral("--enable-gpl")), qPrintable(configuration));
        QVERIFY(!configuration.contains(QStringLiteral("--enable-version3")));
        QVERIFY(!configuration.contains(QStringLiteral("--enable-nonfree")));

        const QStringList docs = QDir(QStringLiteral("/usr/share/doc"))
                                     .entryList({QStringLiteral("libavcodec[0-9]*")}, QDir::Dirs);
        QVERIFY(!docs.isEmpty());
        QFile copyright(QStringLiteral("/usr/share/doc/") + docs.first() +
                        QStringLiteral("/copyright"));
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(copyright.readAll())
                    .simplified()
                    .contains(QStringLiteral("the resulting binaries are licensed under GPL v2+")));
    }

    // What the linker recorded, not what the build files say: a library
    // added to a target without its row fails here.
    void everyLinkedLibraryHasItsRow_data() {
        QTest::addColumn<QString>("binary");
        QTest::newRow("application library") << QString::fromUtf8(VINDREL_APP_LIBRARY_FILE);
        QTest::newRow("program") << QString::fromUtf8(VINDREL_PROGRAM_FILE);
    }
    void everyLinkedLibraryHasItsRow() {
        QFETCH(QString, binary);
        const QStringList needed = neededLibraries(binary);
        QVERIFY2(needed.contains(QStringLiteral("libc.so.6")), qPrintable(needed.join(u' ')));
        const QString missing = missingRow(needed, &rowOfLibrary);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // What went in statically, from the linkers' maps: the Windows program
    // carries MinGW-w64's runtime and winpthreads. The Windows build runs this
    // on its own map (VINDREL_WINDOWS_PROGRAM_MAP).
    void staticLibrariesHaveTheirRows_data() {
        QTest::addColumn<QString>("map");
        const QString windows = qEnvironmentVariable("VINDREL_WINDOWS_PROGRAM_MAP");
        if (!windows.isEmpty()) {
            QTest::newRow("Windows program") << windows;
            return;
        }
        QTest::newRow("application library") << QString::fromUtf8(VINDREL_APP_LIBRARY_MAP);
        QTest::newRow("program") << QString::fromUtf8(VINDREL_PROGRAM_MAP);
    }
    void staticLibrariesHaveTheirRows() {
        QFETCH(QString, map);
        const std::optional<QStringList> archives = staticLibraries(map);
        QVERIFY2(archives, qPrintable(map + QStringLiteral(" is no linker map")));
        const QString missing = missingRow(*archives, &rowOfStaticLibrary);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
};

QTEST_GUILESS_MAIN(LicencesTest)
#include "tst_licences.moc"
