/*
 * Checks that saved providers survive the trip to the secure store's text and back, and that
 * damaged, duplicate and old-format data is handled without losing good records. A test builds its
 * own in-memory store, hands it to a provider store, blocks on the returned tasks through run, and
 * then often reads the raw map to see what was really written. The list, the active id and the old
 * single-provider record sit under separate keys of the same profile, so several tests check how a
 * change to one affects the others. Refusals are compared as Spanish text, so the language must be
 * set before the first test.
 */
#include "catalog/service/saved_provider_store.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {
// Fixes the stored form byte for byte: key order, no spaces, ñ and í written as raw UTF-8, slashes
// left alone, quotes escaped, and epgUrl left out when the config has none.
const char kExpectedJson[] =
    "[{\"id\":\"a1\",\"name\":\"Casa\",\"source\":{\"type\":\"xtream\",\"serverUrl\":\"http://"
    "tv.example:8080\",\"username\":\"ana\",\"password\":\"p+ss/\\\"1\\\"\"}},"
    "{\"id\":\"b2\",\"name\":\"Lista ñ\",\"source\":{\"type\":\"m3u\",\"name\":\"Lista "
    "ñ\",\"playlistUrl\":\"http://h/list.m3u\"}},"
    "{\"id\":\"c3\",\"name\":\"Guía\",\"source\":{\"type\":\"m3u\",\"name\":\"Guía\","
    "\"playlistUrl\":\"http://h/g.m3u\",\"epgUrl\":\"http://h/epg.xml\"}}]";
const QString kProfile = QStringLiteral("default");

// Blocks until the task ends, so each step of a test sees the finished result of the step before.
// A failure inside the task comes out here as an exception, which expectUserError relies on.
template <class T> T run(QCoro::Task<T>&& task) {
    return waitForTask(std::move(task));
}

// Turns a refusal into its message so it can be compared as text. A task that succeeds gives "<no
// failure>", which makes the comparison fail with a readable value; other exception types are not
// caught and fail the test.
QString expectUserError(QCoro::Task<SavedProvider>&& task) {
    try {
        run(std::move(task));
    } catch (const UserFacingError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}
} // namespace

class SavedProviderStoreTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    void jsonIsByteExact() {
        const QList<SavedProvider> list{
            {"a1", "Casa", XtreamConfig{"http://tv.example:8080", "ana", "p+ss/\"1\""}},
            {"b2", "Lista ñ", M3uConfig{"Lista ñ", "http://h/list.m3u", std::nullopt}},
            {"c3", "Guía", M3uConfig{"Guía", "http://h/g.m3u", QStringLiteral("http://h/epg.xml")}},
        };
        const QByteArray expected = kExpectedJson;
        QCOMPARE(savedProvidersToJson(list), expected);
        // And it reads back to the same records.
        platform::MemorySecureStore store;
        // The store holds text, so the UTF-8 bytes are decoded first; a wrong decoding would show
        // up in the names with ñ and í.
        store.values.insert(savedProvidersKey(kProfile),
                            QString::fromUtf8(savedProvidersToJson(list)));
        SavedProviderStore providers(store);
        QCOMPARE(run(providers.loadAll(kProfile)), list);
    }

    // Each row gives the stored text, the ids that must survive in order, and how many warnings
    // are due. Text that can't be read as a list counts as a single dropped item.
    void brokenEntriesAreSkipped_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("ids");
        // Each one left out says so in one line.
        QTest::addColumn<int>("droppedLines");
        // The faulty entry sits in the middle, to show that reading goes on after it: "a" and "c"
        // are kept and one line is logged.
        QTest::newRow("second lacks id")
            << "[{\"id\":\"a\",\"name\":\"A\",\"source\":{\"type\":\"m3u\",\"playlistUrl\":\"u1\"}}"
               ",{\"name\":\"B\",\"source\":{\"type\":\"m3u\"}},{\"id\":\"c\",\"name\":\"C\","
               "\"source\":{\"type\":\"m3u\",\"playlistUrl\":\"u3\"}}]"
            << QStringList{"a", "c"} << 1;
        QTest::newRow("number where text")
            << "[{\"id\":\"a\",\"name\":\"A\",\"source\":{\"type\":\"xtream\",\"serverUrl\":5}}]"
            << QStringList{} << 1;
        QTest::newRow("unknown type")
            << "[{\"id\":\"a\",\"name\":\"A\",\"source\":{\"type\":\"ftp\"}}]" << QStringList{}
            << 1;
        // Two bad entries give two warnings, while the unreadable texts below give one for the
        // whole value.
        QTest::newRow("two not objects") << "[5,\"x\"]" << QStringList{} << 2;
        QTest::newRow("not a list") << "{\"id\":\"a\"}" << QStringList{} << 1;
        QTest::newRow("not json") << "[{" << QStringList{} << 1;
    }
    void brokenEntriesAreSkipped() {
        QFETCH(QString, stored);
        QFETCH(QStringList, ids);
        QFETCH(int, droppedLines);
        // Together these two calls pin the exact number of warnings. Each ignoreMessage consumes
        // one matching line and fails the test if that line never comes; failOnWarning then fails
        // it on any line beyond those. With droppedLines 2, one or three warnings would both fail.
        for (int i = 0; i < droppedLines; ++i)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("saved provider")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("saved provider")));
        platform::MemorySecureStore store;
        store.values.insert(savedProvidersKey(kProfile), stored);
        SavedProviderStore providers(store);
        QStringList got;
        for (const auto& p : run(providers.loadAll(kProfile)))
            got << p.id;
        QCOMPARE(got, ids);
    }

    // A missing name gets the default one, a null playlist address reads as empty text instead of
    // failing, and a missing guide address stays unset.
    void m3uDefaults() {
        const auto config = providerConfigFromJson("{\"type\":\"m3u\",\"playlistUrl\":null}");
        const auto& m3u = std::get<M3uConfig>(config);
        QCOMPARE(m3u.name, QStringLiteral("Playlist M3U"));
        QCOMPARE(m3u.playlistUrl, QString());
        QVERIFY(!m3u.epgUrl);
    }

    void addRefusesDuplicates() {
        platform::MemorySecureStore store;
        SavedProviderStore providers(store);
        const auto first =
            run(providers.add(kProfile, "  Casa  ", XtreamConfig{"http://h:80", "ana", "x"}));
        // The name was given with spaces around it and is stored trimmed.
        QCOMPARE(first.name, QStringLiteral("Casa"));
        QCOMPARE(first.id.size(), 24);
        // The address differs only by spaces, and the name and password differ too, yet this is
        // refused: a duplicate is judged by trimmed server address and user, not by password or
        // name.
        QCOMPARE(expectUserError(providers.add(kProfile, "Otra",
                                               XtreamConfig{" http://h:80 ", "ana", "other"})),
                 QStringLiteral("Este proveedor ya está guardado."));
        // Here the provider itself is new, but the caller asks for an id that is already taken, so
        // the refusal carries a different message.
        QCOMPARE(expectUserError(
                     providers.add(kProfile, "Otra", M3uConfig{"L", "http://l", {}}, first.id)),
                 QStringLiteral("El identificador del proveedor ya existe."));
        // A different user on the same server is another provider; the active id is untouched.
        run(providers.add(kProfile, "Dos", XtreamConfig{"http://h:80", "bea", "x"}));
        // Only "Casa" and "Dos" are there, so neither refused call left an entry behind.
        QCOMPARE(run(providers.loadAll(kProfile)).size(), 2);
        QVERIFY(!store.values.contains(activeProviderKey(kProfile)));
    }

    void activeAndRemoval() {
        platform::MemorySecureStore store;
        SavedProviderStore providers(store);
        const auto a = run(providers.add(kProfile, "A", M3uConfig{"A", "http://a", {}}));
        const auto b = run(providers.add(kProfile, "B", M3uConfig{"B", "http://b", {}}));
        // No active id yet: the first entry becomes active and is stored.
        QCOMPARE(run(providers.loadActive(kProfile))->id, a.id);
        QCOMPARE(store.values.value(activeProviderKey(kProfile)), a.id);
        // Removing the active provider passes the role to the remaining one; otherwise the stored
        // id would point to an entry that no longer exists.
        run(providers.remove(kProfile, a.id));
        QCOMPARE(store.values.value(activeProviderKey(kProfile)), b.id);
        // An unknown id is accepted without an exception.
        run(providers.remove(kProfile, QStringLiteral("unknown")));
        // Removing the last entry deletes both keys instead of leaving an empty list and a stale
        // active id.
        run(providers.remove(kProfile, b.id));
        QVERIFY(!store.values.contains(savedProvidersKey(kProfile)));
        QVERIFY(!store.values.contains(activeProviderKey(kProfile)));
        QVERIFY(!run(providers.loadActive(kProfile)));
    }

    // Reading the list is what triggers the move from the old single record: it becomes a
    // one-entry list with a default name, is made active, and its old key is deleted.
    void legacyMigration() {
        platform::MemorySecureStore store;
        store.values.insert(legacySingleProviderKey(kProfile),
                            "{\"type\":\"xtream\",\"serverUrl\":\"http://"
                            "old\",\"username\":\"u\",\"password\":\"p\"}");
        SavedProviderStore providers(store);
        const auto list = run(providers.loadAll(kProfile));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().name, QStringLiteral("Mi proveedor Xtream"));
        QCOMPARE(store.values.value(activeProviderKey(kProfile)), list.first().id);
        QVERIFY(!store.values.contains(legacySingleProviderKey(kProfile)));
        // The second read must match the first, id included, which shows that the new record was
        // stored and not built again on each load.
        QCOMPARE(run(providers.loadAll(kProfile)), list);
    }

    void legacyKeptWhenTheStoreFails() {
        platform::MemorySecureStore store;
        const QString legacy =
            "{\"type\":\"m3u\",\"name\":\"Vieja\",\"playlistUrl\":\"http://old\"}";
        store.values.insert(legacySingleProviderKey(kProfile), legacy);
        // With writes failing, the load must throw and the old record must stay as it was.
        // Deleting it before the new list is stored would lose the user's only copy.
        store.failWrites = true;
        SavedProviderStore providers(store);
        QVERIFY_THROWS_EXCEPTION(std::exception, run(providers.loadAll(kProfile)));
        QCOMPARE(store.values.value(legacySingleProviderKey(kProfile)), legacy);
    }

    void brokenLegacyIsDropped() {
        platform::MemorySecureStore store;
        // A record that can't be parsed has nothing to move, so the load gives an empty list and
        // removes the key instead of failing on it.
        store.values.insert(legacySingleProviderKey(kProfile), "{broken");
        SavedProviderStore providers(store);
        QVERIFY(run(providers.loadAll(kProfile)).isEmpty());
        QVERIFY(!store.values.contains(legacySingleProviderKey(kProfile)));
    }
};

QTEST_GUILESS_MAIN(SavedProviderStoreTest)
#include "tst_saved_provider_store.moc"
