// The way to the settings page: the home screen's settings button, reached
// and pressed by keys, opens it over the home screen; back returns there.
#include "common/translation.h"
#include "screens/qml_registration.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "support/null_catalog_session.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;

class HomeSettingsWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppRootState> state_;
    // Declared after state_ and so destroyed before it, the same order as in cleanupTestCase: the
    // window is given a bare pointer to the state.
    test::WindowFixture window_;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    void key(Qt::Key k) { window_.key(k); }

  private slots:
    // The QML types have to be registered before showAppRoot loads anything that uses them.
    void initTestCase() {
        registerShellQml();
        screens::registerScreensQml();
        setDeviceLanguageOverride(QStringLiteral("es"));
    }
    void cleanupTestCase() {
        window_.reset();
        state_.reset();
    }

    void settingsButtonOpensSettings() {
        AppRootServices services;
        services.catalogFactory = [] { return std::make_unique<test::NullCatalogSession>(); };
        services.profileId = QStringLiteral("default");
        services.homeScreenSource = screens::homeScreenSource();
        services.providerManagerSource = screens::providerManagerSource();
        // The services are moved into the state, so they must be complete by now and are not to be
        // read afterwards.
        state_ = std::make_unique<AppRootState>(std::move(services));
        QVERIFY2(window_.showAppRoot(state_.get(), QSize(1280, 720)), qPrintable(window_.error()));
        state_->start();

        // The home screen has loaded its sections; Up climbs to the header.
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("sectionTile0"))));
        // The keys go to the focused item, so pressing Up before anything has focus could be lost.
        QTRY_VERIFY(!focusName().isEmpty());
        // Up is pressed at most three times and stops on the button, so the start may lie one, two
        // or three steps below it.
        for (int i = 0; i < 3 && focusName() != QLatin1String("settingsButton"); ++i)
            key(Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("settingsButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("settingsPage")));
        QTRY_COMPARE(focusName(), QStringLiteral("languageRow"));
        // Depth counts the pages above home: 1 with settings open, 0 again after Escape.
        QCOMPARE(state_->navigator()->depth(), 1);

        key(Qt::Key_Escape);
        QTRY_COMPARE(state_->navigator()->depth(), 0);
        QTRY_VERIFY(item(QStringLiteral("homeScreen")));
    }
};

// The application object must exist before any window and outlive the test object, which is
// declared second and so destroyed first. The exit code is qExec's result, nonzero when a check
// failed.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    HomeSettingsWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_home_settings_window.moc"
