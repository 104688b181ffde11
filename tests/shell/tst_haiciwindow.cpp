// The real Haici window under X: the module loads on the first open, the
// window shows, the unreachable site (the test's host is this machine, where
// nothing answers) gives the failure status, and a second open reuses the
// window.
#include "shell/haicilauncher.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {

bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

QList<QWidget *> haiciWindows()
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("海词词典"))
            found.append(widget);
    }
    return found;
}

} // namespace

class TestHaiciWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
    }

    void opensReusesAndReportsFailure()
    {
        HaiciLauncher launcher;
        QVERIFY(!webEngineMapped());

        QCOMPARE(launcher.open(QStringLiteral("a b")), std::nullopt);
        QVERIFY(launcher.loaded());
        QVERIFY(webEngineMapped());
        QCOMPARE(haiciWindows().size(), 1);
        QWidget *window = haiciWindows().constFirst();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(1000, 720));
        QCOMPARE(window->minimumSize(), QSize(600, 450));

        auto *status = window->findChild<QLabel *>(QStringLiteral("haiciStatus"));
        QVERIFY(status);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("暂时无法打开海词词典，请刷新或使用默认浏览器"), 30'000);
        bool addressShown = false;
        for (QWidget *child : window->findChildren<QWidget *>())
            addressShown = addressShown || child->accessibleName() == QStringLiteral("https://localhost/a%20b");
        QVERIFY(addressShown);

        // Closing only hides; the next open shows the same window.
        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(launcher.open(QStringLiteral("why?")), std::nullopt);
        QCOMPARE(haiciWindows(), QList<QWidget *>{window});
        QVERIFY(window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWidget *child : window->findChildren<QWidget *>()) {
                    if (child->accessibleName() == QStringLiteral("https://localhost/why%3F"))
                        return true;
                }
                return false;
            }(),
            30'000);
    }
};

int main(int argc, char *argv[])
{
    // Like the application, the test sets up no GL sharing at start: the
    // launcher does that when it first loads the module.
    // Without a display the test skips rather than fail to start.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHaiciWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_haiciwindow.moc"
