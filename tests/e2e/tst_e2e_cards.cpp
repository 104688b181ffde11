// The stubborn-word sheet and its flash cards in the shipped application:
// a signed-in account's stubborn words come from the vocabulary service,
// the sheet opens from the title bar, one self-test round runs to its end on
// the keyboard, and a spelling round records a misspelling in the mistake
// book before the right spelling turns the card.

#include "appdriver.h"

#include "../core/fakevocabservice.h"

#include <QtTest>

class CardsEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selfTestAndSpellingRounds()
    {
        AppDriver::Options options;
        options.signedIn = true;
        AppDriver app(options);
        app.service()->addRecord(QStringLiteral("abandon"), 4, QStringLiteral("2026-12-18T08:00:00Z"), true);
        app.service()->addRecord(QStringLiteral("bleak"), 3, QStringLiteral("2026-12-19T08:00:00Z"), true);
        app.service()->addRecord(QStringLiteral("candid"), 2, QStringLiteral("2026-12-20T08:00:00Z"), true);
        QVERIFY2(app.start(), qPrintable(app.lastError()));

        // The title bar counts the list once the service has answered.
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("全部 3"), 30000), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("3 个单词"), 15000), qPrintable(app.dump()));
        QVERIFY(app.find(QStringLiteral("push button"), QStringLiteral("bleak")));

        // Self-test: Space turns, → rates 认识, three cards to the end.
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("卡片自测")));
        for (const QString &word : {QStringLiteral("abandon"), QStringLiteral("bleak"), QStringLiteral("candid")}) {
            QVERIFY2(app.find(QString(), QStringLiteral("卡片正面：") + word, 15000), qPrintable(app.dump()));
            app.keys(QStringLiteral("space"));
            const AccessibleObject known = app.find(QStringLiteral("push button"), QStringLiteral("认识"), 5000);
            QVERIFY2(known, qPrintable(app.dump()));
            QVERIFY(app.waitUntil([&] { return known.isEnabled(); }, 5000));
            app.keys(QStringLiteral("Right"));
        }
        QVERIFY2(app.findText(QStringLiteral("全部练习完成"), 10000), qPrintable(app.dump()));
        QVERIFY(app.findText(QStringLiteral("已掌握 3 / 3")));

        // Spelling: start again, misspell the first word, then spell it.
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("重新开始")));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("拼写默写")));
        const AccessibleObject field = app.find(QStringLiteral("text"), QStringLiteral("输入英文拼写"), 10000);
        QVERIFY2(field, qPrintable(app.dump()));
        QVERIFY(app.click(field));
        app.type(QStringLiteral("abandn"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.findText(QStringLiteral("第 6 位有误"), 10000), qPrintable(app.dump()));
        // The mistake book took it: the progress line says so.
        QVERIFY2(app.findText(QStringLiteral("· 已记入拼写错题"), 10000), qPrintable(app.dump()));
        app.keys(QStringLiteral("ctrl+a"));
        app.type(QStringLiteral("abandon"));
        const AccessibleObject known = app.find(QStringLiteral("push button"), QStringLiteral("认识"), 10000);
        QVERIFY2(known, qPrintable(app.dump()));
        QVERIFY(app.find(QString(), QStringLiteral("卡片背面：abandon")));
        QVERIFY(app.waitUntil([&] { return known.isEnabled(); }, 5000));
        app.keys(QStringLiteral("Right"));
        QVERIFY2(app.find(QStringLiteral("text"), QStringLiteral("输入英文拼写"), 10000), qPrintable(app.dump()));

        // Escape leaves the session for the list.
        app.keys(QStringLiteral("Escape"));
        QVERIFY2(app.find(QStringLiteral("push button"), QStringLiteral("卡片自测"), 10000), qPrintable(app.dump()));
    }

    // In spelling mode Space belongs to the spelling field, and nowhere else
    // does it act: not on the micro drill after the card has turned and come
    // back, not at "全部练习完成". The practice stays open.
    void spaceInSpellingModeKeepsThePracticeOpen()
    {
        AppDriver::Options options;
        options.signedIn = true;
        AppDriver app(options);
        app.service()->addRecord(QStringLiteral("abandon"), 4, QStringLiteral("2026-12-18T08:00:00Z"), true);
        app.service()->addRecord(QStringLiteral("bleak"), 3, QStringLiteral("2026-12-19T08:00:00Z"), true);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("全部 2"), 30000), qPrintable(app.dump()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("卡片自测"), 15000));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("拼写默写")));
        const AccessibleObject back = app.find(QStringLiteral("push button"), QStringLiteral("返回列表"));
        QVERIFY(back);
        // Space, then a moment for anything it might have started.
        const auto space = [&app] {
            app.keys(QStringLiteral("space"));
            QTest::qWait(600);
        };

        // A misspelling of "abandon" gives the word a micro drill.
        const AccessibleObject field = app.find(QStringLiteral("text"), QStringLiteral("输入英文拼写"), 10000);
        QVERIFY2(field, qPrintable(app.dump()));
        QVERIFY(app.click(field));
        app.type(QStringLiteral("abandn"));
        app.keys(QStringLiteral("Return"));
        QVERIFY2(app.findText(QStringLiteral("已记"), 10000), qPrintable(app.dump()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("翻卡模式")));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("拼写默写")));
        QVERIFY2(app.findText(QStringLiteral("拼写易错点 · 曾错 1 次"), 10000), qPrintable(app.dump()));
        space();
        QVERIFY(app.find(QStringLiteral("push button"), QStringLiteral("跳过，直接默写"), 0));

        // The card turns and comes back: the micro drill again, and Space
        // still does nothing.
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("跳过，直接默写")));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("直接看答案")));
        const AccessibleObject known = app.find(QStringLiteral("push button"), QStringLiteral("认识"), 5000);
        QVERIFY2(known && app.waitUntil([&] { return known.isEnabled(); }, 5000), qPrintable(app.dump()));
        app.keys(QStringLiteral("space"));
        QVERIFY2(app.find(QStringLiteral("push button"), QStringLiteral("跳过，直接默写"), 5000), qPrintable(app.dump()));
        QVERIFY(!back.isFocused());
        space();
        QVERIFY2(app.find(QStringLiteral("push button"), QStringLiteral("跳过，直接默写"), 0), qPrintable(app.dump()));
        QVERIFY(back.isShowing());

        // 1 picks the first option; both words spelt take the list to its end.
        app.keys(QStringLiteral("1"));
        QVERIFY(app.waitUntil([&] { return field.isFocused(); }, 5000));
        for (const QString &word : {QStringLiteral("abandon"), QStringLiteral("bleak")}) {
            QVERIFY(app.waitUntil([&] { return field.isFocused(); }, 5000));
            app.type(word);
            const AccessibleObject rate = app.find(QStringLiteral("push button"), QStringLiteral("认识"), 10000);
            QVERIFY2(rate && app.waitUntil([&] { return rate.isEnabled(); }, 5000), qPrintable(app.dump()));
            app.keys(QStringLiteral("1"));
        }
        QVERIFY2(app.findText(QStringLiteral("全部练习完成"), 10000), qPrintable(app.dump()));
        QVERIFY(!back.isFocused());
        space();
        QVERIFY2(app.findText(QStringLiteral("全部练习完成"), 0), qPrintable(app.dump()));
        QVERIFY(back.isShowing());
    }
};

QTEST_GUILESS_MAIN(CardsEndToEndTest)
#include "tst_e2e_cards.moc"
