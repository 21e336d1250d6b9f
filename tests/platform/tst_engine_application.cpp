// A program without Qt creates no application object: the library's view
// controller makes one, and the last engine ends it.
#include "platform/engine.h"

#include <QGuiApplication>
#include <QTest>

using namespace vindrel::platform;

class EngineApplicationTest : public QObject {
    Q_OBJECT
  public:
    EngineApplicationTest(const VindrelEngineApi* api, VindrelEngine* engine, Engine** entered)
        : api_(api), engine_(engine), entered_(entered) {}

  private slots:
    void theLibraryMadeTheApplication() {
        QVERIFY(qGuiApp);
        QVERIFY(engine_);
        // The entry runs from the event loop that the program turns.
        QTRY_VERIFY(*entered_);
        QCOMPARE(api_->view_window_id(engine_), VindrelWindowId((*entered_)->view()->winId()));
    }

  private:
    const VindrelEngineApi* api_;
    VindrelEngine* engine_;
    Engine** entered_;
};

int main(int argc, char** argv) {
    Engine* entered = nullptr;
    const VindrelEngineApi* api =
        engineApi(VINDREL_ENGINE_API_VERSION, [&](Engine& engine) { entered = &engine; });
    if (!api || qGuiApp)
        return 1;
    const VindrelProjectSettings settings{sizeof(VindrelProjectSettings), "", "", 0, nullptr};
    VindrelEngine* engine = api->create_view_controller(0, 320, 200, &settings);
    EngineApplicationTest test(api, engine, &entered);
    int status = QTest::qExec(&test, argc, argv);
    api->destroy_view_controller(engine);
    if (qGuiApp) {
        std::fprintf(stderr, "FAIL: the application object outlived the last engine\n");
        status = 1;
    }
    return status;
}

#include "tst_engine_application.moc"
