// The hover card over a GTK 3 program's text, in the shipped application:
// resting the real pointer on a word of a GTK label or read-only text view
// shows the card with that word's meaning, and the card stays while the
// pointer rests there.

#include "appdriver.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace {

// The GTK program and the words it reports, by name.
struct GtkWindow
{
    QProcess process;
    QHash<QString, QPoint> points;

    bool start(const AppDriver &app)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Our X server and bus only; the test's offscreen platform is Qt's.
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        env.remove(QStringLiteral("NO_AT_BRIDGE"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(QUIVERA_PYTHON), {QStringLiteral(QUIVERA_GTKTEXTWINDOW)});
        if (!process.waitForStarted())
            return false;
        return app.waitUntil(
            [&] {
                while (process.canReadLine()) {
                    const QStringList parts = QString::fromUtf8(process.readLine()).trimmed().split(QLatin1Char(' '));
                    if (parts.size() >= 3)
                        points.insert(parts[0], QPoint(parts[1].toInt(), parts[2].toInt()));
                    if (parts.value(0) == QLatin1String("ready"))
                        return true;
                }
                return false;
            },
            20000);
    }

    ~GtkWindow()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

} // namespace

class HoverGtkEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // scripts/setup.sh installs Python's GTK 3 bindings and the bridge
        // that puts GTK programs on the accessibility bus.
        QVERIFY2(QFileInfo::exists(QStringLiteral(QUIVERA_PYTHON)), "python3 is missing");
        QProcess probe;
        probe.start(QStringLiteral(QUIVERA_PYTHON),
                    {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')")});
        QVERIFY(probe.waitForFinished(20000));
        QVERIFY2(probe.exitCode() == 0, "Python's GTK 3 bindings are missing (gir1.2-gtk-3.0, python3-gi)");
    }

    void theCardShowsTheMeaningOfAWordInAGtkProgram_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("meaning");
        // A label reads through its text interface; the text view is a
        // multi-line buffer whose second line holds the word.
        QTest::newRow("label") << QStringLiteral("manual") << QStringLiteral("手册");
        QTest::newRow("text view") << QStringLiteral("paragraph") << QStringLiteral("段落");
    }

    void theCardShowsTheMeaningOfAWordInAGtkProgram()
    {
        QFETCH(QString, word);
        QFETCH(QString, meaning);

        AppDriver::Options options;
        options.settings = {{QStringLiteral("hoverEnabled"), true}, {QStringLiteral("hoverDelay"), qint64(300)}};
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        app.movePointer(QPoint(1, 1));

        // Started after ours, so that it is in front.
        GtkWindow other;
        QVERIFY2(other.start(app), qPrintable(QString::fromUtf8(other.process.readAllStandardError())));
        QVERIFY(other.points.contains(word));

        app.movePointer(other.points.value(word));
        // The card of this word (a pointer left over from before may have
        // shown another one first).
        AccessibleObject card;
        const bool shown = app.waitUntil(
            [&] {
                card = app.find(QString(), QStringLiteral("取词卡片"), 0);
                return card && app.findIn(card, QStringLiteral("push button"), word, 0);
            },
            15000);
        QVERIFY2(shown, qPrintable(app.dump() + app.log()));
        QVERIFY2(app.findText(meaning, 5000, card), qPrintable(app.dump(card)));

        QTest::qWait(2000);
        QVERIFY(card.isShowing());
        QVERIFY(app.findText(meaning, 0, card));
    }
};

QTEST_MAIN(HoverGtkEndToEndTest)
#include "tst_e2e_hover_gtk.moc"
