// vindrel_player on Linux: opens the main window and runs the application
// library data/app.so beside the program through the engine interface.
#include "common/logging_redaction.h"
#include "runner/linux/engine_library.h"
#include "runner/linux/main_window.h"
#include "runner/linux/running_instance.h"
#include "runner/linux/screenshots.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    // Before Qt starts: its own messages (a failed image, a QML warning) carry whole URLs.
    vindrel::installRedactingMessageHandler();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Vindrel"));
    QGuiApplication::setApplicationName(QStringLiteral("Vindrel Player"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VINDREL_VERSION_NAME));

    // A second start hands its link to the program that runs and ends.
    const std::optional<QString> launchLink =
        vindrel::runner::launchLinkFromArguments(QCoreApplication::arguments().mid(1));
    vindrel::runner::RunningInstance instance;
    // Settled before the library is loaded or a window made, so a start that only hands over its
    // link ends cheaply. Only the first instance goes on past the switch.
    switch (instance.start(vindrel::runner::instanceSocketPath(), launchLink)) {
    case vindrel::runner::RunningInstance::Start::handedOver:
        return 0;
    case vindrel::runner::RunningInstance::Start::failed:
        std::fprintf(stderr, "vindrel_player: the program that runs did not answer\n");
        return 1;
    case vindrel::runner::RunningInstance::Start::first:
        break;
    }

    const QString dataDir =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    // Declared before window and so destroyed after it: the window's destructor still calls
    // through the engine table taken from here.
    vindrel::runner::EngineLibrary library(QDir(dataDir).filePath(QStringLiteral("app.so")));
    if (!library.load()) {
        std::fprintf(stderr, "vindrel_player: cannot load the application: %s\n",
                     qPrintable(library.errorText()));
        return 1;
    }

    // Entry-point arguments: everything after the program name, as UTF-8.
    QList<QByteArray> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments << argument.toUtf8();
    // Holds pointers into the byte arrays of arguments, not copies, so that list must stay alive
    // and unchanged while settings is in use. No null ends the array; its length travels beside
    // it, 2 for a start with two arguments.
    QList<const char*> argv8;
    for (const QByteArray& argument : arguments)
        argv8 << argument.constData();
    // Named variables, since constData() of a temporary would dangle as soon as settings was
    // built.
    const QByteArray assets = QDir(dataDir).filePath(QStringLiteral("assets")).toUtf8();
    const QByteArray libraryPath = library.path().toUtf8();
    const VindrelProjectSettings settings{sizeof(VindrelProjectSettings), assets.constData(),
                                          libraryPath.constData(), int(argv8.size()),
                                          argv8.constData()};

    // The table may be dereferenced only because load() returned true; after a failed load api()
    // is null.
    vindrel::runner::MainWindow window(*library.api(), QStringLiteral(VINDREL_FILE_VERSION));
    // Comes before createEngine, so the link is in place by the time the application can ask for
    // it.
    window.setLaunchLink(launchLink);
    // With window as the context object, Qt drops both connections when it is destroyed, which
    // happens before instance goes.
    QObject::connect(&instance, &vindrel::runner::RunningInstance::linkReceived, &window,
                     [&window](const QString& link) { window.pushLink(link); });
    QObject::connect(&instance, &vindrel::runner::RunningInstance::activationRequested, &window,
                     [&window] {
                         // Clears the minimised bit alone, so a window that was also maximised or
                         // full screen comes back that way.
                         if (window.windowStates() & Qt::WindowMinimized)
                             window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
                         window.raise();
                         window.requestActivate();
                     });
    // Success does not show the window yet: it stays hidden until the engine reports its first
    // frame.
    if (!window.createEngine(settings)) {
        std::fprintf(stderr, "vindrel_player: the application did not create its view\n");
        return 1;
    }
    vindrel::runner::ScreenshotPlan screenshots =
        vindrel::runner::ScreenshotPlan::fromEnvironment();
    // Captures locals of main by reference, which holds because they outlive exec(). The window
    // runs it from its first-frame callback, after asking to be shown maximised.
    window.onShown = [&] { screenshots.start(&window); };
    return app.exec();
}
