// The word page: its rules as tables (tags, definition and source, button
// titles, recall title, word forms, when the hint boxes show), and the page
// over a model on the fake engine: what it shows, and that its controls call
// the model.

#include "modelharness.h"

#include "model/tour.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/tourtargets.h"
#include "ui/pages/clampedlabel.h"
#include "ui/pages/definitionblock.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/mnemonicsection.h"
#include "ui/pages/recallmask.h"
#include "ui/pages/wordactions.h"
#include "ui/pages/wordforms.h"
#include "ui/pages/wordheader.h"
#include "ui/pages/wordhints.h"
#include "ui/pages/wordpage.h"
#include "ui/pages/wordtags.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The `\\n` in the translation is a backslash followed by the letter n, two characters as the
// dictionary stores them; the definition must turn them into a real line break. Ranks, stars and
// flags are texts here, since numbers are not read as such. In `exchange`, "s:apples" and
// "0:apple" give two word forms and "1:s" gives none.
const J appleReply = J::Object{
    {"word", "apple"},
    {"entry", J::Object{{"phonetic", "'æpl"},
                        {"translation", "n. 苹果, 家伙\\n[医] 苹果"},
                        {"tag", "zk gk"},
                        {"oxford", "1"},
                        {"collins", "3"},
                        {"bnc", "3021"},
                        {"exchange", "s:apples/0:apple/1:s"}}},
    {"spellingSuggestions", J::Array()},
};

// The null entry stands for a word the local dictionary does not hold. With no local definition
// the page can offer the spellings, and the definition then depends on the online answer, so a
// test using this reply scripts `dictionary.online` as well.
const J notFoundReply = J::Object{
    {"word", "applle"},
    {"entry", J()},
    {"spellingSuggestions", J::strings({"apple", "apply"})},
};

// Every shown label's text under `root`, for "is it shown" checks.
QStringList shownTexts(const QWidget *root)
{
    // `isVisibleTo(root)` asks whether the label would be on show if `root` were, so the result
    // does not depend on the window itself. A ClampedLabel is read through `fullText()`, which
    // keeps the comparison independent of where its lines are cut. The list is a snapshot: call
    // again after the model changes.
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root))
            continue;
        const auto *clamped = qobject_cast<const ClampedLabel *>(label);
        texts.append(clamped ? clamped->fullText() : label->text());
    }
    return texts;
}

// Finds the first button with exactly this accessible name that is not hidden. Hidden buttons are
// passed over, so a null result means "not on offer", and the tests use `!buttonNamed(...)` for
// just that. A button whose title changes has to be looked up again under its new name.
QAbstractButton *buttonNamed(const QWidget *root, const QString &name)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name && button->isVisibleTo(root))
            return button;
    return nullptr;
}

// Compares `text()` as it stands, without the ClampedLabel case of shownTexts, so it suits short
// labels such as a tag or the source. It returns the label itself, which lets a test go on to read
// its tool tip.
QLabel *labelShowing(const QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == text && label->isVisibleTo(root))
            return label;
    return nullptr;
}

// A search field above a word page in one active window, as in the main
// view: where the keyboard goes from the page and back.
struct FieldAndPage
{
    // The field exists before the page does, because member initializers run ahead of this body.
    // The page keeps working with `model`, so the harness that owns the model has to be declared
    // before this struct in a test and so be destroyed after it.
    explicit FieldAndPage(AppModel &model)
    {
        auto *layout = new QVBoxLayout(&window);
        field->setAccessibleName("查询");
        layout->addWidget(field);
        layout->addWidget(new WordPage(model, false, &window));
        window.resize(900, 760);
    }

    // Keyboard focus only works in an active window, and activation is granted by the window
    // system some time after the request. Callers must check the result before they send keys;
    // false means the window did not become active within the time limit.
    bool activate()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // Declared ahead of `field`, whose initializer takes this widget's address; swapping the two
    // would hand out a parent that is not yet constructed. As parent it also deletes the field,
    // the layout and the page, so `field` is a plain pointer that nobody deletes.
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
};

// Lets a table row write an entry as a braced list of members and still stream a value of type J,
// which is the type the `entry` columns are declared with.
J entryWith(J::Object members)
{
    return J(std::move(members));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like a test plus
// `_data` fills a table, and the test then runs once for each row. QFETCH finds a column by the
// variable's name and type at run time, so renaming one means renaming the other.
class TestWordPage : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. Pinning the light appearance and reduced motion makes the
    // results independent of the desktop settings of the machine the tests run on.
    void initTestCase()
    {
        Palette::setAppearanceOverride(Appearance::Light);
        Palette::setReduceMotionOverride(true);
    }

    // ---- pure rules ----

    void tags_data()
    {
        // The tags come from three members in a fixed order: exam codes from `tag`, then the core
        // word mark from `oxford`, then the stars from `collins`. Missing members and a null entry
        // add nothing.
        QTest::addColumn<J>("entry");
        QTest::addColumn<QStringList>("tags");
        // Splitting "cet4  ky xyz" at spaces leaves an empty piece between the two spaces, which
        // must not become an empty tag. The two known codes get their titles; `xyz` is not in the
        // table and is shown as XYZ rather than dropped.
        QTest::newRow("exam codes in order, unknown upper-cased, two spaces")
            << entryWith({{"tag", "cet4  ky xyz"}}) << QStringList{"CET-4", "考研", "XYZ"};
        // A count of 7 is cut to five stars, so a strange value cannot stretch the row. The input
        // order of the members plays no part in the order of the tags.
        QTest::newRow("core word and stars after the exams, stars capped at five")
            << entryWith({{"tag", "gk"}, {"oxford", "1"}, {"collins", "7"}})
            << QStringList{"高考", "核心词汇", "★★★★★"};
        QTest::newRow("duplicates kept") << entryWith({{"tag", "gk gk"}}) << QStringList{"高考", "高考"};
        // Only the space separates codes. With a tab between them "gk\tzk" is one unknown code, so
        // the whole piece is upper-cased and neither exam title appears.
        QTest::newRow("a tab is not a separator") << entryWith({{"tag", "gk\tzk"}}) << QStringList{"GK\tZK"};
        // The star count is parsed strictly as a whole text: a plus sign is accepted, a leading
        // space is not, and anything that is empty, zero or negative gives no star tag at all, not
        // an empty one.
        QTest::newRow("signed star count") << entryWith({{"collins", "+2"}}) << QStringList{"★★"};
        QTest::newRow("no stars for 0") << entryWith({{"collins", "0"}}) << QStringList{};
        QTest::newRow("no stars for -2") << entryWith({{"collins", "-2"}}) << QStringList{};
        QTest::newRow("no stars for empty") << entryWith({{"collins", ""}}) << QStringList{};
        QTest::newRow("no stars for a padded count") << entryWith({{"collins", " 3"}}) << QStringList{};
        // A JSON number 3 or 1 is not taken for the text "3" or "1". Both members are ignored when
        // their type is wrong.
        QTest::newRow("numbers are not texts") << entryWith({{"collins", 3}, {"oxford", 1}}) << QStringList{};
        QTest::newRow("oxford other than 1") << entryWith({{"oxford", "0"}}) << QStringList{};
        QTest::newRow("not an object") << J() << QStringList{};
    }

    void tags()
    {
        QFETCH(J, entry);
        QFETCH(QStringList, tags);
        QCOMPARE(wordTags(entry), tags);
    }

    void definition_data()
    {
        // The first four columns are what the two functions are given; the last three are what
        // they must return. `text` belongs to definitionText, while `source` and `toolTip` belong
        // to definitionSource, and the two can disagree about whether a local definition exists.
        QTest::addColumn<QString>("word");
        QTest::addColumn<J>("entry");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<J>("online");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("toolTip");
        // A complete online answer: a meaning, the label of its source, and an attribution that
        // becomes the tool tip.
        const J online = J::Object{{"meaning", "网络释义"}, {"sourceLabel", "某词典"}, {"sourceAttribution", "来自某处"}};
        QTest::newRow("before any lookup") << QString() << J() << false << J() << "在左侧输入英文或中文查词。"
                                           << QString() << QString();
        // Loading is true here, yet the local text is shown: a local definition does not wait for
        // the online one. The rank "12345" is shown as 12,345 because the test passes an English
        // locale.
        QTest::newRow("local with written line breaks and a rank")
            << "apple" << entryWith({{"translation", "n. 苹果\\n[医] 苹果"}, {"bnc", "12345"}}) << true << J()
            << "n. 苹果\n[医] 苹果" << "内置词库" << "BNC 词频排名 12,345";
        QTest::newRow("local kept untrimmed") << "x" << entryWith({{"translation", " n. 甲 "}}) << false << J()
                                              << " n. 甲 " << "内置词库" << QString();
        // The rank is used only when it is a text holding a positive number. This row and the next
        // two give it as a JSON number, as "0" and as "-5"; each leaves the tool tip empty while
        // the definition and its source stay as they were.
        QTest::newRow("rank as a number: no tool tip")
            << "x" << entryWith({{"translation", "n. 甲"}, {"bnc", 12}}) << false << J() << "n. 甲" << "内置词库"
            << QString();
        QTest::newRow("rank 0: no tool tip") << "x" << entryWith({{"translation", "n. 甲"}, {"bnc", "0"}}) << false
                                             << J() << "n. 甲" << "内置词库" << QString();
        QTest::newRow("negative rank: no tool tip")
            << "x" << entryWith({{"translation", "n. 甲"}, {"bnc", "-5"}}) << false << J() << "n. 甲" << "内置词库"
            << QString();
        // The two functions judge this translation differently. As stored, it holds backslashes
        // and letters, so it is not blank and the source counts as local. Once the written breaks
        // become real ones, only white space is left, so the text falls through to the online path
        // and, with loading true, shows the searching message.
        QTest::newRow("only written line breaks: source local, text online path")
            << "x" << entryWith({{"translation", "\\n \\n"}}) << true << J() << "正在查找释义…" << "内置词库"
            << QString();
        // Real white space is blank for both functions, so text, label and tool tip all come from
        // the online answer.
        QTest::newRow("spaces and newlines: no local definition")
            << "x" << entryWith({{"translation", " \n "}}) << false << online << "网络释义" << "某词典" << "来自某处";
        QTest::newRow("waiting for the online definition") << "x" << J() << true << J() << "正在查找释义…" << QString()
                                                           << QString();
        // The meaning is tested for being empty, not for being blank: two spaces are shown as two
        // spaces. The source line is on show too, with no label and no tool tip, because there is
        // an online answer.
        QTest::newRow("online meaning of spaces shown as it is")
            << "x" << J() << false << J(J::Object{{"meaning", "  "}}) << "  " << QString() << QString();
        // An online answer without a meaning gives the "no definition" text, but its attribution
        // still reaches the tool tip.
        QTest::newRow("online without a label")
            << "x" << J() << false << J(J::Object{{"sourceAttribution", "来自某处"}})
            << "暂无释义。可在海词词典中查看。" << QString() << "来自某处";
        QTest::newRow("nothing at all") << "x" << J() << false << J() << "暂无释义。可在海词词典中查看。" << QString()
                                        << QString();
    }

    void definition()
    {
        QFETCH(QString, word);
        QFETCH(J, entry);
        QFETCH(bool, loading);
        QFETCH(J, online);
        QFETCH(QString, text);
        QFETCH(QString, source);
        QFETCH(QString, toolTip);
        QCOMPARE(definitionText(word, entry, loading, online), text);
        // The locale is passed in, which keeps the digit grouping of the rank the same on every
        // machine.
        const DefinitionSource shown = definitionSource(entry, online, QLocale(QLocale::English));
        // The source line is expected when there is a label, a tool tip or any online answer. The
        // last part matters for the row whose meaning is two spaces: label and tool tip are both
        // empty, and the line must be shown all the same.
        QCOMPARE(shown.shown, !source.isEmpty() || !toolTip.isEmpty() || !online.isNull());
        QCOMPARE(shown.label, source);
        QCOMPARE(shown.toolTip, toolTip);
    }

    void todayButton_data()
    {
        // `enabled` is the answer for a given word with the second argument false; the test adds
        // the other cases itself. The rows fall into two groups: states that leave nothing to do
        // or are still loading disable the button, while those that ask for a retry or a check
        // keep it enabled.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("learned") << "AlreadyLearned" << "已学过" << false;
        QTest::newRow("today") << "AlreadyToday" << "已计划新学" << false;
        QTest::newRow("planned") << "Planned" << "已计划新学" << false;
        QTest::newRow("added") << "Added" << "已计划新学" << false;
        QTest::newRow("loading") << "Loading" << "正在获取学习状态…" << false;
        QTest::newRow("missing") << "Missing" << "墨墨未收录" << false;
        QTest::newRow("failed") << "Failed" << "重新获取学习状态" << true;
        QTest::newRow("sync") << "SyncRequired" << "核对学习记录" << true;
        QTest::newRow("verification") << "PendingVerification" << "核对今日新学" << true;
        QTest::newRow("none yet") << "" << "＋ 今日新学" << true;
        // An unlisted status falls back to the plain title and an enabled button, the same as no
        // status. The comparison is exact, so "added" in lower case is also unlisted and does not
        // disable the button as "Added" does.
        QTest::newRow("a status the table does not list") << "Postponed" << "＋ 今日新学" << true;
        QTest::newRow("compared exactly") << "added" << "＋ 今日新学" << true;
    }

    void todayButton()
    {
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        QCOMPARE(todayLabel(status), title);
        // The column holds only for a word and a false second argument. The two checks below show
        // that an empty word, or true as second argument, disables the button in every row, even
        // where the status alone would allow a click.
        QCOMPARE(todayButtonEnabled("apple", false, status), enabled);
        QVERIFY(!todayButtonEnabled("", false, status));
        QVERIFY(!todayButtonEnabled("apple", true, status));
    }

    void cloudButton()
    {
        // The first argument outranks the second: with both true, the title says that saving is
        // under way, not that the word is in the book.
        QCOMPARE(cloudButtonTitle(false, false), "＋ 加入云词本");
        QCOMPARE(cloudButtonTitle(false, true), "✓ 已加入云词本");
        QCOMPARE(cloudButtonTitle(true, true), "正在保存…");
        // The button is enabled only with a word and all three flags false. Each check below
        // changes one condition alone, so a flag that stopped counting would be caught by its own
        // line.
        QVERIFY(cloudButtonEnabled("apple", false, false, false));
        QVERIFY(!cloudButtonEnabled("", false, false, false));
        QVERIFY(!cloudButtonEnabled("apple", true, false, false));
        QVERIFY(!cloudButtonEnabled("apple", false, true, false));
        QVERIFY(!cloudButtonEnabled("apple", false, false, true));
    }

    void recallTitles_data()
    {
        // Counts 0 and 1 share the title without a number, since nothing is being repeated; from 2
        // on the count is part of the title. It is written plainly, so 12345 stays 12345, unlike
        // the rank in the definition's tool tip.
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("title");
        QTest::newRow("first lookup") << qint64(1) << "先回想 2 秒「take」的意思";
        QTest::newRow("never counted") << qint64(0) << "先回想 2 秒「take」的意思";
        QTest::newRow("second") << qint64(2) << "第 2 次查「take」，先回想 2 秒";
        QTest::newRow("third") << qint64(3) << "第 3 次查「take」，先回想 2 秒";
        QTest::newRow("no digit grouping") << qint64(12345) << "第 12345 次查「take」，先回想 2 秒";
    }

    void recallTitles()
    {
        QFETCH(qint64, count);
        QFETCH(QString, title);
        QCOMPARE(recallTitle("take", count), title);
        QCOMPARE(recallBadge(false), "回想 2 秒");
        QCOMPARE(recallBadge(true), "可以查看了");
    }

    void wordForms_data()
    {
        // The text is split at slashes into pieces, and each piece at a colon into a code and a
        // form. A piece that does not yield both a known code and a form is skipped without
        // disturbing the rest.
        QTest::addColumn<QString>("exchange");
        QTest::addColumn<QList<WordForm>>("forms");
        QTest::newRow("two pairs") << "p:went/d:gone"
                                   << QList<WordForm>{{"过去式", "went"}, {"过去分词", "gone"}};
        // Of the four pieces, `x:foo` has an unknown code, `pwent` has no colon, and the form
        // after `s:` is empty once trimmed. Only `3:goes` is left.
        QTest::newRow("unknown code, no colon, blank form skipped")
            << "x:foo/pwent/s:  /3:goes" << QList<WordForm>{{"第三人称单数", "goes"}};
        QTest::newRow("empty pieces") << "//p:ran//" << QList<WordForm>{{"过去式", "ran"}};
        // The first colon after the code ends it and later ones are kept, so "p:a:b" is code p
        // with the form "a:b". In the next row the colons in front of the code are passed over,
        // which makes "::r:bigger" code r.
        QTest::newRow("later colons belong to the form") << "p:a:b" << QList<WordForm>{{"过去式", "a:b"}};
        QTest::newRow("leading colons skipped") << "::r:bigger" << QList<WordForm>{{"比较级", "bigger"}};
        QTest::newRow("nothing after the colon") << "p:/t:" << QList<WordForm>{};
        // The form is trimmed but the code is not: " p" is a different code from "p", so the piece
        // is skipped.
        QTest::newRow("a code with a leading space") << " p:went" << QList<WordForm>{};
        QTest::newRow("codes are case-sensitive") << "P:went" << QList<WordForm>{};
        // Two pieces with code p give two entries in the order written; the second neither
        // replaces the first nor is merged with it.
        QTest::newRow("form trimmed, order and repeats kept")
            << "0:run/p: ran /p:runned/i:running"
            << QList<WordForm>{{"原形", "run"}, {"过去式", "ran"}, {"过去式", "runned"}, {"现在分词", "running"}};
        QTest::newRow("all skipped") << "1:d/9:x" << QList<WordForm>{};
    }

    void wordForms()
    {
        QFETCH(QString, exchange);
        QFETCH(QList<WordForm>, forms);
        QCOMPARE(parseWordForms(exchange), forms);
    }

    void wordFormLinksRoundTrip_data()
    {
        // Each form contains something that a link could mangle: a space, a letter outside ASCII,
        // or a slash that could be taken for a path separator. It has to come back whole from the
        // link.
        QTest::addColumn<QString>("form");
        QTest::newRow("plain") << "went";
        QTest::newRow("a space") << "run into";
        QTest::newRow("non-ASCII") << "café";
        QTest::newRow("a slash") << "and/or";
    }

    void wordFormLinksRoundTrip()
    {
        QFETCH(QString, form);
        // The link is optional, so it is checked first; reading an empty optional through `*` or
        // `->` would be undefined behaviour. The last comparison sends the link back through
        // LinkHandler, which ties the writing and the reading of these links together.
        const std::optional<QString> link = wordFormLink(form);
        QVERIFY(link);
        QVERIFY(link->startsWith("quivera://word/"));
        QVERIFY(!link->contains(u' '));
        QCOMPARE(LinkHandler::appSchemeWord(*link), std::optional(form));
    }

    void hintRules()
    {
        // The two entries differ only in whether the translation holds more than white space. A
        // blank one counts like no entry at all, so the spellings are offered for it; an empty
        // list of suggestions hides the box in any case.
        const J local = entryWith({{"translation", "n. 苹果"}});
        const J blank = entryWith({{"translation", " \n"}});
        QVERIFY(showsSpellingSuggestions(J(), {"apple"}));
        QVERIFY(showsSpellingSuggestions(blank, {"apple"}));
        QVERIFY(!showsSpellingSuggestions(local, {"apple"}));
        QVERIFY(!showsSpellingSuggestions(J(), {}));

        // Three lookups are the threshold: 3 shows the hint, 2 does not. Either flag being true,
        // or an empty word, hides it whatever the count.
        QVERIFY(showsRepeatHint(false, "apple", 3, false));
        QVERIFY(!showsRepeatHint(false, "apple", 2, false));
        QVERIFY(!showsRepeatHint(true, "apple", 3, false));
        QVERIFY(!showsRepeatHint(false, "apple", 3, true));
        QVERIFY(!showsRepeatHint(false, "", 3, false));
        QCOMPARE(repeatHintText(3), "已查 3 次 · 容易忘记，建议加入云词本巩固");

        // The members are, in order, the word, the form found in the sentence, the sentence, its
        // translation and the source. "Apple" must match the page's "apple", so letter case is
        // ignored.
        const PendingWordContext pending{"Apple", "apples", "I ate two apples.", "两个苹果。", "剪贴板"};
        QVERIFY(showsPendingSentence(pending, "apple"));
        QVERIFY(!showsPendingSentence(pending, "pear"));
        QVERIFY(!showsPendingSentence(pending, ""));
        QVERIFY(!showsPendingSentence(std::nullopt, "apple"));
        QCOMPARE(pendingSourceText("剪贴板"), "来自「剪贴板」");
        QCOMPARE(pendingSaveTitle(false), "＋ 收藏例句");
        QCOMPARE(pendingSaveTitle(true), "✓ 已收藏");
    }

    void phoneticAndTitle()
    {
        // An empty phonetic has two meanings. With a word the line stays empty, because the word
        // simply has none; without a word the page is at its start and the line holds the tagline
        // instead.
        QCOMPARE(phoneticLine("'æpl", "apple"), "/'æpl/");
        QCOMPARE(phoneticLine("", "apple"), "");
        QCOMPARE(phoneticLine("", ""), "你的桌面英汉词典");
        QCOMPARE(wordTitle(""), "查词");
        QCOMPARE(wordTitle("apple"), "apple");
    }

    // The phonetic as the pages' word lists show it.
    void phoneticText_data()
    {
        // Slashes are left alone only when both ends have one. "/x" has one end only, so it is
        // wrapped like a bare text and becomes "//x/". White space alone gives an empty text, not
        // a pair of slashes.
        QTest::addColumn<QString>("phonetic");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bare") << "'æpl" << "/'æpl/";
        QTest::newRow("already between slashes") << "/ˈæp.əl/" << "/ˈæp.əl/";
        QTest::newRow("one slash only") << "/x" << "//x/";
        QTest::newRow("empty") << "  " << "";
    }

    void phoneticText()
    {
        QFETCH(QString, phonetic);
        QFETCH(QString, shown);
        QCOMPARE(WordPage::phoneticText(phonetic), shown);
    }

    void titleKeepsToTwoLines()
    {
        // The first word is too long for 120 pixels at this size, so it has to be broken inside
        // the word, and the last permitted line ends in an ellipsis. At 100000 pixels everything
        // fits on one line. The accessible name keeps the full text, so a screen reader is not
        // given the cut one.
        ClampedLabel label(2);
        label.setFont(QFont(label.font().family(), 20));
        label.setFullText("pneumonoultramicroscopicsilicovolcanoconiosis and more words after it");
        const QStringList lines = label.linesFor(120);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(u'…'));
        QCOMPARE(label.linesFor(100000).size(), 1);
        QCOMPARE(label.accessibleName(), label.fullText());
    }

    // ---- the page ----

    void emptyPageThenEntry()
    {
        // The harness owns the model and is declared before the page, here and in the tests below.
        // Locals are destroyed in reverse order, so the page goes first and does not outlive the
        // model it refers to.
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();

        QStringList texts = shownTexts(&page);
        for (const QString &expected : {QStringLiteral("查词"), QStringLiteral("你的桌面英汉词典")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        QCOMPARE(page.definition()->text(), "在左侧输入英文或中文查词。");
        QVERIFY(!labelShowing(&page, "内置词库"));
        for (const QString &name : {QStringLiteral("英音"), QStringLiteral("美音"), QStringLiteral("海词词典"),
                                    QStringLiteral("＋ 加入云词本"), QStringLiteral("＋ 今日新学")}) {
            // Without a word the buttons are on show but disabled, so both parts are checked: a
            // missing button would fail here just as an enabled one would.
            QAbstractButton *button = buttonNamed(&page, name);
            QVERIFY2(button && !button->isEnabled(), qPrintable(name));
        }
        QCOMPARE(TourTargets::markOf(page.scrollArea()), std::optional(TourTarget::wordViewport));
        // No forms panel exists until a word has forms. Later it is kept and merely hidden, so
        // code using `wordForms()` has to allow for both null and a hidden panel.
        QVERIFY(!page.wordForms());

        // The third argument is the one that starts recall mode; with false the definition is
        // shown at once. The reply arrives later, so `settle()` must run before the page is read.
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());
        texts = shownTexts(&page);
        for (const QString &expected : {QStringLiteral("apple"), QStringLiteral("/'æpl/"), QStringLiteral("中考"),
                                        QStringLiteral("高考"), QStringLiteral("核心词汇"), QStringLiteral("★★★"),
                                        QStringLiteral("内置词库"), QStringLiteral("中文释义")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        QVERIFY(!texts.contains("你的桌面英汉词典"));
        QVERIFY(!texts.contains("未找到精确匹配，你是不是要查："));
        // The cloud button casts a shadow inside the card: painting it onto
        // the window must work.
        page.repaint();
        QCOMPARE(page.definition()->text(), "n. 苹果, 家伙\n[医] 苹果");
        // Only the words before the number are compared, so the check holds however the digits of
        // 3021 are grouped.
        QVERIFY(labelShowing(&page, "内置词库")->toolTip().startsWith("BNC 词频排名 "));
        QVERIFY(buttonNamed(&page, "英音")->isEnabled());
        QVERIFY(buttonNamed(&page, "＋ 加入云词本")->isEnabled());

        // The forms the text holds, in its order; the unknown code is left out.
        QVERIFY(page.wordForms() && page.wordForms()->isVisibleTo(&page));
        QCOMPARE(page.wordForms()->forms(), (QList<WordForm>{{"复数", "apples"}, {"原形", "apple"}}));
        QVERIFY(buttonNamed(&page, "复数 apples"));

        // A word without forms hides the panel.
        model.setEntry(J(J::Object{{"translation", "n. 梨"}}));
        // The entry was replaced without a lookup, so this also shows that the page follows the
        // model's entry by itself. The tags of the former entry have to go too.
        QVERIFY(!page.wordForms()->isVisibleTo(&page));
        QVERIFY(!labelShowing(&page, "中考"));
    }

    void compactLayout()
    {
        ModelHarness h;
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();
        WordActions *actions = page.header()->actions();
        QCOMPARE(page.header()->title()->font().pixelSize(), 34);
        QCOMPARE(actions->cloudButton()->y(), actions->todayButton()->y());

        page.setCompact(true);
        // The new layout is applied when events are processed, not inside `setCompact`, so the
        // position is polled. Side by side the two buttons share one y; in the compact form the
        // second has the larger one.
        QTRY_VERIFY(actions->todayButton()->y() > actions->cloudButton()->y());
        QCOMPARE(page.header()->title()->font().pixelSize(), 29);
        QCOMPARE(actions->cloudButton()->width(), 118);
        QCOMPARE(actions->todayButton()->width(), 118);

        // A page built compact must end up with the same sizes as one switched later. This one is
        // not shown and no events run, so the sizes have to be set during construction.
        WordPage compact(model, true);
        QCOMPARE(compact.header()->title()->font().pixelSize(), 29);
        QCOMPARE(compact.header()->actions()->cloudButton()->width(), 118);
    }

    // The compact header: the two buttons one above the other, 118 wide and
    // 5 apart, whole inside the card however long the word or the titles;
    // the row is no taller than the pair.
    void compactHeaderGeometry_data()
    {
        // The rows press on the header from both sides: a long word on the left, a long button
        // title on the right, in a narrow and a wider page. The fixed button column must hold in
        // each.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("todayStatus");
        QTest::newRow("narrow, short word") << 380 << "apple" << "";
        QTest::newRow("narrow, long word, long title") << 380 << "incomprehensibilities" << "Loading";
        QTest::newRow("wider, long title") << 700 << "take" << "PendingVerification";
    }
    void compactHeaderGeometry()
    {
        QFETCH(int, width);
        QFETCH(QString, word);
        QFETCH(QString, todayStatus);
        ModelHarness h;
        AppModel &model = h.ready();
        model.setWord(word);
        model.setTodayStatus(todayStatus);
        WordPage page(model, true);
        page.resize(width, 600);
        page.show();
        // Positions and sizes are only meaningful once the pending layout work has run.
        QCoreApplication::processEvents();

        WordHeader *header = page.header();
        WordActions *actions = header->actions();
        // The buttons sit inside the actions widget, so their own positions are relative to that.
        // Mapping both into the header puts them in one coordinate system, where they can be
        // compared with each other and with the title.
        const QRect cloud(actions->cloudButton()->mapTo(header, QPoint()), actions->cloudButton()->size());
        const QRect today(actions->todayButton()->mapTo(header, QPoint()), actions->todayButton()->size());
        QCOMPARE(cloud.width(), 118);
        QCOMPARE(today.width(), 118);
        QCOMPARE(today.left(), cloud.left());
        // `QRect::bottom()` is the last row inside the rectangle, hence the extra 1 before the gap
        // of 5. With a top of 0 and a height of 30, bottom is 29 and the next button starts at 35.
        QCOMPARE(today.top(), cloud.bottom() + 1 + 5);
        QVERIFY(header->rect().contains(cloud.united(today)));
        QVERIFY(header->title()->geometry().right() < cloud.left());
        // The height is compared only when the title is no taller than the pair of buttons. A long
        // word may take two lines and then decides the height of the row itself.
        if (header->title()->height() <= cloud.united(today).height())
            QCOMPARE(header->height(), cloud.united(today).height());
        // Inside the card's padding, so nothing is cut off at the edge.
        QVERIFY(header->mapTo(&page, cloud.topRight()).x() < page.width() - 16);
        QCOMPARE(actions->todayButton()->accessibleName(), todayLabel(todayStatus));
    }

    void misspeltWordOffersSpellings()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", notFoundReply);
        // A null online answer ends the wait for a definition without supplying one.
        h.scriptResult("dictionary.online", J());
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();

        model.lookup("applle", true, false, false, false);
        QVERIFY(h.settle());
        QVERIFY(shownTexts(&page).contains("未找到精确匹配，你是不是要查："));
        // The online answer comes after the local one, so the text may still be the searching
        // message at this point; polling waits for the final text.
        QTRY_COMPARE(page.definition()->text(), "暂无释义。可在海词词典中查看。");
        QVERIFY(!labelShowing(&page, "内置词库"));
        QAbstractButton *apply = buttonNamed(&page, "apply");
        QVERIFY(apply && buttonNamed(&page, "apple"));
        // The second suggestion is clicked, not the first, so a page that sent the first one
        // regardless of the click would fail. Waiting for two lookup requests counts the one
        // already made for "applle".
        apply->click();
        QVERIFY(h.waitForRequests("dictionary.lookup", 2));
        QCOMPARE(h.received("dictionary.lookup").last()["params"]["word"].text(), "apply");
    }

    void recallMaskRevealsOnSpaceAndReturn_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }

    void recallMaskRevealsOnSpaceAndReturn()
    {
        QFETCH(int, key);
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));

        model.lookup("apple", true, true, false, false);
        QVERIFY(h.settle());
        QVERIFY(model.recallMode());
        RecallMask *mask = page.recallMask();
        QVERIFY(mask && mask->isVisibleTo(&page));
        QVERIFY(!page.definition()->isVisibleTo(&page));
        QVERIFY(shownTexts(&page).contains("先回想 2 秒「apple」的意思"));
        QVERIFY(shownTexts(&page).contains("回想 2 秒"));
        // The reveal button takes the focus by itself when the mask appears, which is why a key
        // press works without a click first.
        QCOMPARE(QApplication::focusWidget(), mask->revealButton());

        // Before the first step of the countdown.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // The harness's clock moves only when a test advances it, so no recall time has passed
        // here. The answer can therefore be revealed early; the two seconds are an invitation, not
        // a lock.
        QVERIFY(!model.recallMode());
        QCOMPARE(model.status(), "已揭晓释义。");
        QVERIFY(!mask->isVisibleTo(&page));
        QCOMPARE(page.definition()->text(), "n. 苹果, 家伙\n[医] 苹果");

        // With recall mode off the keys do nothing here.
        model.setStatus("查词完成。");
        // The status was set to another text beforehand, so an unwanted reveal would show by
        // writing its own message over it.
        QTest::keyClick(&page, Qt::Key(key));
        QCOMPARE(model.status(), "查词完成。");
    }

    void recallKeysLeaveAFieldOutsideThePageAlone()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        FieldAndPage shown(model);
        QVERIFY(shown.activate());
        QLineEdit *field = shown.field;
        model.lookup("apple", true, true, false, false);
        QVERIFY(h.settle());
        QVERIFY(model.recallMode());

        // Showing the mask moved the focus to its button, so the field has to take it back before
        // the keys are sent.
        field->setFocus();
        QSignalSpy submitted(field, &QLineEdit::returnPressed);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Space);
        // Both keys must do their usual work in the field: Return submits once and Space is typed
        // as text. Together with recall mode still being on, this shows that the page did not take
        // them.
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(field->text(), " ");
        QVERIFY(model.recallMode());
    }

    // Tab goes down the card in the order it is laid out, whenever a row or
    // a chip was made: the word forms come after the definition, not after
    // the last section; the definition is one stop.
    void tabFollowsTheCard()
    {
        ModelHarness h;
        // A definition with linked English words in it.
        J reply = appleReply;
        // The members are copied out, changed and put back into a new reply. The shared
        // `appleReply` stays as it is for the other tests.
        J::Object entry = reply["entry"].objectValue();
        entry["translation"] = "n. 苹果, 家伙; 同 pome\\n[医] 苹果 (apple tree)";
        J::Object members = reply.objectValue();
        members["entry"] = J(std::move(entry));
        h.scriptResult("dictionary.lookup", J(std::move(members)));
        AppModel &model = h.ready();
        FieldAndPage shown(model);
        QVERIFY(shown.activate());
        QLineEdit *field = shown.field;
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());
        QCoreApplication::processEvents();

        field->setFocus();
        QStringList stops;
        // The loop ends when Tab has gone round and is back at the field. The limit of 60 only
        // keeps the test from running for ever should the focus be caught in a ring that leaves
        // the field out.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (!focus || focus == field)
                break;
            stops.append(focus->accessibleName());
        }
        // Seventeen stops, the first being the page's own area. The English words linked inside
        // the definition add no stops of their own, and the two form chips follow it directly
        // although they were made only after the lookup.
        const QStringList expected{"单词释义", "＋ 加入云词本", "＋ 今日新学", "英音", "美音", "海词词典",
                                   "n. 苹果, 家伙; 同 pome\n[医] 苹果 (apple tree)", "复数 apples", "原形 apple",
                                   "近义词 · 0", "形近词 · 0", "派生词 · 0", "常用短语 · 0", "词根入门", "编辑助记",
                                   "＋ 添加例句", "真题类型"};
        QCOMPARE(stops, expected);
    }

    void textsAreReadableAsLabels()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());

        QStringList labels;
        for (QLabel *label : page.findChildren<QLabel *>()) {
            // A label may have no accessible interface, so the pointer is tested before its role
            // is read. Only those with the role of static text are collected, which is what a
            // screen reader would read out as a label.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
            if (label->isVisibleTo(&page) && accessible && accessible->role() == QAccessible::StaticText)
                labels.append(accessible->text(QAccessible::Name));
        }
        for (const QString &expected : {QStringLiteral("apple"), QStringLiteral("/'æpl/"), QStringLiteral("中文释义"),
                                        QStringLiteral("中考"), QStringLiteral("内置词库")})
            QVERIFY2(labels.contains(expected), qPrintable(expected));
        // The text is asked of the LinkedText inside the definition block, as that is the widget
        // holding it; its accessible name must have real line breaks and no link markup.
        QAccessibleInterface *definition = QAccessible::queryAccessibleInterface(page.definition()->findChild<LinkedText *>());
        QVERIFY(definition);
        QCOMPARE(definition->text(QAccessible::Name), "n. 苹果, 家伙\n[医] 苹果");
        // A visible button without an accessible name could not be announced. Hidden ones are let
        // through, and the class name in the message tells which kind of button failed.
        for (QAbstractButton *button : page.findChildren<QAbstractButton *>())
            QVERIFY2(!button->isVisibleTo(&page) || !button->accessibleName().isEmpty(),
                     qPrintable(button->metaObject()->className()));
    }

    void recallMaskFollowsTheCountdown()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        // The history starts with a count of 2 under "APPLE", and the lookup of "apple" raises
        // that same record to 3.
        model.setHistory({SearchRecord{"APPLE", QDateTime::currentDateTimeUtc(), 2}});
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();
        model.lookup("apple", true, true, false, false);
        QVERIFY(h.settle());
        // The lookup itself counted once more, whatever the letter case.
        QVERIFY(shownTexts(&page).contains("第 3 次查「apple」，先回想 2 秒"));

        // The two steps add up to exactly 2000 milliseconds. At 1950 the badge must still ask the
        // user to wait, and the last 50 make it ready, so a countdown that ended early or late
        // would be caught.
        h.scheduler.advance(std::chrono::milliseconds(1950));
        QVERIFY(shownTexts(&page).contains("回想 2 秒"));
        h.scheduler.advance(std::chrono::milliseconds(50));
        QVERIFY(model.recallReady());
        QVERIFY(shownTexts(&page).contains("可以查看了"));
        buttonNamed(&page, "查看释义")->click();
        QVERIFY(!model.recallMode());
        QCOMPARE(model.status(), "已揭晓释义。");
    }

    void repeatLookupHint()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        // Two earlier lookups plus the one below make 3, the smallest count that brings up the
        // hint.
        model.setHistory({SearchRecord{"apple", QDateTime::currentDateTimeUtc(), 2}});
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());
        QVERIFY(shownTexts(&page).contains("已查 3 次 · 容易忘记，建议加入云词本巩固"));

        QAbstractButton *recall = buttonNamed(&page, "先回想");
        QVERIFY(recall);
        QCOMPARE(recall->toolTip(), "先遮住释义，回想 2 秒再看答案");
        // Starting recall hides the hint and stopping brings it back, so the page re-evaluates the
        // rule on each change. Adding the word to the book then removes the hint, as its advice
        // has been followed.
        recall->click();
        QVERIFY(model.recallMode());
        QVERIFY(!buttonNamed(&page, "先回想"));
        model.stopRecallMode();
        QVERIFY(buttonNamed(&page, "先回想"));
        model.setMembership(true);
        QVERIFY(!buttonNamed(&page, "先回想"));
    }

    void pendingSentenceBanner()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        h.scriptResult("contextSentences.save", J::Object{{"success", true}});
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());

        // A sentence waiting for another word must not appear on this word's page, even though the
        // model holds it.
        model.setPendingContext(PendingWordContext{"pear", "pear", "A pear.", "一个梨。", "剪贴板"});
        QVERIFY(!buttonNamed(&page, "＋ 收藏例句"));
        // The two spaces between "two" and "apples" are deliberate: the sentence has to be shown
        // and sent exactly as captured, and only the later comparison with the saved ones ignores
        // the difference.
        const PendingWordContext pending{"Apple", "apples", "I ate two  apples.", "我吃了两个苹果。", "剪贴板"};
        model.setPendingContext(pending);
        QVERIFY(shownTexts(&page).contains("来自「剪贴板」"));
        QVERIFY(shownTexts(&page).contains("I ate two  apples."));
        QAbstractButton *save = buttonNamed(&page, "＋ 收藏例句");
        QVERIFY(save && save->isEnabled());
        save->click();
        QVERIFY(h.waitForRequests("contextSentences.save"));
        const J params = h.received("contextSentences.save").last()["params"];
        // The request carries the word in the page's spelling, "apple", not the "Apple" of the
        // pending sentence; the other members come from the pending sentence unchanged.
        QCOMPARE(params["word"].text(), "apple");
        QCOMPARE(params["sentence"].text(), pending.sentence);
        QCOMPARE(params["translation"].text(), pending.translation);
        QCOMPARE(params["source"].text(), "剪贴板");
        QCOMPARE(params["matchedForm"].text(), "apples");

        // Saved (white space and case aside): the banner stays, done.
        model.setContextSentences({J::Object{{"word", "apple"}, {"sentence", "i ate two apples. "}}});
        QVERIFY(!buttonNamed(&page, "＋ 收藏例句"));
        // The saved copy differs in letter case, in the double space and in a trailing space, and
        // still counts as the same sentence. The button changes its title and is disabled, so it
        // cannot be saved twice.
        QAbstractButton *saved = buttonNamed(&page, "✓ 已收藏");
        QVERIFY(saved && !saved->isEnabled());
        model.setPendingContext(std::nullopt);
        QVERIFY(!buttonNamed(&page, "✓ 已收藏"));
    }

    void wordFormChipsAndDefinitionLinksGoToTheLinkHandler()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        QWidget scope;
        QStringList links;
        // The handler is installed on the outer widget and the page is created inside it, so a
        // link clicked deep in the page has to find its way out to this collector.
        LinkHandler::install(&scope, [&links](const QString &link) { links.append(link); });
        auto *page = new WordPage(model, false, &scope);
        scope.resize(900, 700);
        page->resize(900, 700);
        scope.show();
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());
        // The form holds a space, which must be written as `%20` in the link and shown as a plain
        // space on the chip.
        model.setEntry(J(J::Object{{"translation", "n. 苹果"}, {"exchange", "s:apple pies"}}));
        QAbstractButton *chip = buttonNamed(page, "复数 apple pies");
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(links, QStringList{"quivera://word/apple%20pies"});
    }

    void actionsFollowTheModelAndCallIt()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());

        model.setTodayStatus("Failed");
        // Status and error text are set separately. The title follows the first and the tool tip
        // the second, so clearing the error must empty the tool tip as well.
        model.setTodayStatusError("墨墨暂未返回学习状态，请稍后重试。");
        QAbstractButton *today = buttonNamed(&page, "重新获取学习状态");
        QVERIFY(today && today->isEnabled());
        QCOMPARE(today->toolTip(), "墨墨暂未返回学习状态，请稍后重试。");
        model.setTodayStatus("Planned");
        model.setTodayStatusError("");
        today = buttonNamed(&page, "已计划新学");
        QVERIFY(today && !today->isEnabled() && today->toolTip().isEmpty());

        model.setMembership(true);
        QAbstractButton *cloud = buttonNamed(&page, "✓ 已加入云词本");
        // Being in the book does not disable the button; only the write in progress below does,
        // and its end enables the button again.
        QVERIFY(cloud && cloud->isEnabled());
        model.setWriting(true);
        QVERIFY(!cloud->isEnabled());
        model.setWriting(false);

        // Not signed in: the account page of the settings opens.
        QVERIFY(!model.loggedIn());
        cloud->click();
        QCOMPARE(model.settingsPage(), "墨墨账号");
        QVERIFY(model.sheet().has_value());
    }

    void phoneticRowCallsTheModel()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        QStringList haici;
        // Replaces the model's hook for opening the dictionary site, so the click is recorded here
        // with its word and nothing is opened.
        model.openHaici = [&haici](const QString &word) { haici.append(word); };
        WordPage page(model, false);
        page.resize(900, 700);
        page.show();
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());

        QAbstractButton *british = buttonNamed(&page, "英音");
        QCOMPARE(british->toolTip(), "播放英音");
        QCOMPARE(qobject_cast<StyledButton *>(british)->symbol(), "speaker.wave.2");
        buttonNamed(&page, "美音")->click();
        QVERIFY(h.waitForRequests("pronunciation"));
        // The button titled 美音 has to ask for the American accent. The request is sent on the
        // click but seen by the fake engine later, hence the wait before reading it.
        QCOMPARE(h.received("pronunciation").last()["params"]["accent"].text(), "en-US");
        buttonNamed(&page, "海词词典")->click();
        QCOMPARE(haici, QStringList{"apple"});
    }

    void tourScrollsTheRootsButtonIntoView()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        WordPage page(model, false);
        // The page is kept only 260 pixels high so that the content overflows and the roots button
        // starts below the visible part.
        page.resize(700, 260);
        page.show();
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());
        auto *mnemonics = page.findChild<MnemonicSection *>();
        QWidget *roots = mnemonics ? mnemonics->rootsButton() : nullptr;
        if (!roots)
            QSKIP("the mnemonic section has no roots button");
        QWidget *viewport = page.scrollArea()->viewport();
        // Maps the button into the viewport, so the answer changes with the scroll position. The
        // margin of one pixel on each side allows for rounding.
        const auto inView = [&] {
            const QRect rect(roots->mapTo(viewport, QPoint(0, 0)), roots->size());
            return viewport->rect().adjusted(-1, -1, 1, 1).contains(rect);
        };
        QTRY_VERIFY(page.scrollArea()->verticalScrollBar()->maximum() > 0);
        page.scrollArea()->verticalScrollBar()->setValue(0);
        // A precondition: were the button in view from the start, the check after the tour step
        // would prove nothing.
        QVERIFY(!inView());

        // The step is found by its target, so the test still works when steps are added or
        // reordered.
        int rootsStep = -1;
        for (int i = 0; i < tourSteps().size(); ++i)
            if (tourSteps().at(i).target == TourTarget::roots)
                rootsStep = i;
        model.setTourIndex(rootsStep);
        QTRY_VERIFY(inView());
        // Centred.
        const int centre = roots->mapTo(viewport, QPoint(0, roots->height() / 2)).y();
        // The button's middle must lie within 2 pixels of the viewport's middle. Near the end of
        // the content there may not be enough left to scroll, so resting at the maximum is
        // accepted instead.
        QVERIFY(qAbs(centre - viewport->height() / 2) <= 2
                || page.scrollArea()->verticalScrollBar()->value()
                       == page.scrollArea()->verticalScrollBar()->maximum());

        // It leaves again: the page follows once more.
        page.scrollArea()->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(inView());

        // Another step leaves the scrolling alone.
        model.setTourIndex(rootsStep == 0 ? 1 : 0);
        // To show that nothing scrolls, the test has to wait a while and look once; polling would
        // succeed at the first glance, before a late scroll could happen.
        page.scrollArea()->verticalScrollBar()->setValue(0);
        QTest::qWait(250);
        QCOMPARE(page.scrollArea()->verticalScrollBar()->value(), 0);
    }
};

// Supplies `main` with an application object and runs the class. Because the class with Q_OBJECT
// is defined in this source file, the generated moc code has to be included after it.
QTEST_MAIN(TestWordPage)
#include "tst_wordpage.moc"
