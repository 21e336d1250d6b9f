// The engine interface as the program uses it: the C table, channels served
// by C handlers, replies, and the next-frame callback.
#include "platform/engine.h"

#include "support/run_task.h"

#include <QCoroTask>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace vindrel::platform;

namespace {

// State shared between a test and the C handler, which gets it as userData. A test sets answer or
// deferred before it calls, then reads calls to see what arrived.
struct Served {
    const VindrelEngineApi* api = nullptr;
    VindrelEngine* engine = nullptr;
    QList<MethodCall> calls;
    MethodReply answer = MethodReply::success(CodecValue("pong"));
    bool deferred = false;
    VindrelReply* pending = nullptr;
};

// Serves the test channel: records the decoded call, then answers it. The QByteArray copies the
// message, so nothing recorded points into the caller's buffer.
void handle(void* userData, const uint8_t* message, size_t size, VindrelReply* reply) {
    auto* served = static_cast<Served*>(userData);
    served->calls << decodeMethodCall(
        QByteArray(reinterpret_cast<const char*>(message), qsizetype(size)));
    // Returning without an answer leaves the call open; the test answers it later through the
    // handle kept in pending.
    if (served->deferred) {
        served->pending = reply;
        return;
    }
    // For notImplemented this is empty, so send_reply() is given a size of 0.
    const QByteArray out = encodeReply(served->answer);
    served->api->send_reply(served->engine, reply,
                            reinterpret_cast<const uint8_t*>(out.constData()), size_t(out.size()));
}

void countFrame(void* userData) {
    ++*static_cast<int*>(userData);
}

} // namespace

class EngineTest : public QObject {
    Q_OBJECT
    Served served_;
    // Set by the entry callback and not by create_view_controller(), so it names the engine whose
    // entry ran last. The test does not own it.
    Engine* engine_ = nullptr;

  private slots:
    void init() {
        served_ = Served{};
        // The callback stays in use after this call: it runs for each view controller created
        // here, including the second one in viewIsAChildOfTheHostWindow().
        served_.api =
            engineApi(VINDREL_ENGINE_API_VERSION, [this](Engine& engine) { engine_ = &engine; });
        QVERIFY(served_.api);
        QCOMPARE(served_.api->version, VINDREL_ENGINE_API_VERSION);
        VindrelProjectSettings settings{sizeof(VindrelProjectSettings), "assets", "app.so", 0,
                                        nullptr};
        // A host window of 0 gives the view no parent; its size of 320 by 200 is checked again in
        // later tests.
        served_.engine = served_.api->create_view_controller(0, 320, 200, &settings);
        QVERIFY(served_.engine);
        served_.api->set_message_handler(served_.engine, "vindrel/test", &handle, &served_);
        // The entry runs from the event loop, after create_view_controller() has returned. Tests
        // use engine_ directly, so init() turns the loop until it is set.
        QTRY_VERIFY(engine_);
    }
    void cleanup() {
        served_.api->destroy_view_controller(served_.engine);
        // The engine is gone by now, and init() waits for a non-null pointer: a stale one would
        // end that wait too early.
        engine_ = nullptr;
    }

    void otherVersionIsRefused() {
        QVERIFY(!engineApi(VINDREL_ENGINE_API_VERSION + 1, {}));
        QVERIFY(!engineApi(VINDREL_ENGINE_API_OLDEST_VERSION - 1, {}));
    }

    // A program of version 2 gets the table it knows: its version, its size,
    // and the functions it calls in their places.
    void olderProgramGetsItsOwnTable() {
        const VindrelEngineApi* old = engineApi(2, {});
        QVERIFY(old);
        QCOMPARE(old->version, 2u);
        // set_lifecycle_state is the first field that version 2 does not know, so its offset is
        // the size of the older table.
        QCOMPARE(old->struct_size, offsetof(VindrelEngineApi, set_lifecycle_state));
        QVERIFY(old->create_view_controller == served_.api->create_view_controller);
        QVERIFY(old->send_reply == served_.api->send_reply);
        // Handing out the older table leaves the one already in use at its full size.
        QCOMPARE(served_.api->struct_size, sizeof(VindrelEngineApi));
    }

    // The program's window state reaches the application once per change;
    // unknown states are ignored.
    void lifecycleStateReachesTheApplication() {
        QSignalSpy changes(&engine_->lifecycle(), &AppLifecycle::stateChanged);
        QCOMPARE(engine_->lifecycle().state(), LifecycleState::resumed);
        // Five calls make three changes: hidden counts once, its repeat and the unknown 77 are
        // dropped, then resumed and paused each count.
        for (uint32_t state : {VINDREL_LIFECYCLE_HIDDEN, VINDREL_LIFECYCLE_HIDDEN, 77u,
                               VINDREL_LIFECYCLE_RESUMED, VINDREL_LIFECYCLE_PAUSED})
            served_.api->set_lifecycle_state(served_.engine, state);
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes[0][0].value<LifecycleState>(), LifecycleState::hidden);
        QCOMPARE(changes[1][0].value<LifecycleState>(), LifecycleState::resumed);
        QCOMPARE(changes[2][0].value<LifecycleState>(), LifecycleState::paused);
        // A null engine must be tolerated; the test passes if the call simply returns.
        served_.api->set_lifecycle_state(nullptr, VINDREL_LIFECYCLE_HIDDEN);
    }

    void viewWindowIdIsTheViewsNativeWindow() {
        QCOMPARE(served_.api->view_window_id(served_.engine),
                 VindrelWindowId(engine_->view()->winId()));
        QCOMPARE(engine_->view()->size(), QSize(320, 200));
        QVERIFY(!engine_->hostWindow());
    }

    // A host passes its native window: the view lives inside it from the start,
    // shown with it and hidden while it is.
    void viewIsAChildOfTheHostWindow() {
        QWindow host;
        host.resize(400, 300);
        VindrelProjectSettings settings{sizeof(VindrelProjectSettings), "", "", 0, nullptr};
        VindrelEngine* engine =
            served_.api->create_view_controller(VindrelWindowId(host.winId()), 400, 300, &settings);
        QVERIFY(engine);
        // The engine from init() is still alive, so waiting for a non-null engine_ would prove
        // nothing. The wait is for the pointer to change when the second entry runs.
        Engine* const first = engine_;
        QTRY_VERIFY(engine_ != first);
        QWindow* view = engine_->view();
        QCOMPARE(served_.api->view_window_id(engine), VindrelWindowId(view->winId()));
        QVERIFY(view && view->parent());
        // Compared by native id, since the library was given only an id and not this QWindow
        // object.
        QCOMPARE(view->parent()->winId(), host.winId());
        QVERIFY(view->isVisible());
        QCOMPARE(view->size(), QSize(400, 300));
        // engine_ still points at the engine destroyed here until cleanup() clears it, so nothing
        // may use it after this line.
        served_.api->destroy_view_controller(engine);
    }

    void successReply() {
        MethodChannel channel(*engine_, QStringLiteral("vindrel/test"));
        const CodecValue value = vindrel::test::runTask(
            channel.invokeMethod(QStringLiteral("ping"), CodecValue(qint32(5))));
        QCOMPARE(value.toText(), QStringLiteral("pong"));
        QCOMPARE(served_.calls.size(), 1);
        QCOMPARE(served_.calls[0].method, QStringLiteral("ping"));
        QVERIFY(served_.calls[0].argument == CodecValue(qint32(5)));
    }

    void errorReplyIsPlatformError() {
        served_.answer = MethodReply::error(QStringLiteral("E"), QStringLiteral("failed"));
        MethodChannel channel(*engine_, QStringLiteral("vindrel/test"));
        try {
            vindrel::test::runTask(channel.invokeMethod(QStringLiteral("ping")));
            QFAIL("no failure");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code(), QStringLiteral("E"));
            QCOMPARE(e.message(), std::optional<QString>(QStringLiteral("failed")));
        }
    }

    void emptyReplyAndMissingHandlerAreMissingPlugin() {
        served_.answer = MethodReply::notImplemented();
        MethodChannel served(*engine_, QStringLiteral("vindrel/test"));
        QVERIFY_THROWS_EXCEPTION(MissingPluginError,
                                 vindrel::test::runTask(served.invokeMethod(QStringLiteral("x"))));
        MethodChannel unserved(*engine_, QStringLiteral("vindrel/nobody"));
        QVERIFY_THROWS_EXCEPTION(
            MissingPluginError, vindrel::test::runTask(unserved.invokeMethod(QStringLiteral("x"))));
        // Removing the handler stops serving the channel.
        served_.api->set_message_handler(served_.engine, "vindrel/test", nullptr, nullptr);
        // With a success ready to be sent, the call can only fail if the handler is really no
        // longer asked.
        served_.answer = MethodReply::success({});
        QVERIFY_THROWS_EXCEPTION(MissingPluginError,
                                 vindrel::test::runTask(served.invokeMethod(QStringLiteral("x"))));
    }

    void laterReplyArrivesAndSecondReplyIsIgnored() {
        served_.deferred = true;
        MethodChannel channel(*engine_, QStringLiteral("vindrel/test"));
        // The call is under way before anything waits for the task: the handler has run once
        // pending is set.
        auto task = channel.invokeMethod(QStringLiteral("slow"));
        QTRY_VERIFY(served_.pending);
        const QByteArray out = encodeReply(MethodReply::success(CodecValue(qint32(9))));
        const auto* bytes = reinterpret_cast<const uint8_t*>(out.constData());
        served_.api->send_reply(served_.engine, served_.pending, bytes, size_t(out.size()));
        // The first reply used up the handle, so this one is turned down with false, although its
        // bytes are valid.
        QVERIFY(!engine_->sendReply(served_.pending, out));
        // The reply came before anyone waited for the task, and its value must have been kept
        // until now.
        QCOMPARE(vindrel::test::runTask(std::move(task)).toInteger(), 9);
    }

    void nextFrameCallbackFiresOnceAfterTheRootIsAttached() {
        int frames = 0;
        // Registered before there is a root, so the view's own first frame is a chance to fire too
        // early.
        served_.api->set_next_frame_callback(served_.engine, &countFrame, &frames);
        // The view draws a frame of its own before there is a root: no callback.
        QQuickWindow* view = engine_->view();
        QSignalSpy swapped(view, &QQuickWindow::frameSwapped);
        view->show();
        QVERIFY(swapped.wait(10000));
        QCOMPARE(frames, 0);
        auto* root = new QQuickItem;
        engine_->attachRoot(root);
        QTRY_COMPARE(frames, 1);
        // A redraw after it swaps another frame, and the callback stays used.
        swapped.clear();
        // A still scene swaps no new frame by itself, so one is asked for.
        served_.api->force_redraw(served_.engine);
        QVERIFY(swapped.wait(10000));
        QCOMPARE(frames, 1);
        // A new QQuickItem measures 0 by 0; attaching it gave it the size of the view.
        QCOMPARE(root->size(), QSizeF(320, 200));
    }
};

QTEST_MAIN(EngineTest)
#include "tst_engine.moc"
