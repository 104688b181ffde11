// The shell's pure rules: which life the executable leads, the window
// arithmetic, the window level, and the update announcement's texts, gate
// and release page.

#include "app/launcharguments.h"
#include "app/prompts.h"
#include "app/windowgeometry.h"

#include <QTest>

using namespace WindowGeometry;

using OptionalRect = std::optional<QRect>;
using OptionalText = std::optional<QString>;

// Checks functions that take plain values and return plain values: argument parsing, window sizes
// and frames, the window level, alert texts, the announcement's gate and the release page address.
// Most tests come in pairs, where a _data function fills a table of named rows and its twin
// fetches the columns by name and compares the outcome. Rows do not depend on each other, so a new
// case is usually just a new row. The declarations here let the optional types and the gate be
// column types.
Q_DECLARE_METATYPE(OptionalRect)
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(Prompts::UpdateGate)

class TestRules : public QObject
{
    Q_OBJECT

private slots:
    void launchArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("applyUpdate");
        QTest::addColumn<QString>("jobPath");
        QTest::addColumn<QString>("lookup"); // "-" for none
        QTest::addColumn<int>("watchWaitMs");
        const QString program = QStringLiteral("/opt/quivera/bin/quivera");
        const QString none = QStringLiteral("-");
        QTest::newRow("no arguments") << QStringList{program} << false << QString() << none << 0;
        // The path is one argument and is kept whole, space included.
        QTest::newRow("apply with a job") << QStringList{program, "--apply-update", "/tmp/job one.json"} << true
                                          << QStringLiteral("/tmp/job one.json") << none << 0;
        QTest::newRow("apply alone") << QStringList{program, "--apply-update"} << false << QString() << none << 0;
        // The option needs exactly one argument after it. With none, or with two, the whole
        // request is dropped and the launch is an ordinary one.
        QTest::newRow("apply with two more") << QStringList{program, "--apply-update", "/tmp/job", "extra"} << false
                                             << QString() << none << 0;
        // The option counts only directly after the program name, so a path in its place is not
        // searched past.
        QTest::newRow("job path first") << QStringList{program, "/tmp/job", "--apply-update"} << false << QString()
                                        << none << 0;
        // This option does not make the process an installer or a watcher: all four fields keep
        // their defaults.
        QTest::newRow("started by the installer") << QStringList{program, "--update-started", "/tmp/job"} << false
                                                  << QString() << none << 0;
        QTest::newRow("other letter case") << QStringList{program, "--Apply-Update", "/tmp/job"} << false << QString()
                                           << none << 0;
        QTest::newRow("look a word up") << QStringList{program, "--lookup", "apple"} << false << QString()
                                        << QStringLiteral("apple") << 0;
        // The pieces become one phrase. Joining "take" and " off\n" with a space would leave two
        // spaces and a line break, and the result has neither.
        QTest::newRow("look a phrase up") << QStringList{program, "--lookup", "take", " off\n"} << false << QString()
                                          << QStringLiteral("take off") << 0;
        QTest::newRow("lookup without text") << QStringList{program, "--lookup"} << false << QString() << none << 0;
        // Watching fills the job path but leaves applyUpdate false, so a job path alone does not
        // mean that an update is to be applied.
        QTest::newRow("watch a job") << QStringList{program, "--watch-update", "/tmp/job", "25000"} << false
                                     << QStringLiteral("/tmp/job") << none << 25000;
        // A wait must be a plain positive whole number within the upper limit: no sign, no
        // fraction, no leading zero. A bad one also discards the job path, so a watch is never
        // left half filled in.
        const QStringList badWaits{"0", "-5", "600001", "2.5", "+25", "025", "", "soon"};
        for (const QString &wait : badWaits)
            QTest::addRow("watch with the wait '%s'", qPrintable(wait))
                << QStringList{program, "--watch-update", "/tmp/job", wait} << false << QString() << none << 0;
        QTest::newRow("watch without a wait") << QStringList{program, "--watch-update", "/tmp/job"} << false
                                              << QString() << none << 0;
    }

    void launchArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, applyUpdate);
        QFETCH(QString, jobPath);
        const LaunchArguments launch = LaunchArguments::parse(arguments);
        QCOMPARE(launch.applyUpdate, applyUpdate);
        QCOMPARE(launch.jobPath, jobPath);
        QFETCH(QString, lookup);
        // The dash stands for "no lookup". An empty string held in the optional would compare as
        // different, so a missing text must give no value at all.
        QCOMPARE(launch.lookup.value_or(QStringLiteral("-")), lookup);
        QFETCH(int, watchWaitMs);
        QCOMPARE(launch.watchWaitMs, watchWaitMs);
    }

    void firstSizes_data()
    {
        QTest::addColumn<OptionalRect>("available");
        QTest::addColumn<QSize>("main");
        QTest::addColumn<QSize>("settings");
        // Enough room for the preferred sizes. On smaller screens the main window keeps 40 free
        // across and 45 down, the settings window 65 each way.
        QTest::newRow("large screen") << OptionalRect(QRect(0, 25, 1440, 875)) << QSize(1160, 800) << QSize(900, 650);
        // Main: 1000 - 40 = 960 and 700 - 45 = 655. Settings: 1000 - 65 = 935 is more than the
        // preferred 900, so only the height shrinks, to 700 - 65 = 635.
        QTest::newRow("small screen") << OptionalRect(QRect(0, 0, 1000, 700)) << QSize(960, 655) << QSize(900, 635);
        QTest::newRow("very small screen") << OptionalRect(QRect(0, 0, 800, 600)) << QSize(760, 555)
                                           << QSize(735, 535);
        // Without a screen to measure, the preferred sizes are used unchanged.
        QTest::newRow("no screen") << OptionalRect() << QSize(1160, 800) << QSize(900, 650);
    }

    void firstSizes()
    {
        QFETCH(OptionalRect, available);
        QFETCH(QSize, main);
        QFETCH(QSize, settings);
        QCOMPARE(firstMainSize(available), main);
        QCOMPARE(settingsSize(available), settings);
    }

    void centring()
    {
        // Across: (1440 - 1160) / 2 = 140. Down: (875 - 800) / 2 is 37 in whole numbers, added to
        // the area's top at 25, which gives 62.
        QCOMPARE(centred(QSize(1160, 800), QRect(0, 25, 1440, 875)), QRect(140, 62, 1160, 800));
        // On a second screen to the left of the first.
        QCOMPARE(centred(QSize(900, 650), QRect(-1920, 0, 1920, 1080)), QRect(-1410, 215, 900, 650));
    }

    void savedFrames_data()
    {
        QTest::addColumn<OptionalText>("saved");
        QTest::addColumn<OptionalRect>("restored");
        QTest::newRow("nothing saved") << OptionalText() << OptionalRect();
        QTest::newRow("as saved") << OptionalText("100 80 900 640") << OptionalRect(QRect(100, 80, 900, 640));
        // Width and height are raised separately to the minimum of 760 by 520, and the position
        // stays as saved.
        QTest::newRow("below the minimum grows from its top-left corner")
            << OptionalText("200 150 700 500") << OptionalRect(QRect(200, 150, 760, 520));
        QTest::newRow("only the height below") << OptionalText("0 0 1000 400") << OptionalRect(QRect(0, 0, 1000, 520));
        // Only a 140 by 200 corner lies on the first screen, yet the frame is restored unmoved:
        // touching a screen is enough here.
        QTest::newRow("partly off screen") << OptionalText("1300 700 900 640")
                                           << OptionalRect(QRect(1300, 700, 900, 640));
        QTest::newRow("on the second screen") << OptionalText("-1500 100 900 640")
                                              << OptionalRect(QRect(-1500, 100, 900, 640));
        // No screen shares any point with this frame, so nothing is restored and the window cannot
        // open out of sight, for instance after a monitor was unplugged.
        QTest::newRow("off every screen") << OptionalText("3000 2000 900 640") << OptionalRect();
        QTest::newRow("left of every screen") << OptionalText("-3000 0 900 640") << OptionalRect();
        QTest::newRow("not a frame") << OptionalText("{{100, 80}, {900, 640}}") << OptionalRect();
        QTest::newRow("three numbers") << OptionalText("100 80 900") << OptionalRect();
        // A size of zero or less is refused outright and not raised to the minimum, unlike a size
        // that is merely too small.
        QTest::newRow("no width") << OptionalText("100 80 0 640") << OptionalRect();
        QTest::newRow("negative size") << OptionalText("100 80 -900 640") << OptionalRect();
        // Four readable numbers are not enough; a size far beyond any screen is refused as well,
        // though this frame would touch the first screen.
        QTest::newRow("absurdly large") << OptionalText("0 0 999999999 640") << OptionalRect();
        QTest::newRow("empty") << OptionalText("") << OptionalRect();
    }

    void savedFrames()
    {
        QFETCH(OptionalText, saved);
        QFETCH(OptionalRect, restored);
        // The second screen lies to the left of the first, so valid frames can have a negative x.
        const QList<QRect> screens{QRect(0, 0, 1440, 900), QRect(-1920, 0, 1920, 1080)};
        QCOMPARE(restoredFrame(saved, screens, QSize(760, 520)), restored);
    }

    // What is written must be readable again, negative positions included. Decoding knows nothing
    // of screens or minimum sizes; those rules belong to restoredFrame.
    void frameRoundTrip()
    {
        for (const QRect &frame : {QRect(100, 80, 900, 640), QRect(-1500, -20, 1160, 800)})
            QCOMPARE(decodeFrame(encodeFrame(frame)), OptionalRect(frame));
    }

    void windowLevel_data()
    {
        QTest::addColumn<bool>("alwaysOnTop");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("pinned") << true << false << true;
        // Full screen overrides the pin, so the window stays on top only when it is pinned and not
        // in full screen.
        QTest::newRow("pinned in full screen") << true << true << false;
        QTest::newRow("not pinned") << false << false << false;
        QTest::newRow("not pinned in full screen") << false << true << false;
    }

    void windowLevel()
    {
        QFETCH(bool, alwaysOnTop);
        QFETCH(bool, fullScreen);
        QFETCH(bool, onTop);
        QCOMPARE(staysOnTop(alwaysOnTop, fullScreen), onTop);
    }

    void titlebar()
    {
        // The flag changes only the last field; the two measures are the same in both states.
        QCOMPARE(titlebarMetrics(false), (TitlebarMetrics{14, 20, false}));
        QCOMPARE(titlebarMetrics(true), (TitlebarMetrics{14, 20, true}));
    }

    void updateAlert_data()
    {
        QTest::addColumn<bool>("hasPackage");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("message");
        const QString later = QStringLiteral("可以现在更新，也可以稍后在设置中查看。");
        const QString ready = QStringLiteral("新版已下载，安装后软件会重新打开。");
        QTest::newRow("no package") << false << false << false << "前往下载页面" << later;
        // Without a package the busy state changes nothing, since the download page is the only
        // thing to offer.
        QTest::newRow("no package, busy") << false << true << false << "前往下载页面" << later;
        QTest::newRow("package, busy") << true << true << false << "查看更新" << later;
        // Button and message follow different rules. Being busy decides the button before the
        // download is considered, while the message depends on the download alone, so this row
        // pairs 查看更新 with the text for a finished download.
        QTest::newRow("package, busy, downloaded") << true << true << true << "查看更新" << ready;
        QTest::newRow("package, idle") << true << false << false << "下载并安装" << later;
        QTest::newRow("package, idle, downloaded") << true << false << true << "更新并重启" << ready;
    }

    void updateAlert()
    {
        QFETCH(bool, hasPackage);
        QFETCH(bool, busy);
        QFETCH(bool, downloaded);
        QFETCH(QString, first);
        QFETCH(QString, message);
        // The three flags are passed by position as package, busy, downloaded. They share a type,
        // so swapping two would still compile and only the rows would show it.
        const Alert alert = Prompts::updateAlert({"2.7.0", hasPackage, busy, downloaded});
        QCOMPARE(alert.title, QStringLiteral("发现新版 2.7.0"));
        QCOMPARE(alert.message, message);
        QCOMPARE(alert.buttons, (QStringList{first, "稍后"}));
    }

    void updateGate_data()
    {
        QTest::addColumn<Prompts::UpdateGate>("gate");
        QTest::addColumn<bool>("prompt");
        // Only the two conditions that must hold are set; the four obstacles keep their defaults,
        // and the first row relies on those meaning "not there".
        const Prompts::UpdateGate open{.pending = true, .windowVisible = true};
        QTest::newRow("pending, nothing in the way") << open << true;
        // Copies the open gate and changes one field through a pointer to member, so each row
        // differs from the passing case in a single condition and a failure names its cause.
        auto with = [&](auto field, bool value) {
            Prompts::UpdateGate gate = open;
            gate.*field = value;
            return gate;
        };
        QTest::newRow("nothing pending") << with(&Prompts::UpdateGate::pending, false) << false;
        QTest::newRow("window hidden") << with(&Prompts::UpdateGate::windowVisible, false) << false;
        QTest::newRow("a sheet") << with(&Prompts::UpdateGate::sheetOpen, true) << false;
        QTest::newRow("a tour step") << with(&Prompts::UpdateGate::tourShowing, true) << false;
        QTest::newRow("a notice") << with(&Prompts::UpdateGate::noticePresent, true) << false;
        QTest::newRow("a modal window") << with(&Prompts::UpdateGate::modalOpen, true) << false;
    }

    void updateGate()
    {
        QFETCH(Prompts::UpdateGate, gate);
        QFETCH(bool, prompt);
        QCOMPARE(Prompts::mayPromptUpdate(gate), prompt);
    }

    void noticeButtons()
    {
        Notice plain{.title = "操作未完成", .message = "网络不可用"};
        QCOMPARE(Prompts::noticeAlert(plain), (Alert{"操作未完成", "网络不可用", {"知道了"}, false}));
        // A confirm text adds the cancel button after it, and the destructive mark passes through
        // to the alert.
        Notice confirm{.title = "需要权限", .message = "…", .confirm = "前往设置", .destructive = true};
        QCOMPARE(Prompts::noticeAlert(confirm), (Alert{"需要权限", "…", {"前往设置", "取消"}, true}));
    }

    void releasePage_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("page");
        const QString github = QStringLiteral("https://github.com/Orvalen/Quivera/releases/latest");
        QTest::newRow("default") << QString() << github;
        QTest::newRow("another host") << "https://mirror.example.org" << "https://mirror.example.org/Orvalen/Quivera/releases/latest";
        // The base path is kept, and its closing slash is not doubled when the rest is added.
        QTest::newRow("with a base path") << "http://127.0.0.1:8080/gh/" << "http://127.0.0.1:8080/gh/Orvalen/Quivera/releases/latest";
        QTest::newRow("not a web address") << "file:///etc" << github;
        // The scheme alone is not enough: an address with no host falls back to the default page.
        QTest::newRow("no host") << "https://" << github;
        QTest::newRow("a script") << "javascript:alert(1)" << github;
        // A path appended after the question mark would become part of the query and never reach
        // the release page, so such a base is refused.
        QTest::newRow("with a query") << "https://example.org/?next=evil" << github;
    }

    void releasePage()
    {
        QFETCH(QString, host);
        QFETCH(QString, page);
        QCOMPARE(Prompts::releasePage(host), QUrl(page));
    }
};

// Rectangles and sizes are plain values from Qt Core, so no display is needed to run these tests.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
