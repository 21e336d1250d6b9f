/*
 * Checks how the app's chosen language is restored, stored and applied. The tests share one piece
 * of state, the notifier behind appLanguageNotifier(), which is set back to `system` around each
 * of them. Restoring and setting are coroutine tasks over an in-memory store, run to their end by
 * waitForTask(), while the last test sets the notifier directly and watches C++ and QML follow.
 * The device language is fixed to Spanish beforehand, so `system` has a known result.
 */
#include "common/wait_for.h"
#include "shell/kit/app_language.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDate>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace vindrel;
using namespace vindrel::shell;

// Lets the addColumn<AppLanguage> and QFETCH tables below carry the enum; the macro has to stand
// outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(vindrel::AppLanguage)

namespace {

// Answers writes only after a turn of the event loop, as a real keychain does.
class SlowStore : public platform::MemorySecureStore {
  public:
    // Both strings are taken by value, so the coroutine frame owns them across the sleep.
    QCoro::Task<void> write(QString key, QString value) override {
        // Suspends before the base class stores anything, which leaves the caller a moment where
        // the language has changed but `values` has not.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await MemorySecureStore::write(key, value);
    }
};

AppLanguage current() {
    return appLanguageNotifier().value();
}

} // namespace

class AppLanguageTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { setDeviceLanguageOverride(QStringLiteral("es_ES")); }
    // The notifier outlives each test, so without this a language set by one test would be the
    // starting value of the next.
    void init() { appLanguageNotifier().setValue(AppLanguage::system); }
    void cleanup() { init(); }

    void restore_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("value");
        QTest::addColumn<AppLanguage>("expected");
        QTest::newRow("en") << true << "en" << AppLanguage::en;
        QTest::newRow("es") << true << "es" << AppLanguage::es;
        QTest::newRow("system") << true << "system" << AppLanguage::system;
        // Names are matched exactly: a different case or a leading blank counts as unknown, just
        // like `fr`, and gives `system`.
        QTest::newRow("unknown fr") << true << "fr" << AppLanguage::system;
        QTest::newRow("empty") << true << "" << AppLanguage::system;
        QTest::newRow("other case ES") << true << "ES" << AppLanguage::system;
        QTest::newRow("padded") << true << " en" << AppLanguage::system;
        QTest::newRow("nothing stored") << false << "" << AppLanguage::system;
    }
    void restore() {
        QFETCH(bool, stored);
        QFETCH(QString, value);
        QFETCH(AppLanguage, expected);
        platform::MemorySecureStore store;
        if (stored)
            store.values.insert(kLanguageKey, value);
        // Start from another value so that every outcome is visible.
        appLanguageNotifier().setValue(expected == AppLanguage::en ? AppLanguage::es
                                                                   : AppLanguage::en);
        waitForTask(restoreAppLanguage(store));
        QCOMPARE(current(), expected);
    }

    void failingStoreGivesSystem() {
        platform::MemorySecureStore store;
        store.values.insert(kLanguageKey, QStringLiteral("es"));
        // Stored `es`, current `en` and expected `system` all differ, so the result shows whether
        // the stored value leaked through or the old one was left standing.
        store.failReads = true;
        appLanguageNotifier().setValue(AppLanguage::en);
        waitForTask(restoreAppLanguage(store));
        QCOMPARE(current(), AppLanguage::system);
    }

    void setTakesEffectBeforeTheStoreAnswers() {
        SlowStore store;
        QSignalSpy changed(&appLanguageNotifier(), &AppLanguageNotifier::changed);
        // The task runs at once up to the store's sleep. No event loop turns before waitForTask(),
        // so the next three checks see the state in between.
        auto task = setAppLanguage(store, AppLanguage::en);
        QCOMPARE(current(), AppLanguage::en);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!store.values.contains(kLanguageKey));
        waitForTask(std::move(task));
        QCOMPARE(store.values.value(kLanguageKey), QStringLiteral("en"));
        // Still one signal: the end of the write does not announce the language a second time.
        QCOMPARE(changed.count(), 1);
    }

    void failedWriteKeepsTheChoiceForThisRun() {
        platform::MemorySecureStore store;
        store.failWrites = true;
        waitForTask(setAppLanguage(store, AppLanguage::es));
        QCOMPARE(current(), AppLanguage::es);
        // The choice lives in the notifier alone; restoring from this store would give `system`,
        // as in the `nothing stored` row.
        QVERIFY(store.values.isEmpty());
    }

    void choiceSurvivesRestart_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("en") << AppLanguage::en << "en";
        QTest::newRow("es") << AppLanguage::es << "es";
        QTest::newRow("back to system") << AppLanguage::system << "system";
    }
    void choiceSurvivesRestart() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, storedName);
        platform::MemorySecureStore store;
        // Starting from a stored `en` makes the `back to system` row prove that `system` is
        // written over the old name.
        store.values.insert(kLanguageKey, QStringLiteral("en"));
        waitForTask(setAppLanguage(store, language));
        QCOMPARE(store.values.value(kLanguageKey), storedName);

        // A new process starts at `system` and reads the same store.
        appLanguageNotifier().setValue(AppLanguage::system);
        waitForTask(restoreAppLanguage(store));
        QCOMPARE(current(), language);
    }

    // Numbers and dates, in C++ and in QML, follow the chosen language, and
    // follow each later change.
    void numbersAndDatesFollowTheLanguage() {
        // Declared first, so the engine is destroyed after the component and the object made from
        // it.
        QQmlEngine engine;
        followAppLanguage(engine);
        QQmlComponent component(&engine);
        // QML's monthName() counts months from 0, so 2 is March, the same month as QDate(2024, 3,
        // 5) in the C++ check.
        component.setData(
            "import QtQml\nQtObject {\n"
            "  function number() { return Number(12345.5).toLocaleString(Qt.locale(), "
            "'f', 1) }\n"
            "  function month() { return Qt.locale().monthName(2) }\n"
            "  readonly property string ui: Qt.uiLanguage\n"
            "}",
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        const auto call = [&](const char* name) {
            QVariant value;
            // QML functions without declared types return a QVariant, so the return argument must
            // be one too.
            QMetaObject::invokeMethod(object.get(), name, Q_RETURN_ARG(QVariant, value));
            return value.toString();
        };
        const struct {
            AppLanguage language;
            const char* ui;
            const char* number;
            const char* month;
        } cases[] = {
            {AppLanguage::en, "en", "12,345.5", "March"},
            {AppLanguage::es, "es", "12.345,5", "marzo"},
            {AppLanguage::en, "en", "12,345.5", "March"},
            // The device speaks Spanish here.
            {AppLanguage::system, "es", "12.345,5", "marzo"},
        };
        for (const auto& c : cases) {
            appLanguageNotifier().setValue(c.language);
            QCOMPARE(engine.uiLanguage(), QString::fromLatin1(c.ui));
            // The object is created once, before the loop, so `ui` can only change by its binding
            // being evaluated again.
            QCOMPARE(object->property("ui").toString(), QString::fromLatin1(c.ui));
            // A default-constructed QLocale takes the application's default locale, so this fails
            // if a change reaches only the QML engine.
            QCOMPARE(QLocale().toString(12345.5, 'f', 1), QString::fromLatin1(c.number));
            QCOMPARE(call("number"), QString::fromLatin1(c.number));
            QCOMPARE(call("month"), QString::fromLatin1(c.month));
            QCOMPARE(QLocale().toString(QDate(2024, 3, 5), QStringLiteral("MMMM")),
                     QString::fromLatin1(c.month));
        }
    }
};

// A QCoreApplication is enough: the test needs an event loop and a QML engine, but no window.
QTEST_GUILESS_MAIN(AppLanguageTest)
#include "tst_app_language.moc"
