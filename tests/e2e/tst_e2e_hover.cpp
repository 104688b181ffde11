// The hover card in the shipped application: with hover lookup on, resting
// the real pointer on a word in another program's read-only text view shows
// the card, the card stays while the pointer rests there, and it goes once
// the pointer leaves the word and the card.

#include "appdriver.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

class HoverEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCardForAWordInAnotherProgramStaysThenGoes()
    {
        AppDriver::Options options;
        options.settings = {{QStringLiteral("hoverEnabled"), true}, {QStringLiteral("hoverDelay"), qint64(300)}};
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));

        // Another program, started after ours so that it is in front.
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        other.setProcessEnvironment(env);
        other.start(QStringLiteral(QUIVERA_TEXTWINDOW), {});
        QVERIFY(other.waitForStarted());
        QPoint word;
        QVERIFY(app.waitUntil(
            [&] {
                while (other.canReadLine()) {
                    const QStringList parts = QString::fromUtf8(other.readLine()).trimmed().split(QLatin1Char(' '));
                    if (parts.value(0) == QLatin1String("paragraph"))
                        word = QPoint(parts.value(1).toInt(), parts.value(2).toInt());
                    if (parts.value(0) == QLatin1String("ready"))
                        return true;
                }
                return false;
            },
            15000));

        app.movePointer(word);
        const AccessibleObject card = app.find(QString(), QStringLiteral("取词卡片"), 15000);
        QVERIFY2(card, qPrintable(app.log()));
        QTest::qWait(2000);
        QVERIFY(card.isShowing());

        // Off the word and the card: it goes after a short grace time.
        app.movePointer(QPoint(1240, 990));
        QVERIFY(app.waitUntil([&] { return !card.isShowing(); }, 3000));

        other.closeWriteChannel();
        if (!other.waitForFinished(5000))
            other.kill();
    }
};

QTEST_MAIN(HoverEndToEndTest)
#include "tst_e2e_hover.moc"
