// The settings page in a real window, driven by key presses: the language
// dialog switches every visible text to English in place, the page stays on
// the navigator, the choice is stored, and choosing the current language
// again writes nothing.
#include "common/translation.h"
#include "platform/secure_store.h"
#include "shell/kit/app_language.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "shell/settings/licences_model.h"
#include "shell/settings/settings_model.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;

namespace {

// isVisible() already includes the parents, but opacity() is the item's own value. A text inside a
// page faded to 0 would still report 1, so the walk goes up through the parents.
bool shown(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (!p->isVisible() || p->opacity() <= 0)
            return false;
    return true;
}

// Every text drawn in the window.
void visibleTexts(QQuickItem* from, QStringList& out) {
    if (!from->isVisible())
        return;
    // Matched by class name because the class behind a QML Text is not part of Qt's public API.
    if (from->inherits("QQuickText")) {
        const QString text = from->property("text").toString();
        if (!text.isEmpty() && shown(from))
            out << text;
    }
    // childItems() follows the visual tree, which is what is drawn. It can differ from the tree of
    // QObject children.
    for (QQuickItem* child : from->childItems())
        visibleTexts(child, out);
}

// Shown at full opacity: a page still fading in offers no controls to the D-pad.
} // namespace

// The tests share one state and one window and run in the order declared, so each must close its
// pages and leave the navigator at depth 0 for the next. The language is shared as well: a test
// that needs a certain one sets it.
class SettingsWindowTest : public QObject {
    Q_OBJECT
    platform::MemorySecureStore store_;
    // Stands after the store it points to and before the window that shows it, so members are
    // destroyed in the order window, state, store.
    std::unique_ptr<AppRootState> state_;
    test::WindowFixture window_;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    void key(Qt::Key k) { window_.key(k); }
    QStringList texts() {
        QStringList out;
        visibleTexts(window_->contentItem(), out);
        return out;
    }

  private slots:
    void initTestCase() {
        // The QML types must be registered before the window loads QML that uses them.
        registerShellQml();
        setDeviceLanguageOverride(QStringLiteral("es"));
        // With the setting on system, the device language set above decides, so the tests begin in
        // Spanish.
        appLanguageNotifier().setValue(AppLanguage::system);
        AppRootServices services;
        // Only the store is given, which is enough here because the state is never started.
        services.store = &store_;
        state_ = std::make_unique<AppRootState>(std::move(services));
        QVERIFY2(window_.showAppRoot(state_.get(), QSize(1000, 720)), qPrintable(window_.error()));
    }
    void cleanupTestCase() {
        // The window goes first, since its items use the state. The language setting belongs to
        // the whole process and is put back at the end.
        window_.reset();
        state_.reset();
        appLanguageNotifier().setValue(AppLanguage::system);
    }

    void languageSwitchesInPlace() {
        // start() is not called, so nothing else would end the loading screen.
        state_->endLoading();
        // As the home screen's settings button does.
        state_->navigator()->push(
            kSettingsPageSource,
            {{QStringLiteral("services"), QVariant::fromValue(state_->settingsServices())}});
        // Key presses go to the item with focus, so each step waits for the focus to arrive before
        // it sends the next key.
        QTRY_COMPARE(focusName(), QStringLiteral("languageRow"));
        QCOMPARE(item(QStringLiteral("languageRowSubtitle"))->property("text").toString(),
                 QStringLiteral("Automático (idioma del dispositivo)"));
        QTRY_VERIFY(texts().contains(QStringLiteral("Ayuda y opinión")));

        key(Qt::Key_Return);
        // The dialog opens on the current choice. From there it is two steps down to English, by
        // way of Spanish.
        QTRY_COMPARE(focusName(), QStringLiteral("languageOption_system"));
        QTRY_VERIFY(texts().contains(QStringLiteral("Español")));
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("languageOption_es"));
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("languageOption_en"));
        key(Qt::Key_Return);

        QTRY_VERIFY(isEnglishActive());
        QCOMPARE(store_.values.value(kLanguageKey), QStringLiteral("en"));
        QTRY_COMPARE(focusName(), QStringLiteral("languageRow"));
        // Still the same single page, not closed and pushed again.
        QCOMPARE(state_->navigator()->depth(), 1);
        QTRY_COMPARE(item(QStringLiteral("pageTitle"))->property("text").toString(),
                     QStringLiteral("Settings"));
        QCOMPARE(item(QStringLiteral("languageRowSubtitle"))->property("text").toString(),
                 QStringLiteral("English"));
        // No text that has an English form is left in Spanish.
        const auto& table = translationTable();
        // Waits until the new texts are on screen. The list taken next is a snapshot and would
        // otherwise still hold Spanish ones.
        QTRY_VERIFY(texts().contains(QStringLiteral("Help and feedback")));
        const QStringList shownTexts = texts();
        // The table has the Spanish text as its key. A text passes if it is no key, or if its
        // English form is the same word.
        for (const QString& text : shownTexts)
            QVERIFY2(!table.contains(text) || table.value(text) == text, qPrintable(text));

        // The current language again: nothing is written.
        store_.values.clear();
        key(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("languageOption_en"));
        QTRY_VERIFY(texts().contains(QStringLiteral("Automatic (device language)")));
        key(Qt::Key_Return);
        QTRY_VERIFY(!item(QStringLiteral("languageDialog")));
        QVERIFY(store_.values.isEmpty());

        // Back from the dialog gives no language; back from the page closes it.
        key(Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("languageDialog")));
        // Escape closes only the dialog and keeps English. A second Escape is needed to close the
        // page.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("languageDialog")));
        QVERIFY(isEnglishActive());
        key(Qt::Key_Escape);
        QTRY_COMPARE(state_->navigator()->depth(), 0);
    }

    void supportRowsOpenTheirKind() {
        // The test before this one leaves the app in English, while the titles below are Spanish.
        appLanguageNotifier().setValue(AppLanguage::es);
        state_->navigator()->push(
            kSettingsPageSource,
            {{QStringLiteral("services"), QVariant::fromValue(state_->settingsServices())}});
        QTRY_COMPARE(focusName(), QStringLiteral("languageRow"));
        // Waits for the page to finish fading in, so the screenshot shows it at full strength.
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("languageRow"))));
        QVERIFY(window_.shot(QStringLiteral("settings.png")));
        const struct {
            const char* row;
            // Counted from the row that has the focus at that time, not from the top. The focus
            // returns to supportRow after the first case, so feedbackRow is one step further.
            int downs;
            QString title;
            const char* firstFocus;
        } cases[] = {
            {"supportRow", 1, QStringLiteral("Contactar con soporte"), "supportMessageField"},
            {"feedbackRow", 1, QStringLiteral("Valorar Vindrel Player"), "star1"},
        };
        for (const auto& c : cases) {
            for (int i = 0; i < c.downs; ++i)
                key(Qt::Key_Down);
            QTRY_COMPARE(focusName(), QString::fromLatin1(c.row));
            key(Qt::Key_Return);
            QTRY_VERIFY(item(QStringLiteral("supportScreen")));
            QTRY_COMPARE(item(QStringLiteral("pageTitle"))->property("text").toString(), c.title);
            QTRY_COMPARE(focusName(), QString::fromLatin1(c.firstFocus));
            QCOMPARE(state_->navigator()->depth(), 2);
            key(Qt::Key_Escape);
            QTRY_COMPARE(focusName(), QString::fromLatin1(c.row));
            // Keys sent while the page is still fading back in would find no controls, so the next
            // case has to wait.
            QTRY_VERIFY(test::itemSettled(item(QString::fromLatin1(c.row))));
        }
        key(Qt::Key_Escape);
        QTRY_COMPARE(state_->navigator()->depth(), 0);
    }

    void licencesPageListsComponents() {
        // Every component's licence text is built in.
        for (const ShippedComponent& c : shippedComponents())
            QVERIFY2(licenceText(c).size() > c.copyright.size() + 150, qPrintable(c.name));

        state_->navigator()->push(
            kSettingsPageSource,
            {{QStringLiteral("services"), QVariant::fromValue(state_->settingsServices())}});
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("languageRow"))));
        // Five steps lead from languageRow to licencesRow. A new focusable row between them
        // changes this number.
        for (int i = 0; i < 5; ++i)
            key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("licencesRow"));
        key(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("licence_Qt"));
        QVERIFY(item(QStringLiteral("licencesNote"))
                    ->property("text")
                    .toString()
                    .contains(QStringLiteral("FFmpeg")));
        for (const char* name : {"licence_SQLite", "licence_OpenSSL", "licence_mimalloc"})
            QVERIFY2(item(QString::fromLatin1(name)), name);
        key(Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("licenceTextPage")));
        QTRY_COMPARE(item(QStringLiteral("pageTitle"))->property("text").toString(),
                     QStringLiteral("Qt"));
        // Settings, the list of licences and the text lie on top of each other.
        QCOMPARE(state_->navigator()->depth(), 3);
        // Up at the top of the text reaches the back arrow, which closes the page.
        QTRY_COMPARE(focusName(), QStringLiteral("licenceScroll"));
        key(Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("pageBackButton"));
        // Searched inside the button, so that the focus frame of another control cannot be found
        // instead.
        QQuickItem* border = test::findVisibleItem(item(QStringLiteral("pageBackButton")),
                                                   QStringLiteral("focusBorder"));
        QVERIFY(border);
        // border is a grouped property, an object with its own width, so it is read in two steps.
        // The wait gives the frame time to reach its focused width.
        QTRY_COMPARE(border->property("border").value<QObject*>()->property("width").toReal(), 3.0);
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("licenceScroll"));
        key(Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("pageBackButton"));
        // Return on the arrow closes just the text page, from depth 3 to 2, and the focus goes
        // back to the entry it was opened from.
        key(Qt::Key_Return);
        QTRY_COMPARE(state_->navigator()->depth(), 2);
        QTRY_COMPARE(focusName(), QStringLiteral("licence_Qt"));
        // Closes the remaining pages one at a time and checks that each Escape takes away exactly
        // one. If a page does not close, the failed check leaves the test, so the loop cannot run
        // forever.
        while (state_->navigator()->depth() > 0) {
            const int depth = state_->navigator()->depth();
            key(Qt::Key_Escape);
            QTRY_COMPARE(state_->navigator()->depth(), depth - 1);
        }
    }
};

// The application has to exist before the test object, because the window fixture is a member of
// it. The object is also destroyed first. The exit code comes from qExec and is 0 when all tests
// pass.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    SettingsWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_window.moc"
