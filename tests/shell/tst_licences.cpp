// The licences note and the FFmpeg row say the same, and both match the
// FFmpeg build that this system's packages install.
#include "common/translation.h"
#include "shell/licences_model.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(LicencesTest)
#include "tst_licences.moc"
