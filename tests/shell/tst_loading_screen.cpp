// The loading screen in a real window: logo, spinner and message on the
// theme's background, its layout rules, the bar and the message cross-fade.
#include "shell/kit/qml_registration.h"
#include "shell/kit/style/app_theme.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace vindrel;

namespace {

// show() writes these bytes to the QML file unchanged, and QML is read as UTF-8, so the accented
// text must stay UTF-8. No progress is set, which keeps the bar hidden until a test sets one.
const char* kScene = R"QML(
import QtQuick
import Vindrel.Shell.Session
LoadingScreen {
    objectName: "screen"
    message: "Iniciando la aplicación"
}
)QML";

// Sum of the three channel differences, alpha left out: 0 for equal colours, 765 between black and
// white. A result under 24 allows 7 in each channel.
int distance(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

// Each test calls show() first, which builds view_; root(), child() and sceneRect() then read from
// that window. child() goes by objectName, so renaming an object in the QML breaks the tests.
class LoadingScreenTest : public QObject {
    Q_OBJECT
    test::TempDir dir_;
    std::unique_ptr<QQuickView> view_;

    QQuickItem* root() const { return view_->rootObject(); }
    // Searches the whole tree below the root. A missing name ends the program through qFatal, so
    // callers use the result without a null check.
    template <class T = QQuickItem> T* child(const char* name) const {
        T* found = root()->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
    QRect sceneRect(QQuickItem* item) const {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    }

    // WriteOnly truncates the file, so each call replaces the scene of the call before. The file
    // must be closed before showView loads it, or buffered bytes could be missing.
    void show(QSize size) {
        QFile file(dir_.file(QStringLiteral("loading.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kScene);
        file.close();
        view_ = test::showView(QUrl::fromLocalFile(file.fileName()), {}, size);
        QVERIFY2(view_->status() == QQuickView::Ready,
                 qPrintable(view_->errors().value(0).toString()));
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    }

  private slots:
    void initTestCase() { shell::registerShellQml(); }
    // Runs after every test function and data row, so no row sees the properties or running
    // animations of the one before.
    void cleanup() { view_.reset(); }

    void rendersLogoSpinnerAndMessageOnTheBackground() {
        show(QSize(800, 600));
        // The entrance runs once, in well under a second.
        QTRY_COMPARE(child("loadingLogo")->opacity(), 1.0);
        const QImage shot = view_->grabWindow();
        const shell::AppTheme theme = shell::buildAppTheme();

        // The pixel's centre (2.5, 2.5) lies at (2.5 * 800 + 2.5 * 600) / (800² + 600²) = 0.0035
        // of the diagonal, so the start colour is close enough; (797, 597) mirrors it at the other
        // end.
        QVERIFY(distance(shot.pixelColor(2, 2), theme.loadingGradientStart) < 24);
        QVERIFY(distance(shot.pixelColor(797, 597), theme.loadingGradientEnd) < 24);

        // The logo's V crosses the middle of its lower half in teal to blue.
        const QRect logo = sceneRect(child("loadingLogo"));
        const QColor v = shot.pixelColor(logo.center().x(), logo.top() + logo.height() * 62 / 100);
        QVERIFY2(v.blue() > 150 && v.green() > 120, qPrintable(v.name()));

        auto countNear = [&](QRect area, auto accept) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (accept(shot.pixelColor(x, y)))
                        ++n;
            return n;
        };
        const QRect spinner = sceneRect(child("loadingSpinner"));
        // Counting near pixels keeps the check independent of the angle at which the spinner was
        // grabbed and of its blended edges.
        QVERIFY(countNear(spinner, [&](QColor c) { return distance(c, theme.primary) < 60; }) > 20);

        const QRect message = sceneRect(child("loadingMessage"));
        QVERIFY(!message.isEmpty());
        QVERIFY(message.top() > spinner.bottom());
        // Looks for the drawn text itself, since a text item can have a size and still paint
        // nothing visible. Lightness runs from 0 to 255.
        QVERIFY(countNear(message, [](QColor c) { return c.lightness() > 110; }) > 20);
        QVERIFY(!child("loadingProgress")->isVisible());
    }

    // The background is a gradient along the diagonal from the top-left corner to the
    // bottom-right one: every point has the colour of its projection on that diagonal.
    void backgroundRunsAlongTheDiagonal_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("wide") << QSize(1280, 720);
        QTest::newRow("narrow") << QSize(400, 800);
    }
    void backgroundRunsAlongTheDiagonal() {
        QFETCH(QSize, window);
        show(window);
        QTRY_COMPARE(child("loadingLogo")->opacity(), 1.0);
        const QImage shot = view_->grabWindow();
        const shell::AppTheme theme = shell::buildAppTheme();
        const double w = window.width(), h = window.height();
        const auto expected = [&](double x, double y) {
            // Projection on the diagonal as a fraction of its length: 0 at the top-left corner, 1
            // at the bottom-right. At 1280 x 720 the top-right corner gives 1280² / (1280² + 720²)
            // = 0.76 and the bottom-left 0.24; at 400 x 800 they give 0.2 and 0.8.
            const double t = (x * w + y * h) / (w * w + h * h);
            const QColor a = theme.loadingGradientStart, b = theme.loadingGradientEnd;
            return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                                    a.greenF() + (b.greenF() - a.greenF()) * t,
                                    a.blueF() + (b.blueF() - a.blueF()) * t);
        };
        // The corners off the diagonal tell its direction; a few points away from the logo
        // and the texts.
        const QList<QPoint> points{{int(w) - 3, 2},          {2, int(h) - 3},
                                   {int(w) - 3, int(h) - 3}, {2, 2},
                                   {int(w) / 8, int(h) / 2}, {int(w) * 7 / 8, int(h) / 2}};
        for (const QPoint& p : points) {
            const QColor seen = shot.pixelColor(p);
            // The half pixel moves from the pixel's corner to its centre.
            const QColor want = expected(p.x() + 0.5, p.y() + 0.5);
            // The limit is for the sum of the channels, so one rounding step in each of them, 3 in
            // all, still passes.
            QVERIFY2(distance(seen, want) <= 4, qPrintable(QStringLiteral("(%1, %2): %3, not %4")
                                                               .arg(p.x())
                                                               .arg(p.y())
                                                               .arg(seen.name(), want.name())));
        }
    }

    void logoSize_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<qreal>("logo");
        QTest::addColumn<bool>("compact");
        QTest::newRow("wide") << QSize(1280, 720) << 320.0 << false;
        QTest::newRow("narrow") << QSize(400, 800) << 220.0 << true;
        QTest::newRow("small") << QSize(340, 300) << 168.0 << true;
        // In step with the height, the 168 of the row above would drop to 112; 160 is expected
        // instead.
        QTest::newRow("tiny") << QSize(200, 200) << 160.0 << true;
    }
    void logoSize() {
        QFETCH(QSize, window);
        QFETCH(qreal, logo);
        QFETCH(bool, compact);
        show(window);
        QCOMPARE(child("loadingLogo")->width(), logo);
        QCOMPARE(root()->property("compact").toBool(), compact);
    }

    void progressBar_data() {
        QTest::addColumn<QVariant>("progress");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<qreal>("value");
        // An invalid QVariant means no progress and hides the bar. A number shows it, held to
        // 0..1, so 1.3 becomes 1.0 and -0.2 gives an empty bar, not a hidden one.
        QTest::newRow("none") << QVariant() << false << 0.0;
        QTest::newRow("half") << QVariant(0.5) << true << 0.5;
        QTest::newRow("beyond one") << QVariant(1.3) << true << 1.0;
        QTest::newRow("negative") << QVariant(-0.2) << true << 0.0;
    }
    void progressBar() {
        QFETCH(QVariant, progress);
        QFETCH(bool, visible);
        QFETCH(qreal, value);
        show(QSize(800, 600));
        root()->setProperty("progress", progress);
        QCOMPARE(child("loadingProgress")->isVisible(), visible);
        QCOMPARE(child("loadingProgress")->property("value").toReal(), value);
    }

    void sameMessageDoesNotCrossFadeAgain() {
        show(QSize(800, 600));
        auto* fade = child<QObject>("messageCrossFade");
        QVERIFY(!fade->property("running").toBool());
        root()->setProperty("message", QStringLiteral("Descargando canales"));
        // The fade must start within setProperty itself, since no event loop runs between the two
        // lines. For the same reason the last check of running needs no wait.
        QVERIFY(fade->property("running").toBool());
        QTRY_VERIFY(!fade->property("running").toBool());
        root()->setProperty("message", QStringLiteral("Descargando canales"));
        QVERIFY(!fade->property("running").toBool());
        QCOMPARE(child("loadingMessage")->property("text").toString(),
                 QStringLiteral("Descargando canales"));
    }
};

QTEST_MAIN(LoadingScreenTest)
#include "tst_loading_screen.moc"
