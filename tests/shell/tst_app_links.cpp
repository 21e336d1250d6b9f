// Application links: the link forms, the channel calls in both directions,
// and the root state turning a pairing link into the send page once the home
// screen shows.
#include "common/build_settings.h"
#include "platform/method_channel.h"
#include "platform/secure_store.h"
#include "shell/root/app_root_state.h"
#include "shell/session/app_catalog_session.h"
#include "shell/session/app_links.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "transfer/pairing_offer.h"
#include "transfer/qml_registration.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vindrel;
using namespace vindrel::shell;
using platform::CodecValue;
using platform::MethodReply;

namespace {

const QString kPage = QString(kAccountPortalBaseUrl) + QStringLiteral("/emparejar");

// A link that handleLink() accepts: an endpoint in a private address range, a session id of 32
// characters and a key of 32 bytes.
QString validLink() {
    return transfer::pairingLink(QUrl(QStringLiteral("http://10.0.0.5:5000/source-transfer")),
                                 QString(32, u's'), QByteArray(32, 'k'));
}

// Answers every message with a fixed raw reply (none: no handler).
class FixedMessenger : public platform::BinaryMessenger {
  public:
    // Three cases matter: no value means no handler, an empty array means not implemented, and
    // other bytes are an encoded reply.
    std::optional<QByteArray> answer;
    QStringList calls;
    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) override {
        // Decoding the message here means that the recorded call, such as `vindrel/app_links
        // takeInitialLink`, also checks how the caller encoded it.
        calls << channel + u' ' + platform::decodeMethodCall(message).method;
        // Replies from a later turn of the event loop, after send() has returned. The lambda holds
        // copies of the callback and the answer, so it does not touch the messenger.
        QTimer::singleShot(0, [onReply, a = answer] { onReply(a); });
    }
};

} // namespace

class AppLinksTest : public QObject {
    Q_OBJECT

    test::TempDir dir_;
    // Shared by every state made in this class; init() clears only the frames, so anything a test
    // saved here would be there for the next one.
    std::shared_ptr<platform::MemorySecureStore> store_ =
        std::make_shared<platform::MemorySecureStore>();
    // Callbacks that the state wants run after the next frame. They wait here until a test calls
    // runFrames(), so the test decides when a frame has passed.
    QList<std::function<void()>> frames_;

    std::unique_ptr<AppRootState>
    makeState(std::optional<QString> profileId = QStringLiteral("p")) {
        AppRootServices services;
        auto store = store_;
        const QString folder = dir_.path();
        // Captures the store and the folder by value, since the factory is kept in the services
        // and can run after makeState() has returned.
        services.catalogFactory = [store, folder] {
            return std::make_unique<AppCatalogSession>(store, folder);
        };
        services.profileId = std::move(profileId);
        services.transfer = transfer::transferPages();
        // Captures `this`, so a state must not outlive the test object; each one is local to its
        // test.
        services.afterNextFrame = [this](std::function<void()> fn) { frames_ << std::move(fn); };
        return std::make_unique<AppRootState>(std::move(services));
    }
    void runFrames() {
        // Empties the list before running anything: a callback that asks for another frame then
        // appends to the new list and waits for the next runFrames(), without changing the list
        // being walked.
        const auto frames = std::exchange(frames_, {});
        for (const auto& fn : frames)
            fn();
    }

  private slots:
    void init() { frames_.clear(); }

    void linkForms_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("normalised");
        // The slash after the pairing page becomes `#`, and the hash form passes unchanged, so
        // normalising a link twice does no harm.
        QTest::newRow("slash form")
            << kPage + QStringLiteral("/eyJ2Ijox") << kPage + QStringLiteral("#eyJ2Ijox");
        QTest::newRow("hash form")
            << kPage + QStringLiteral("#eyJ2Ijox") << kPage + QStringLiteral("#eyJ2Ijox");
        QTest::newRow("another portal page")
            << QString(kAccountPortalBaseUrl) + QStringLiteral("/cuenta/x")
            << QString(kAccountPortalBaseUrl) + QStringLiteral("/cuenta/x");
        // Beginning with the page's address is not enough: `/emparejars/x` is another page and
        // keeps its slash.
        QTest::newRow("page with a suffix")
            << kPage + QStringLiteral("s/x") << kPage + QStringLiteral("s/x");
        QTest::newRow("another address") << QStringLiteral("https://example.org/emparejar/x")
                                         << QStringLiteral("https://example.org/emparejar/x");
    }
    void linkForms() {
        QFETCH(QString, link);
        QFETCH(QString, normalised);
        QCOMPARE(normalizeAppLink(link), normalised);
    }

    void nativeCalls() {
        QStringList seen;
        const AppLinkHandler handler = [&seen](const QString& link) { seen << link; };
        const MethodReply pushed = handleAppLinkCall(
            {QStringLiteral("link"), CodecValue(kPage + QStringLiteral("/abc"))}, handler);
        QCOMPARE(pushed.kind, MethodReply::Kind::success);
        // The link was pushed with `/abc` and arrives with `#abc`: the handler gets the normalised
        // form.
        QCOMPARE(seen, QStringList{kPage + QStringLiteral("#abc")});
        // The right method with an argument that is not a string is answered like an unknown
        // method.
        QCOMPARE(handleAppLinkCall({QStringLiteral("link"), CodecValue(qint32(3))}, handler).kind,
                 MethodReply::Kind::notImplemented);
        QCOMPARE(handleAppLinkCall({QStringLiteral("other"), CodecValue("x")}, handler).kind,
                 MethodReply::Kind::notImplemented);
        // Still the one link from the first call, so neither refused call reached the handler.
        QCOMPARE(seen.size(), 1);
    }

    void launchLink_data() {
        QTest::addColumn<std::optional<QByteArray>>("answer");
        QTest::addColumn<QStringList>("links");
        // The one line it leaves; empty: none (a platform without links says nothing).
        QTest::addColumn<QString>("logged");
        QTest::newRow("no handler") << std::optional<QByteArray>() << QStringList{} << QString();
        QTest::newRow("not implemented")
            << std::optional<QByteArray>(QByteArray()) << QStringList{} << QString();
        // The second argument holds a link, but the expected line carries only the code `busy`:
        // what may be private in the link stays out of the log.
        QTest::newRow("platform error")
            << std::optional<QByteArray>(platform::encodeReply(
                   MethodReply::error(QStringLiteral("busy"), kPage + QStringLiteral("/secret"))))
            << QStringList{}
            << "app links: no launch link, the native side answered with the error busy";
        QTest::newRow("no launch link")
            << std::optional<QByteArray>(platform::encodeReply(MethodReply::success({})))
            << QStringList{} << QString();
        QTest::newRow("slash form")
            << std::optional<QByteArray>(platform::encodeReply(
                   MethodReply::success(CodecValue(kPage + QStringLiteral("/z")))))
            << QStringList{kPage + QStringLiteral("#z")} << QString();
    }
    void launchLink() {
        QFETCH(std::optional<QByteArray>, answer);
        QFETCH(QStringList, links);
        QFETCH(QString, logged);
        // An expected message that never comes fails the test, so a row with a `logged` text
        // demands exactly that warning.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));
        // The pattern matches any warning that has text. Messages expected above are taken out
        // first, so rows with an empty `logged` must stay silent.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        FixedMessenger messenger;
        messenger.answer = answer;
        QStringList seen;
        test::runTask(takeInitialAppLink(messenger, [&seen](const QString& l) { seen << l; }));
        QCOMPARE(messenger.calls, QStringList{QStringLiteral("vindrel/app_links takeInitialLink")});
        QCOMPARE(seen, links);
    }

    void undecodableAnswerIsPassedOn() {
        FixedMessenger messenger;
        messenger.answer = QByteArray("\xff\xff");
        // An error reply is logged and ends the task normally, but bytes that cannot be decoded
        // make it throw to whoever awaits it.
        QVERIFY_THROWS_EXCEPTION(
            std::exception, test::runTask(takeInitialAppLink(messenger, [](const QString&) {})));
    }

    void linkDuringLoadingOpensTheSendPageOnce() {
        auto state = makeState();
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Loading);
        // The link comes before start(), so it can only be held: running the frames asked for so
        // far opens nothing while loading is on top.
        state->handleLink(validLink());
        QVERIFY(state->hasPendingTransfer());
        runFrames();
        QCOMPARE(state->navigator()->depth(), 0);

        // Set up before start(), so the signal is counted however early it comes.
        QSignalSpy finished(state.get(), &AppRootState::startupFinished);
        state->start();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Home);
        // Another rebuild before the frame: still one page.
        state->endLoading();
        // Several callbacks are waiting and run in one go, so more than one has the chance to open
        // the page; the depth must still end at 1.
        QVERIFY(frames_.size() >= 2);
        runFrames();
        QTRY_COMPARE(state->navigator()->depth(), 1);
        // A second push would already be posted: deliver what is queued, then look again.
        QCoreApplication::processEvents();
        QCOMPARE(state->navigator()->depth(), 1);
        const Navigator::Route* top = state->navigator()->top();
        QCOMPARE(top->source, transfer::providerSendScreenSource());
        const auto offer =
            top->properties.value(QStringLiteral("offer")).value<transfer::PairingOffer>();
        // The same 32 characters that validLink() put in: the offer went through the link and into
        // the page's properties intact.
        QCOMPARE(offer.sessionId(), QString(32, u's'));
        QVERIFY(top->properties.contains(QStringLiteral("providers")));
        // Opening the page uses up the link.
        QVERIFY(!state->hasPendingTransfer());
        state->shutdown();
    }

    void otherLinksAreIgnored_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("another portal page")
            << QString(kAccountPortalBaseUrl) + QStringLiteral("/cuenta");
        QTest::newRow("another address") << QStringLiteral("https://example.org/");
        // The right page in the right form, but what follows the `#` is not a valid offer.
        QTest::newRow("broken offer") << kPage + QStringLiteral("#e30");
        // Same session id and key as validLink(); only the endpoint differs, a public address
        // instead of a private one.
        QTest::newRow("public endpoint")
            << transfer::pairingLink(QUrl(QStringLiteral("http://8.8.8.8:80/source-transfer")),
                                     QString(32, u's'), QByteArray(32, 'k'));
    }
    void otherLinksAreIgnored() {
        QFETCH(QString, link);
        // No start() is needed: handleLink() judges the link itself, so a refused one is not even
        // held until home shows.
        auto state = makeState();
        state->handleLink(link);
        QVERIFY(!state->hasPendingTransfer());
    }

    void withoutProfileNothingOpens() {
        // The null profile must be passed explicitly, as the default argument is the profile `p`.
        auto state = makeState(std::nullopt);
        QSignalSpy finished(state.get(), &AppRootState::startupFinished);
        state->start();
        // Start-up reports its end without a profile too. Waiting for it makes the link arrive
        // after loading, the reverse of the test above that sends it first.
        QTRY_COMPARE(finished.count(), 1);
        // Without a profile home never comes on top: the link is held, and no frame
        // is asked for to open it.
        state->handleLink(validLink());
        runFrames();
        QCOMPARE(state->navigator()->depth(), 0);
        state->shutdown();
    }
};

QTEST_MAIN(AppLinksTest)
#include "tst_app_links.moc"
