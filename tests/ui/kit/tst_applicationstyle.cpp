// The application style: the menu bar's overflow arrow is drawn from the
// kit's symbols, so making a menu bar reads no picture file and loads no
// image plugin; every other standard icon is still the platform style's.
#include "ui/kit/applicationstyle.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace {

bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// Pixels of `icon` at 16 × 16 that are not transparent.
int drawnPixels(const QIcon &icon, QIcon::Mode mode)
{
    const QImage picture = icon.pixmap(QSize(16, 16), mode).toImage();
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn += qAlpha(picture.pixel(x, y)) > 0;
    return drawn;
}

} // namespace

class TestApplicationStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(new ApplicationStyle); }

    void aMenuBarLoadsNoImagePlugin()
    {
        QVERIFY(!imagePluginLoaded());
        QMainWindow window;
        QMenuBar *bar = window.menuBar();
        bar->addMenu(QStringLiteral("查词"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!imagePluginLoaded());

        const QList<QToolButton *> buttons = bar->findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), 1);
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            QVERIFY(drawnPixels(buttons.first()->icon(), mode) > 10);
    }

    void theOverflowArrowsAreDrawnAndTheRestIsThePlatforms()
    {
        QStyle *style = QApplication::style();
        for (QStyle::StandardPixmap arrow :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton})
            QVERIFY(drawnPixels(style->standardIcon(arrow), QIcon::Normal) > 10);
        QVERIFY(!style->standardIcon(QStyle::SP_ArrowBack).isNull());
    }
};

QTEST_MAIN(TestApplicationStyle)
#include "tst_applicationstyle.moc"
