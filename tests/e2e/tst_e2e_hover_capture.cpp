// The hover card in the shipped application for a word that only the screen
// shows: another program's picture of a printed word, with no text on the
// accessibility bus, is read from a capture of the screen. The card shows the
// word's meaning, stays while the pointer rests on the word or on the card,
// goes once the pointer leaves both, and goes when the picture changes.

#include "appdriver.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace {

// Far from the word, the card and the picture's window.
const QPoint elsewhere(1240, 990);

} // namespace

class HoverCaptureEndToEndTest : public QObject
{
    Q_OBJECT

    QProcess m_picture;
    QPoint m_word;
    std::unique_ptr<AppDriver> m_app;

    // The card for the word, read from the screen; null when none came.
    AccessibleObject cardOverTheWord()
    {
        m_app->movePointer(m_word);
        return m_app->find(QString(), QStringLiteral("取词卡片"), 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        AppDriver::Options options;
        options.settings = {{QStringLiteral("hoverEnabled"), true}, {QStringLiteral("hoverDelay"), qint64(300)}};
        m_app = std::make_unique<AppDriver>(options);
        QVERIFY2(m_app->start(), qPrintable(m_app->lastError()));

        // Started after ours, so that it is in front.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_picture.setProcessEnvironment(env);
        m_picture.start(QStringLiteral(QUIVERA_WORDPICTURE), {QStringLiteral("garden")});
        QVERIFY(m_picture.waitForStarted());
        QVERIFY(m_app->waitUntil(
            [&] {
                while (m_picture.canReadLine()) {
                    const QStringList parts = QString::fromUtf8(m_picture.readLine()).trimmed().split(QLatin1Char(' '));
                    if (parts.value(0) == QLatin1String("word"))
                        m_word = QPoint(parts.value(1).toInt(), parts.value(2).toInt());
                    if (parts.value(0) == QLatin1String("ready"))
                        return true;
                }
                return false;
            },
            15000));
    }

    void cleanupTestCase()
    {
        m_picture.closeWriteChannel();
        if (!m_picture.waitForFinished(5000))
            m_picture.kill();
        m_app.reset();
    }

    void theCardShowsTheMeaningAndStaysOnTheWordAndTheCard()
    {
        const AccessibleObject card = cardOverTheWord();
        QVERIFY2(card, qPrintable(m_app->log()));
        QVERIFY2(m_app->findIn(card, QString(), QStringLiteral("garden"), 3000), qPrintable(m_app->dump(card)));
        QVERIFY2(m_app->findText(QStringLiteral("花园"), 3000, card), qPrintable(m_app->dump(card)));

        // Resting on the word: the picture is checked again meanwhile, and
        // the card itself inside the checked area is no change.
        QTest::qWait(2000);
        QVERIFY(card.isShowing());

        // Onto the card, resting on a button that shows its tool tip.
        const AccessibleObject speak = m_app->findIn(card, QString(), QStringLiteral("播放单词发音"), 3000);
        QVERIFY(speak);
        m_app->movePointer(speak.extents().center());
        QTest::qWait(2000);
        QVERIFY(card.isShowing());

        // Off the word and the card: it goes after a short grace time.
        m_app->movePointer(elsewhere);
        QVERIFY(m_app->waitUntil([&] { return !card.isShowing(); }, 3000));
    }

    void theCardGoesWhenThePictureUnderItChanges()
    {
        m_app->movePointer(elsewhere);
        QTest::qWait(500);
        const AccessibleObject card = cardOverTheWord();
        QVERIFY2(card, qPrintable(m_app->log()));
        m_picture.write("change\n");
        QVERIFY(m_app->waitUntil([&] { return !card.isShowing(); }, 4000));
    }
};

QTEST_MAIN(HoverCaptureEndToEndTest)
#include "tst_e2e_hover_capture.moc"
