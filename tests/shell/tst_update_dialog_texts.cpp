// The update dialog's progress text in both languages.
#include "common/translation.h"
#include "shell/updates/app_update_dialog_state.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;

// Checks the text that downloadProgressText makes from an optional fraction, with the language set
// through the shared notifier for each row and put back to system by cleanup(). The macro lets the
// optional be a test column.
Q_DECLARE_METATYPE(std::optional<double>)

class UpdateDialogTextsTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { appLanguageNotifier().setValue(AppLanguage::system); }

    void progressText_data() {
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown length") << std::optional<double>() << false << "Descargando";
        QTest::newRow("0.42") << std::optional<double>(0.42) << false << "Descargando 42 %";
        // 42.5 goes up to 43; halves do not round to the even neighbour, 42.
        QTest::newRow("0.425 rounds up")
            << std::optional<double>(0.425) << false << "Descargando 43 %";
        QTest::newRow("0.005 rounds up")
            << std::optional<double>(0.005) << false << "Descargando 1 %";
        // 29/200 is stored just below 0.145; it is still an exact half.
        QTest::newRow("29 of 200 rounds up")
            << std::optional<double>(29.0 / 200.0) << false << "Descargando 15 %";
        // 57/200 is 0.285, so 28.5 becomes 29.
        QTest::newRow("57 of 200 rounds up")
            << std::optional<double>(57.0 / 200.0) << false << "Descargando 29 %";
        QTest::newRow("1 of 3") << std::optional<double>(1.0 / 3.0) << false << "Descargando 33 %";
        // 14.499 must stay 14, so any tolerance that lifts 29/200 to 15 has to be narrower than
        // 0.001 of a percentage point.
        QTest::newRow("just below a half")
            << std::optional<double>(0.14499) << false << "Descargando 14 %";
        // A known zero shows its percentage, unlike an empty optional, which gives the bare word.
        QTest::newRow("start") << std::optional<double>(0.0) << false << "Descargando 0 %";
        QTest::newRow("end") << std::optional<double>(1.0) << false << "Descargando 100 %";
        QTest::newRow("english") << std::optional<double>(0.425) << true << "Downloading 43 %";
        QTest::newRow("english, unknown") << std::optional<double>() << true << "Downloading";
    }
    void progressText() {
        QFETCH(std::optional<double>, progress);
        QFETCH(bool, english);
        QFETCH(QString, text);
        appLanguageNotifier().setValue(english ? AppLanguage::en : AppLanguage::es);
        QCOMPARE(downloadProgressText(progress), text);
    }
};

QTEST_GUILESS_MAIN(UpdateDialogTextsTest)
#include "tst_update_dialog_texts.moc"
