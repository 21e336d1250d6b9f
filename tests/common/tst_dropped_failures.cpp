// No failure is dropped without a line: the sources hold no catch block that
// is empty or holds only a comment.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

class DroppedFailuresTest : public QObject {
    Q_OBJECT
  private slots:
    void noSilentCatchBlocks() {
        const QString sources = QFINDTESTDATA("../../src/common/dropped_failure.h");
        QVERIFY2(!sources.isEmpty(), "the sources are found");
        const QString root = QFileInfo(sources).dir().absoluteFilePath(QStringLiteral(".."));
        static const QRegularExpression silent(
            QStringLiteral(R"(catch\s*\([^)]*\)\s*\{(?:\s|//[^\n]*\n|/\*.*?\*/)*\})"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList found;
        int files = 0;
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = silent.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                found << QStringLiteral("%1:%2").arg(
                    QDir(root).relativeFilePath(file.fileName()),
                    QString::number(text.left(match.capturedStart()).count(u'\n') + 1));
            }
        }
        QVERIFY(files > 100);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(DroppedFailuresTest)
#include "tst_dropped_failures.moc"
