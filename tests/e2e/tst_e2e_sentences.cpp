// Saved sentences and the cloze quiz in the shipped application: sentences
// written in 我的例句's editor and saved, listed as cards, and a round of the
// four-choice quiz over them played with the mouse and the keyboard to its
// transcript, with one wrong answer; a round left midway is offered again;
// a 近义词 option picked and explained; a word saved as an adjective asked
// as one; a rarer adjective spelt like the answer offered and explained.

#include "appdriver.h"

#include <QRegularExpression>
#include <QtTest>

#include <optional>

namespace {

struct Saved
{
    QString word;
    QString sentence;
};

// Words the dictionary knows with enough confusable words for a question,
// each standing in its sentence as written.
const Saved saved[] = {
    {QStringLiteral("abandon"), QStringLiteral("The committee decided to abandon the project after months of debate.")},
    {QStringLiteral("evidence"), QStringLiteral("Researchers argue that the decision ignored crucial evidence.")},
    {QStringLiteral("reduce"), QStringLiteral("The government promised to reduce emissions by half.")},
};

const QRegularExpression optionName(QStringLiteral("^[A-D]\\. (.*)$"));

// Saves one sentence of `word` in 我的例句 and starts a quiz over it, up to
// its question; false, with the tree in the log, when a step fails.
bool askOne(const AppDriver &app, const QString &word, const QString &sentence, const QString &translation = {})
{
    const auto fail = [&app] {
        qWarning().noquote() << app.dump();
        return false;
    };
    if (!app.click(QStringLiteral("push button"), QStringLiteral("我的例句"))
        || !app.click(QStringLiteral("push button"), QStringLiteral("＋ 添加例句"))
        || !app.click(QStringLiteral("text"), QStringLiteral("所属单词")))
        return fail();
    app.type(word);
    if (!app.click(QStringLiteral("text"), QStringLiteral("英文例句")))
        return fail();
    app.type(sentence);
    if (!translation.isEmpty()) {
        if (!app.click(QStringLiteral("text"), QStringLiteral("中文译文")))
            return fail();
        app.type(translation);
    }
    if (!app.click(QStringLiteral("push button"), QStringLiteral("保存到本地"))
        || !app.find(QString(), word + QStringLiteral("：") + sentence, 15000)
        || !app.click(QStringLiteral("push button"), QStringLiteral("开始自测 (1)"), 15000)
        || !app.find(QString(), QStringLiteral("第 1 / 1 题 · 例句语境填空"), 20000))
        return fail();
    return true;
}

// The texts of the question's options as shown, and the button of
// `wanted` among them.
struct Shown
{
    QStringList texts;
    std::optional<AccessibleObject> button;
};
Shown optionsShown(const AppDriver &app, const QString &wanted)
{
    Shown shown;
    for (const AccessibleObject &button : app.findAll(QStringLiteral("push button"), QString())) {
        const QRegularExpressionMatch match = optionName.match(button.name());
        if (!match.hasMatch())
            continue;
        shown.texts.append(match.captured(1));
        if (match.captured(1) == wanted)
            shown.button = button;
    }
    return shown;
}

} // namespace

class SentencesEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savedSentencesMakeAClozeRound()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("我的例句")));
        QVERIFY2(app.findText(QStringLiteral("还没有收藏或自建例句")), qPrintable(app.dump()));

        for (const Saved &item : saved) {
            QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("＋ 添加例句")));
            QVERIFY2(app.click(QStringLiteral("text"), QStringLiteral("所属单词")), qPrintable(app.dump()));
            app.type(item.word);
            QVERIFY(app.click(QStringLiteral("text"), QStringLiteral("英文例句")));
            app.type(item.sentence);
            QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("保存到本地")));
            // Back on the list, the sentence is a card of its own.
            QVERIFY2(app.find(QString(), item.word + QStringLiteral("：") + item.sentence, 15000), qPrintable(app.dump()));
        }

        const QString start = QStringLiteral("开始自测 (%1)").arg(std::size(saved));
        QVERIFY2(app.click(QStringLiteral("push button"), start, 15000), qPrintable(app.dump()));
        QVERIFY2(app.find(QString(), QStringLiteral("例句填空 · 四选一自测"), 20000), qPrintable(app.dump()));

        // The first question answered wrong with the mouse, the others right
        // with the number keys; Return goes on.
        QStringList words;
        for (const Saved &item : saved)
            words.append(item.word);
        for (qsizetype question = 0; question < qsizetype(std::size(saved)); ++question) {
            QVERIFY2(app.find(QString(), QStringLiteral("第 %1 / %2 题 · 例句语境填空").arg(question + 1).arg(std::size(saved))),
                     qPrintable(app.dump()));
            QList<AccessibleObject> options;
            qsizetype right = -1;
            for (const AccessibleObject &button : app.findAll(QStringLiteral("push button"), QString())) {
                const QRegularExpressionMatch match = optionName.match(button.name());
                if (!match.hasMatch())
                    continue;
                if (words.contains(match.captured(1)))
                    right = options.size();
                options.append(button);
            }
            QVERIFY2(options.size() == 4 && right >= 0, qPrintable(app.dump()));
            if (question == 0) {
                QVERIFY(app.click(options[(right + 1) % 4]));
                QVERIFY2(app.findText(QStringLiteral("已记入例句错题"), 15000), qPrintable(app.dump()));
            } else {
                app.keys(QString::number(right + 1));
                QVERIFY2(app.findText(QStringLiteral("✓ 回答正确！"), 15000), qPrintable(app.dump()));
            }
            app.keys(QStringLiteral("Return"));
        }

        QVERIFY2(app.find(QString(), QStringLiteral("本轮例句自测完成"), 15000), qPrintable(app.dump()));
        QVERIFY(app.findText(QStringLiteral("答对 2 / 3 · 正确率 67%")));
        QVERIFY(app.find(QStringLiteral("push button"), QStringLiteral("重练错题 (1)")));

        // Every answer counted a self-test on its sentence.
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("返回例句列表")));
        QVERIFY2(app.findText(QStringLiteral("已自测 1 次"), 15000), qPrintable(app.dump()));

        // A round left after one answer is offered again where it stopped.
        QVERIFY(app.click(QStringLiteral("push button"), start, 15000));
        QVERIFY(app.find(QString(), QStringLiteral("第 1 / %1 题 · 例句语境填空").arg(std::size(saved)), 20000));
        app.keys(QStringLiteral("1"));
        QVERIFY(app.find(QStringLiteral("push button"), QStringLiteral("下一题 →")));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("关闭例句填空 · 四选一自测")));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("我的例句")));
        QVERIFY2(app.find(QStringLiteral("push button"), QStringLiteral("继续自测 (1/%1)").arg(std::size(saved)), 15000),
                 qPrintable(app.dump()));
    }

    // Picking a wrong option says why it does not fit: a word of the
    // answer's meaning that the grammar rules out (近义词; never a verb of
    // the same meaning, "rejected" or "declined", which would be right
    // too), a rarer adjective spelt like the answer in an adjective's gap
    // (形近词; never a common one that may fit), and, short of a third word
    // to confuse, a form of the word itself that the gap's grammar rules
    // out (词形).
    void aWrongOptionIsExplained_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("why");
        QTest::addColumn<QStringList>("never");
        QTest::newRow("a synonym of another part of speech")
            << "refuse" << "He refused the offer without a word." << "refused" << "rejection"
            << QStringList{"近义词", "与「refuse」意思相近，但它是名词"} << QStringList{"rejected", "declined", "denied", "turned"};
        QTest::newRow("a rare look-alike of the answer's kind")
            << "frugal" << "Living a frugal life, the old teacher saved enough money to build a library." << "frugal" << "feudal"
            << QStringList{"与「frugal」拼写相近，意思却不同"} << QStringList{};
        QTest::newRow("a common look-alike the words around rule out")
            << "mutually" << "The two countries signed an agreement that is mutually beneficial to their economies." << "mutually"
            << "manually" << QStringList{"与「mutually」拼写相近，意思却不同"} << QStringList{};
        QTest::newRow("another form of a word of the stem")
            << "constantly" << "Modern teenagers constantly check their phones, even while eating meals with their families."
            << "constantly" << "constants" << QStringList{"n. 常数, 恒量", "与「constantly」同根，但它是名词，这里要填副词"}
            << QStringList{};
        QTest::newRow("a form the gap rules out")
            << "enrich" << "Travelling abroad can enrich your life in ways that no textbook ever could." << "enrich"
            << "enriching" << QStringList{"它是「enrich」的-ing 形式，这里要用动词原形"} << QStringList{};
        QTest::newRow("two forms the gap rules out")
            << "forbid" << "Students are forbidden to use mobile phones during the exam." << "forbidden" << "forbade"
            << QStringList{"词形", "它是「forbid」的过去式，这里要用过去分词"} << QStringList{"banned", "prohibited"};
        QTest::newRow("a look-alike in a form the gap rules out")
            << "dilemma" << "Should she accept the job abroad or stay near her parents? It was a real dilemma." << "dilemma"
            << "diplomas" << QStringList{"形近词", "它又是「diploma」的复数，这里要用单数"} << QStringList{"problem", "puzzle"};
    }
    void aWrongOptionIsExplained()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QString, answer);
        QFETCH(QString, option);
        QFETCH(QStringList, why);
        QFETCH(QStringList, never);
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(askOne(app, word, sentence));
        const Shown shown = optionsShown(app, option);
        QVERIFY2(shown.texts.size() == 4 && shown.texts.contains(answer) && shown.button, qPrintable(shown.texts.join(u',')));
        for (const QString &fits : std::as_const(never))
            QVERIFY2(!shown.texts.contains(fits), qPrintable(shown.texts.join(u',')));
        QVERIFY(app.click(*shown.button));
        for (const QString &text : std::as_const(why))
            QVERIFY2(app.findText(text, 15000), qPrintable(app.dump()));
    }

    // The answer means what the sentence's translation says it means,
    // though the dictionary gives that sense last: "seizure" in medicine.
    void theAnswerMeansWhatTheTranslationSays()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(askOne(app, QStringLiteral("seizure"), QStringLiteral("He suffered a seizure after hitting his head on the floor."),
                       QStringLiteral("他头撞到地板后癫痫发作了。")));
        bool clicked = false;
        for (const QChar label : QStringLiteral("ABCD"))
            clicked = clicked || app.click(QStringLiteral("push button"), QStringLiteral("%1. seizure").arg(label), 1000);
        QVERIFY2(clicked, qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("正确答案是「seizure」，意为：[医] 癫痫发作；n. 捕获"), 15000), qPrintable(app.dump()));
    }

    // A word saved as an adjective in a participle's spelling is asked as
    // the adjective: its own meaning, no form named.
    void aWordSavedAsAnAdjectiveIsAskedAsOne()
    {
        AppDriver app;
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(askOne(app, QStringLiteral("crowded"), QStringLiteral("The trains are always crowded during the rush hour.")));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("A. crowded"), 1000)
                     || app.click(QStringLiteral("push button"), QStringLiteral("B. crowded"), 1000)
                     || app.click(QStringLiteral("push button"), QStringLiteral("C. crowded"), 1000)
                     || app.click(QStringLiteral("push button"), QStringLiteral("D. crowded"), 1000),
                 qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("✓ 回答正确！"), 15000), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("正确答案是「crowded」，意为：a. 拥挤的")), qPrintable(app.dump()));
        QVERIFY2(!app.findText(QStringLiteral("过去分词"), 500), qPrintable(app.dump()));
    }
};

QTEST_GUILESS_MAIN(SentencesEndToEndTest)
#include "tst_e2e_sentences.moc"
