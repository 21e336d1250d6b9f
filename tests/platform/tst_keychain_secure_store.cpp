/*
 * Writes, reads and removes one value through the session's real secret service, and skips all its
 * tests when the environment offers none.
 */
#include "common/wait_for.h"
#include "platform/keychain_secure_store.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::platform;

class KeychainSecureStoreTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        const QByteArray reason = qgetenv("VINDREL_KEYRING_UNAVAILABLE");
        // A skip in initTestCase skips the remaining test functions too, so a machine without the
        // service reports no failure.
        if (!reason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no Secret Service: ") + QString::fromUtf8(reason)));
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no Secret Service: run through tst_keychain_secure_store.sh");
    }

    void roundTripThroughTheRealService() {
        KeychainSecureStore store(QStringLiteral("Vindrel Player test"));
        const QString key = QStringLiteral("saved_content_sources_v1.default");
        // The key has to be absent at the start; an entry left by an interrupted run fails here.
        QCOMPARE(waitForTask(store.read(key)), std::nullopt);
        // The ñ shows whether text beyond ASCII survives the round trip.
        const QString value = QStringLiteral("[{\"id\":\"a\",\"name\":\"Casa ñ\"}]");
        waitForTask(store.write(key, value));
        QCOMPARE(waitForTask(store.read(key)), std::optional<QString>(value));
        // A second store object reads what the first wrote: it lives in the service.
        KeychainSecureStore again(QStringLiteral("Vindrel Player test"));
        QCOMPARE(waitForTask(again.read(key)), std::optional<QString>(value));
        waitForTask(store.remove(key));
        waitForTask(store.remove(key)); // removing a missing key is fine
        QCOMPARE(waitForTask(store.read(key)), std::nullopt);
    }
};

// Needs an event loop but no window, hence the macro without a GUI.
QTEST_GUILESS_MAIN(KeychainSecureStoreTest)
#include "tst_keychain_secure_store.moc"
