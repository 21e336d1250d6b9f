// The update dialog and the update-required screen in a real window, driven
// by key presses, with the package served over HTTPS on 127.0.0.1 as the
// maker's web host: the optional dialog's buttons, the progress text, the
// hand-off to the package installer and to the browser, the failure that
// offers the web download, the wrapped buttons of a narrow window, and the
// required screen that the back key does not leave.
#include "common/translation.h"
#include "platform/secure_store.h"
#include "shell/kit/qml_registration.h"
#include "shell/maker/app_info.h"
#include "shell/root/app_root_state.h"
#include "shell/updates/app_update_dialog_state.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include <QDir>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using test::FixtureReply;
using test::FixtureServer;

namespace {

// Shown at full opacity, its entrance over.
QByteArray requiredAnswer(quint16 port) {
    // The lowest supported build is 5, so the tests that report build 2 have to update. The port
    // is joined in because the download address must lead to the server of the running case. The
    // blanks around the release notes are there to be trimmed.
    return "{\"update_available\":true,\"update_required\":true,\"latest_version_name\":\"2.0.0\","
           "\"latest_build_number\":9,\"minimum_supported_build_number\":5,\"download_url\":"
           "\"https://127.0.0.1:" +
           QByteArray::number(port) +
           "/get/VindrelPlayer.msix\",\"release_notes\":\"  Arreglos  \"}";
}

} // namespace

// One window and QML engine serve the whole run, while the server, the temporary folder and the
// root state are made anew for each case. The test reaches into the dialog through
// updateDialogServices(), shared hooks that init() points at this object: the installer factory
// and the browser opener capture it and record into launched_ and opened_. A case serves a reply,
// opens the window, presses keys, and then compares the visible items with these records and with
// the server's own count.
class UpdateDialogWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<test::TempDir> temp_;
    std::shared_ptr<platform::MemorySecureStore> store_;
    std::unique_ptr<AppRootState> state_;
    test::WindowFixture window_;
    // Package paths in the order in which the launcher got them; empty means that no installer was
    // started.
    QStringList launched_;
    // The installer's answer, held back until the test gives it.
    std::unique_ptr<QPromise<bool>> launchAnswer_;
    // Filled even while browserAvailable_ is false, so a failed attempt to open a page is counted
    // too.
    QList<QUrl> opened_;
    // What the fake opener returns: false plays a system where no browser takes the address.
    bool browserAvailable_ = true;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    // An item that is not there gives an empty text instead of a crash, so the polling macros can
    // ask before it has appeared.
    QString textOf(const QString& name) {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    void key(Qt::Key k) { window_.key(k); }

    // The values go by position, so they depend on the field order of AppUpdateInfo. The address
    // is built from the running server, which is why this needs server_ to be set. The notes carry
    // blanks so that a case can see them trimmed.
    AppUpdateInfo optionalInfo(const QString& path) const {
        return {true,
                false,
                QStringLiteral("1.4.0"),
                3,
                1,
                server_->url(path).toString(),
                QStringLiteral("  Mejoras  ")};
    }

    // Puts a new root state into the shared window. The state takes over the checker; cases that
    // pass none hand their update to scheduleUpdateDialog() themselves.
    void openWindow(int width, std::unique_ptr<UpdateCheckService> checker = {}) {
        AppRootServices services;
        services.updateChecker = std::move(checker);
        state_ = std::make_unique<AppRootState>(std::move(services));
        QVERIFY2(window_.setAppRoot(state_.get(), QSize(width, 700)), qPrintable(window_.error()));
        QVERIFY(window_.showActive());
    }

  private slots:
    // The QML types are registered before the engine is first used, so that they are known when
    // the screens load.
    void initTestCase() {
        registerShellQml();
        setDeviceLanguageOverride(QStringLiteral("es"));
        // One window and engine for every case: GLX under Xvfb does not take
        // a second window's context well.
        window_.engine();
        window_->resize(900, 700);
        window_->show();
    }
    void cleanupTestCase() { window_.reset(); }
    // Clears what the previous case recorded and sets both hooks again, since a case may have
    // replaced one, as requiredScreenWithoutInstallerOffersTheWeb() does.
    void init() {
        server_ = std::make_unique<FixtureServer>(FixtureServer::Tls::on);
        temp_ = std::make_unique<test::TempDir>();
        store_ = std::make_shared<platform::MemorySecureStore>();
        launched_.clear();
        launchAnswer_.reset();
        opened_.clear();
        browserAvailable_ = true;
        // A factory: the certificate and the folder are read when an installer is asked for, so
        // they belong to the server and folder of the running case.
        updateDialogServices().makeInstaller = [this] {
            UpdateInstallerOptions o;
            o.makerWebHost = QStringLiteral("127.0.0.1");
            o.extraCaCertificates = {server_->certificate()};
            o.tempFolder = temp_->path();
            // Plays the package installer. It notes the path and returns a future that stays open
            // until the case calls addResult() and finish() on launchAnswer_. Destroying the
            // promise before finish() would cancel the future, so launchAnswer_ has to be kept
            // until then.
            o.launcher.launch = [this](const QString& path) {
                launched_ << path;
                launchAnswer_ = std::make_unique<QPromise<bool>>();
                launchAnswer_->start();
                return launchAnswer_->future();
            };
            return std::make_shared<UpdateInstaller>(o);
        };
        // Notes the address first and then reports success or failure, so no real browser is
        // started.
        updateDialogServices().openExternalUrl = [this](const QUrl& url) {
            opened_ << url;
            return browserAvailable_;
        };
    }
    // Taken down from the outside in: the QML root before the state it shows, and the state before
    // the server. Stalled replies are let go first, because a case such as
    // closingDropsTheDownload() ends with one still waiting. Objects queued with deleteLater are
    // destroyed before the temporary folder goes.
    void cleanup() {
        window_.removeRoot();
        state_.reset();
        server_->releaseStalls();
        server_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        temp_.reset();
    }

    void optionalDialogDownloadsAndLaunches() {
        // 850 of 2000 bytes, then the body waits: the progress rests at 0.425.
        FixtureReply reply;
        reply.contentType = "application/msix";
        reply.body = QByteArray(2000, 'p');
        reply.stallAfter = 850;
        server_->on(QStringLiteral("/pkg"), reply);
        openWindow(900);
        state_->updates()->scheduleUpdateDialog(optionalInfo(QStringLiteral("/pkg")));
        QTRY_VERIFY(item(QStringLiteral("optionalUpdateDialog")));
        QCOMPARE(textOf(QStringLiteral("updateTitle")), QStringLiteral("Nueva versión disponible"));
        QCOMPARE(textOf(QStringLiteral("releaseNotes")), QStringLiteral("Mejoras"));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        // At first the web download is not offered; the button comes with a failure.
        QVERIFY(!item(QStringLiteral("downloadFromWebButton")));

        // Left and right walk between the two buttons, and the focus must be back on the update
        // button before Return is pressed.
        key(Qt::Key_Left);
        QTRY_COMPARE(focusName(), QStringLiteral("updateLaterButton"));
        key(Qt::Key_Right);
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        key(Qt::Key_Return);

        // 850 / 2000 is 0.425, and the half rounds up to 43. The stall keeps this text still, so
        // it can be compared without a race.
        QTRY_COMPARE(textOf(QStringLiteral("downloadText")), QStringLiteral("Descargando 43 %"));
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("optionalUpdateDialog"))));
        QVERIFY(test::saveWindowShot(*window_, QStringLiteral("update_downloading.png")));
        // The buttons are gone while the download runs, so none is left to start a second one.
        QVERIFY(!item(QStringLiteral("updateActions")));
        // Lets the other 1150 bytes through, which completes the package and leads on to the
        // launcher.
        server_->releaseStalls();
        // "Instalando..." shows, and the window goes on answering, while the
        // package installer has not answered yet.
        QTRY_COMPARE(launched_.size(), 1);
        QTRY_VERIFY(item(QStringLiteral("installingIndicator")));
        // The package lies directly in the folder that makeInstaller named. Both sides are made
        // absolute so that they compare as equal text.
        QCOMPARE(QFileInfo(launched_[0]).absolutePath(),
                 QFileInfo(temp_->path()).absoluteFilePath());
        // The promise exists and is still open: the launcher has been called, but its answer is
        // outstanding.
        QVERIFY(launchAnswer_ && !launchAnswer_->future().isFinished());
        // The width is taken before the window shrinks from 900 to 480. It can only change if
        // events and layout go on, which a blocking wait for the installer's answer would prevent.
        QQuickItem* dialog = item(QStringLiteral("optionalUpdateDialog"));
        QVERIFY(dialog);
        const qreal width = dialog->width();
        window_.resize(QSize(480, 700));
        QTRY_VERIFY(dialog->width() != width);
        QVERIFY(item(QStringLiteral("installingIndicator")));
        // True means that the installer took the package. finish() completes the future, and the
        // posted events are then delivered by hand, so that the checks see the dialog after the
        // answer and not before it.
        launchAnswer_->addResult(true);
        launchAnswer_->finish();
        // Taken: the package installer leads now, the dialog keeps saying so.
        QCoreApplication::sendPostedEvents();
        QVERIFY(item(QStringLiteral("installingIndicator")));
        QVERIFY(!item(QStringLiteral("updateMessage")));
    }

    // A package the installer refuses: the message, and the web offered.
    void refusedPackageOffersTheWeb() {
        FixtureReply reply;
        reply.contentType = "application/msix";
        // No stall here: the 100 bytes arrive in one go, and the case is about what follows the
        // download.
        reply.body = QByteArray(100, 'p');
        server_->on(QStringLiteral("/pkg"), reply);
        openWindow(900);
        state_->updates()->scheduleUpdateDialog(optionalInfo(QStringLiteral("/pkg")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        key(Qt::Key_Return);
        // The launcher creates this promise, so waiting for it also waits until the download is
        // over and the installer has been asked.
        QTRY_VERIFY(launchAnswer_);
        QTRY_VERIFY(item(QStringLiteral("installingIndicator")));
        // False is a refusal: the indicator must give way to the message, whereas true in the case
        // above leaves it standing.
        launchAnswer_->addResult(false);
        launchAnswer_->finish();
        QTRY_COMPARE(
            textOf(QStringLiteral("updateMessage")),
            QStringLiteral("La actualización descargada no es válida. Descárgala desde la web."));
        QVERIFY(item(QStringLiteral("downloadFromWebButton")));
        QVERIFY(!item(QStringLiteral("installingIndicator")));
    }

    // Where nothing installs the package (this platform's own launcher), the
    // required screen says why and offers the web download alone: nothing is
    // downloaded and no spinner waits for an installer that never comes.
    void requiredScreenWithoutInstallerOffersTheWeb() {
        // Replaces the factory from init() for this case. launcher.launch is not set, so the
        // installer keeps its default launcher and launched_ plays no part.
        updateDialogServices().makeInstaller = [this] {
            UpdateInstallerOptions o;
            o.makerWebHost = QStringLiteral("127.0.0.1");
            o.extraCaCertificates = {server_->certificate()};
            o.tempFolder = temp_->path();
            return std::make_shared<UpdateInstaller>(o);
        };
        setAppVersion(QStringLiteral("1.0.0"), 2);
        server_->on(QStringLiteral("/api/v1/app-update"),
                    FixtureReply::json(requiredAnswer(server_->port())));
        // Served although nothing should fetch it: if a download were started, it would succeed
        // and show up in the request count below.
        FixtureReply package;
        package.contentType = "application/msix";
        package.body = QByteArray(100, 'p');
        server_->on(QStringLiteral("/get/VindrelPlayer.msix"), package);
        // A real checker is passed in, so the required screen results from the service's answer
        // and not from an update made up by the test.
        openWindow(900,
                   std::make_unique<UpdateCheckService>(
                       *store_, ServiceClientOptions{server_->baseUrl(), {server_->certificate()}},
                       QStringLiteral("127.0.0.1")));
        // The check itself brings up the required screen; there is no scheduleUpdateDialog() call
        // as in the optional cases.
        const auto info = test::runTask(state_->updates()->checkForUpdate(true));
        QVERIFY(info && info->updateRequired);
        QTRY_VERIFY(item(QStringLiteral("requiredUpdateDialog")));
        const QString reason =
            QStringLiteral("Este sistema no puede instalar el paquete de actualización desde la "
                           "app. Descárgalo desde la web.");
        QCOMPARE(textOf(QStringLiteral("updateMessage")), reason);
        // With no update button, the web button has to take the first focus, or the keys would
        // have no target.
        QVERIFY(!item(QStringLiteral("updateButton")));
        QTRY_COMPARE(focusName(), QStringLiteral("downloadFromWebButton"));
        QTRY_VERIFY(test::itemSettled(item(QStringLiteral("requiredUpdateDialog"))));
        QVERIFY(test::saveWindowShot(*window_, QStringLiteral("update_required_web.png")));

        key(Qt::Key_Return);
        QTRY_COMPARE(opened_.size(), 1);
        QCOMPARE(opened_[0], server_->url(QStringLiteral("/get/VindrelPlayer.msix")));
        // Opening the browser does not meet the requirement, so the screen, its message and the
        // focus stay as they were.
        QVERIFY(item(QStringLiteral("requiredUpdateDialog")));
        QVERIFY(!item(QStringLiteral("installingIndicator")));
        QVERIFY(!item(QStringLiteral("downloadProgress")));
        QCOMPARE(server_->requestCount(QStringLiteral("/get/VindrelPlayer.msix")), 0);
        QCOMPARE(textOf(QStringLiteral("updateMessage")), reason);
        QCOMPARE(focusName(), QStringLiteral("downloadFromWebButton"));
    }

    // Without a declared length the text has no percentage and the bar sweeps.
    void unknownLengthSweeps() {
        FixtureReply reply;
        reply.contentType = "application/msix";
        reply.body = QByteArray(4000, 'p');
        // A chunked reply declares no length, so no fraction can be worked out. The stall after
        // 1000 bytes keeps the download open while the bar is watched.
        reply.chunked = true;
        reply.stallAfter = 1000;
        server_->on(QStringLiteral("/pkg"), reply);
        openWindow(900);
        state_->updates()->scheduleUpdateDialog(optionalInfo(QStringLiteral("/pkg")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("downloadBar")));
        QCOMPARE(textOf(QStringLiteral("downloadText")), QStringLiteral("Descargando"));
        QQuickItem* bar = item(QStringLiteral("downloadBar"));
        // The indeterminate bar shows the sweep in place of the fill; the two are not there
        // together.
        QVERIFY(bar->property("indeterminate").toBool());
        QVERIFY(!item(QStringLiteral("progressFill")));
        QQuickItem* sweep = item(QStringLiteral("progressSweep"));
        QVERIFY(sweep);
        // The next check needs this: a sweep of half the bar or more could not lie wholly in the
        // left half of the track.
        QVERIFY(sweep->width() < bar->width() / 2);
        // It moves: seen at the left part of the track, then at the right.
        QTRY_VERIFY_WITH_TIMEOUT(sweep->x() + sweep->width() < bar->width() / 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sweep->x() > bar->width() / 2, 10000);
        QVERIFY(test::saveWindowShot(*window_, QStringLiteral("update_downloading_unknown.png")));
        server_->releaseStalls();
    }

    // Closing the dialog mid-way stops the download: its partial file goes and
    // nothing is launched.
    void closingDropsTheDownload() {
        FixtureReply reply;
        reply.contentType = "application/msix";
        reply.body = QByteArray(4000, 'p');
        reply.stallAfter = 1000;
        server_->on(QStringLiteral("/pkg"), reply);
        openWindow(900);
        state_->updates()->scheduleUpdateDialog(optionalInfo(QStringLiteral("/pkg")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        key(Qt::Key_Return);
        // 1000 of 4000 bytes are 25 %. Waiting for this text first makes sure that the partial
        // file exists before it is counted.
        QTRY_COMPARE(textOf(QStringLiteral("downloadText")), QStringLiteral("Descargando 25 %"));
        QCOMPARE(QDir(temp_->path()).entryList(QDir::Files).size(), 1);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("optionalUpdateDialog")));
        // The file may go a little later than the dialog, so the folder is polled until it is
        // empty.
        QTRY_VERIFY(QDir(temp_->path()).entryList(QDir::Files).isEmpty());
        QVERIFY(launched_.isEmpty());
    }

    void failureOffersTheWebAndNarrowWindowWraps() {
        server_->on(QStringLiteral("/missing"), FixtureReply::text("gone", 404));
        // 300 is narrow enough to force the three buttons onto several lines, which the row check
        // below relies on.
        openWindow(300);
        state_->updates()->scheduleUpdateDialog(optionalInfo(QStringLiteral("/missing")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        key(Qt::Key_Return);
        QTRY_COMPARE(textOf(QStringLiteral("updateMessage")),
                     QStringLiteral("No se pudo descargar la actualización."));
        QTRY_VERIFY(item(QStringLiteral("downloadFromWebButton")));
        // After the failure the focus is on the update button again, ready for another try, and
        // not on the web button that has just appeared.
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));

        // Three buttons on more than one line, each line centred.
        QQuickItem* actions = item(QStringLiteral("updateActions"));
        // Groups the buttons by their y, so buttons of one line must share the exact value. Inside
        // a row they keep the order of the loop, and first() and last() below take that for the
        // order from left to right.
        QMap<qreal, QList<QQuickItem*>> rows;
        for (const QString& name :
             {QStringLiteral("updateLaterButton"), QStringLiteral("updateButton"),
              QStringLiteral("downloadFromWebButton")}) {
            QQuickItem* b = item(name);
            QVERIFY(b);
            // Half a unit of slack on the right allows for fractional positions.
            QVERIFY(b->x() >= 0 && b->x() + b->width() <= actions->width() + 0.5);
            rows[b->y()] << b;
        }
        QVERIFY(rows.size() >= 2);
        for (const auto& row : rows) {
            // The free space before the first button must equal that after the last within one
            // unit: 20 and 20.5 pass, 20 and 22 do not.
            const qreal left = row.first()->x();
            const qreal right = actions->width() - (row.last()->x() + row.last()->width());
            QVERIFY(qAbs(left - right) < 1.0);
        }

        // Without a browser the dialog says where to go; with one it closes.
        browserAvailable_ = false;
        QQuickItem* web = item(QStringLiteral("downloadFromWebButton"));
        // The focus is set directly; reaching this button by keys is checked in
        // buttonsHaveTheirLooks().
        web->forceActiveFocus();
        key(Qt::Key_Return);
        QTRY_VERIFY(textOf(QStringLiteral("updateMessage"))
                        .startsWith(QStringLiteral("No se ha encontrado un navegador. Abre ")));
        browserAvailable_ = true;
        web->forceActiveFocus();
        key(Qt::Key_Return);
        QTRY_VERIFY(!item(QStringLiteral("optionalUpdateDialog")));
        // The address appears twice: once from the attempt that found no browser and once from the
        // one that worked. The second press asks the opener again instead of reusing the first
        // result.
        QCOMPARE(opened_, QList<QUrl>({server_->url(QStringLiteral("/missing")),
                                       server_->url(QStringLiteral("/missing"))}));
    }

    // "Actualizar" carries the update icon, drawn; "Descargar desde la web" is
    // a text button: no face and no outline.
    void buttonsHaveTheirLooks() {
        server_->on(QStringLiteral("/missing"), FixtureReply::text("gone", 404));
        openWindow(900);
        state_->updates()->scheduleUpdateDialog(optionalInfo(QStringLiteral("/missing")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        QCOMPARE(textOf(QStringLiteral("updateButton")), QStringLiteral("Actualizar"));
        QVERIFY(item(QStringLiteral("updateButtonIcon")));
        key(Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("downloadFromWebButton")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        QQuickItem* web = item(QStringLiteral("downloadFromWebButton"));
        QQuickItem* face = web->property("background").value<QQuickItem*>();
        QVERIFY(face);
        // The background item exists, but an alpha of 0 paints nothing, whatever its colour.
        QCOMPARE(face->property("color").value<QColor>().alpha(), 0);
        QCOMPARE(face->property("border").value<QObject*>()->property("width").toReal(), 0.0);
        QQuickItem* later = item(QStringLiteral("updateLaterButton"));
        // The counterpart: this button does have an outline, so the width of 0 above belongs to
        // the text button and not to buttons in general.
        QVERIFY(later->property("background")
                    .value<QQuickItem*>()
                    ->property("border")
                    .value<QObject*>()
                    ->property("width")
                    .toReal() > 0);
        // It wraps onto the line below.
        QVERIFY(web->y() > item(QStringLiteral("updateButton"))->y());
        // Down reaches the web button because it lies on the line below; the update button has the
        // focus before.
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("downloadFromWebButton"));
        QVERIFY(test::saveWindowShot(*window_, QStringLiteral("update_failed_web.png")));
    }

    // The address answers with HTML instead of a package, so the update button hands it to the
    // browser, the dialog closes and no installer is started.
    void webPageOpensTheBrowser() {
        FixtureReply page = FixtureReply::text("<html></html>");
        // The type comes with a charset parameter here and without one in requiredScreenStays();
        // both must be taken for a web page.
        page.contentType = "text/html; charset=utf-8";
        server_->on(QStringLiteral("/page"), page);
        openWindow(900);
        state_->updates()->scheduleUpdateDialog(optionalInfo(QStringLiteral("/page")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
        // Space presses the focused button as Return does in the other cases.
        key(Qt::Key_Space);
        QTRY_VERIFY(!item(QStringLiteral("optionalUpdateDialog")));
        QCOMPARE(opened_, QList<QUrl>({server_->url(QStringLiteral("/page"))}));
        QVERIFY(launched_.isEmpty());
    }

    // Serves a web page as webPageOpensTheBrowser() does, but for a required update: there the
    // dialog closes after the browser opens, here the screen has to stay.
    void requiredScreenStays() {
        setAppVersion(QStringLiteral("1.0.0"), 2);
        server_->on(QStringLiteral("/api/v1/app-update"),
                    FixtureReply::json(requiredAnswer(server_->port())));
        FixtureReply page = FixtureReply::text("<html></html>");
        page.contentType = "text/html";
        server_->on(QStringLiteral("/get/VindrelPlayer.msix"), page);
        openWindow(900,
                   std::make_unique<UpdateCheckService>(
                       *store_, ServiceClientOptions{server_->baseUrl(), {server_->certificate()}},
                       QStringLiteral("127.0.0.1")));
        const auto info = test::runTask(state_->updates()->checkForUpdate(true));
        QVERIFY(info && info->updateRequired);
        QTRY_VERIFY(item(QStringLiteral("requiredUpdateDialog")));
        QCOMPARE(textOf(QStringLiteral("updateTitle")), QStringLiteral("Actualización necesaria"));
        QCOMPARE(textOf(QStringLiteral("releaseNotes")), QStringLiteral("Arreglos"));
        QVERIFY(!item(QStringLiteral("updateLaterButton")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));

        // Escape closes the optional dialog in closingDropsTheDownload(). Here neither it nor the
        // back key may lead out, and both the state and the window are asked afterwards.
        key(Qt::Key_Escape);
        key(Qt::Key_Back);
        QCOMPARE(state_->topScreen(), AppRootState::TopScreen::UpdateRequired);
        QVERIFY(item(QStringLiteral("requiredUpdateDialog")));
        QVERIFY(test::saveWindowShot(*window_, QStringLiteral("update_required.png")));

        // The browser takes over, and the screen stays.
        key(Qt::Key_Return);
        QTRY_COMPARE(opened_.size(), 1);
        QVERIFY(item(QStringLiteral("requiredUpdateDialog")));
        QTRY_COMPARE(focusName(), QStringLiteral("updateButton"));
    }
};

// A window needs a GUI application, so this main is not the guiless one, which creates only a
// QCoreApplication.
QTEST_MAIN(UpdateDialogWindowTest)
#include "tst_update_dialog_window.moc"
