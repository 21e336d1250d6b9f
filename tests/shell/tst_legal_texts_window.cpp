// The legal texts: both documents' section structure, and the screen in a
// real window opened from the settings page and scrolled by keys (steps of
// 180 and 520 px, Home, End, held keys, never past either end), with the
// English-only notice when English is active.
#include "common/translation.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "shell/settings/legal_texts.h"
#include "shell/settings/settings_model.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;

namespace {

// Shown at full opacity: a page still fading in offers no controls to the D-pad.
} // namespace

class LegalTextsWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppRootState> state_;
    test::WindowFixture window_;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    void key(Qt::Key k) { window_.key(k); }
    // The back arrow's 3 px white frame shows, inside the window.
    bool backFrameShown() {
        QQuickItem* back = item(QStringLiteral("pageBackButton"));
        QQuickItem* border =
            back ? test::findVisibleItem(back, QStringLiteral("focusBorder")) : nullptr;
        if (!border)
            return false;
        QObject* line = border->property("border").value<QObject*>();
        const QRectF onScreen =
            border->mapRectToScene(QRectF(0, 0, border->width(), border->height()));
        return line && qFuzzyCompare(line->property("width").toReal(), 3.0) &&
               line->property("color").value<QColor>() == QColor(Qt::white) &&
               QRectF(0, 0, window_.get()->width(), window_.get()->height()).contains(onScreen);
    }
    void heldKey(Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), /*autorep=*/true);
        QCoreApplication::sendEvent(window_.get(), &press);
    }
    qreal offset() { return item(QStringLiteral("legalScroll"))->property("contentY").toReal(); }
    qreal maxOffset() {
        return item(QStringLiteral("legalScroll"))->property("maxOffset").toReal();
    }

  private slots:
    void initTestCase() {
        registerShellQml();
        setDeviceLanguageOverride(QStringLiteral("es"));
        appLanguageNotifier().setValue(AppLanguage::es);
    }
    void cleanupTestCase() {
        window_.reset();
        state_.reset();
        appLanguageNotifier().setValue(AppLanguage::system);
    }

    void documentStructure_data() {
        QTest::addColumn<int>("document");
        QTest::addColumn<int>("sections");
        QTest::addColumn<QString>("last");
        QTest::newRow("terms") << int(LegalDocument::terms) << 16
                               << QStringLiteral("16. Modelo de desistimiento");
        QTest::newRow("privacy") << int(LegalDocument::privacy) << 11
                                 << QStringLiteral("11. Cambios en esta política");
    }
    void documentStructure() {
        QFETCH(int, document);
        QFETCH(int, sections);
        QFETCH(QString, last);
        const auto& list = legalSections(LegalDocument(document));
        QCOMPARE(list.size(), sections);
        QCOMPARE(list.last().heading, last);
        for (int i = 0; i < list.size(); ++i) {
            QVERIFY(list[i].heading.startsWith(QString::number(i + 1) + QStringLiteral(". ")));
            QVERIFY2(!list[i].paragraphs.isEmpty() || !list[i].bullets.isEmpty(),
                     qPrintable(list[i].heading));
        }
        // Bullets where the structure has them.
        const int bulleted = document == int(LegalDocument::terms) ? 3 : 1;
        QVERIFY(!list[bulleted].bullets.isEmpty());
    }

    void scrollsByKeys() {
        state_ = std::make_unique<AppRootState>(AppRootServices{});
        state_->endLoading();
        QVERIFY2(window_.showAppRoot(state_.get(), QSize(1000, 700)), qPrintable(window_.error()));

        state_->navigator()->push(
            kSettingsPageSource,
            {{QStringLiteral("services"), QVariant::fromValue(state_->settingsServices())}});
        QTRY_COMPARE(focusName(), QStringLiteral("languageRow"));
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("languageRow"))));
        for (const char* row : {"supportRow", "feedbackRow", "privacyRow"}) {
            key(Qt::Key_Down);
            QTRY_COMPARE(focusName(), QString::fromLatin1(row));
        }
        key(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("legalScroll"));
        QCOMPARE(item(QStringLiteral("pageTitle"))->property("text").toString(),
                 QStringLiteral("Política de privacidad"));
        QVERIFY(!item(QStringLiteral("englishNotice")));
        QTRY_VERIFY(maxOffset() > 1500);
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("legalScroll"))));
        QVERIFY(window_.shot(QStringLiteral("legal_privacy.png")));

        const struct {
            Qt::Key key;
            qreal expected; // -1: the end
        } steps[] = {
            {Qt::Key_Down, 180},    {Qt::Key_PageDown, 700}, {Qt::Key_Up, 520},
            {Qt::Key_PageUp, 0},    {Qt::Key_Down, 180},     {Qt::Key_End, -1},
            {Qt::Key_PageDown, -1}, {Qt::Key_Down, -1},      {Qt::Key_Home, 0},
        };
        for (const auto& step : steps) {
            key(step.key);
            const qreal expected = step.expected < 0 ? maxOffset() : step.expected;
            QTRY_COMPARE(offset(), expected);
        }
        // Up from the end, after PageDown and Down there: they stayed at the end.
        key(Qt::Key_End);
        QTRY_COMPARE(offset(), maxOffset());
        key(Qt::Key_PageDown);
        key(Qt::Key_Up);
        QTRY_COMPARE(offset(), maxOffset() - 180);

        // A held key repeats the step.
        key(Qt::Key_Home);
        QTRY_COMPARE(offset(), 0.0);
        heldKey(Qt::Key_Down);
        heldKey(Qt::Key_Down);
        heldKey(Qt::Key_Down);
        QTRY_COMPARE(offset(), 540.0);
        // Up at the top stays at 0 and passes on: the back arrow takes the
        // focus, with its frame inside the window; Down goes back to the text.
        key(Qt::Key_Home);
        QTRY_COMPARE(offset(), 0.0);
        key(Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("pageBackButton"));
        QCOMPARE(offset(), 0.0);
        QTRY_VERIFY(backFrameShown());
        QVERIFY(window_.shot(QStringLiteral("legal_back_arrow.png")));
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("legalScroll"));
        QCOMPARE(offset(), 0.0);
        key(Qt::Key_Down);
        QTRY_COMPARE(offset(), 180.0);
        // From further down, Up scrolls first.
        key(Qt::Key_Up);
        QTRY_COMPARE(offset(), 0.0);
        QCOMPARE(focusName(), QStringLiteral("legalScroll"));
        // Select on the back arrow leaves for the settings page.
        key(Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("pageBackButton"));
        key(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("privacyRow"));
        QCOMPARE(state_->navigator()->depth(), 1);
        key(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("legalScroll"));

        // Keys that do not scroll pass on: back leaves for the settings page.
        key(Qt::Key_Escape);
        QTRY_COMPARE(focusName(), QStringLiteral("privacyRow"));
        QCOMPARE(state_->navigator()->depth(), 1);

        // English: the notice above Spanish sections.
        key(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("legalScroll"));
        appLanguageNotifier().setValue(AppLanguage::en);
        QTRY_VERIFY(item(QStringLiteral("englishNotice")));
        QCOMPARE(item(QStringLiteral("englishNotice"))->property("text").toString(),
                 QStringLiteral("These legal texts are available in Spanish only."));
        QTRY_COMPARE(item(QStringLiteral("pageTitle"))->property("text").toString(),
                     QStringLiteral("Privacy policy"));
        QCOMPARE(state_->navigator()->depth(), 2);
        bool spanishHeading = false;
        for (QQuickItem* child : item(QStringLiteral("legalSection"))->findChildren<QQuickItem*>())
            spanishHeading = spanishHeading || child->property("text").toString() ==
                                                   QStringLiteral("1. Responsable del tratamiento");
        QVERIFY(spanishHeading);
        appLanguageNotifier().setValue(AppLanguage::es);
        QTRY_VERIFY(!item(QStringLiteral("englishNotice")));
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    LegalTextsWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_legal_texts_window.moc"
