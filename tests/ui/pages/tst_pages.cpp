// The plain word, Chinese results and translation pages over a model on the
// fake engine: what they show, and that their controls call the model.

#include "modelharness.h"

#include "model/tour.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/tourtargets.h"
#include "ui/pages/chinesepage.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/translationpage.h"
#include "ui/pages/wordpage.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

namespace {

// The translation holds a written backslash and n, not a real line break, and the word page has to
// turn it into one. The tag, oxford and collins fields together give the line "中考  ·  高考  ·  核心词汇
// ·  ★★★". The grades are texts because tagList ignores them as numbers.
const J appleReply = J::Object{
    {"word", "apple"},
    {"entry", J::Object{{"phonetic", "'æpl"},
                        {"translation", "n. 苹果, 家伙\\n[医] 苹果"},
                        {"definition", "n. fruit with red or yellow or green skin"},
                        {"tag", "zk gk"},
                        {"oxford", "1"},
                        {"collins", "3"}}},
    {"spellingSuggestions", J::Array()},
};

// A miss with two suggestions. The test that uses it also scripts an online reply without a
// meaning, so the definition ends at "暂无释义。".
const J notFoundReply = J::Object{
    {"word", "applle"},
    {"entry", J()},
    {"spellingSuggestions", J::strings({"apple", "apply"})},
};

// Every label text under `root`, for "is it shown" checks.
QStringList shownTexts(const QWidget *root)
{
    // Visibility is asked relative to `root`, so a label counts when neither it nor a parent below
    // `root` is hidden, whatever the state of the window around it.
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(const_cast<QWidget *>(root)))
            texts.append(label->text());
    return texts;
}

// Searches by accessible name and skips hidden buttons. A null result therefore also means "not
// shown", which the Chinese page test uses to prove that the button for more results has gone.
QAbstractButton *buttonNamed(const QWidget *root, const QString &name)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name && button->isVisibleTo(const_cast<QWidget *>(root)))
            return button;
    return nullptr;
}

} // namespace

// Each private slot is one test case, and a slot ending in _data supplies the rows for the slot of
// the same name. The first cases check the static text builders of WordPage; the rest build a page
// on a harness model and compare its labels, its clicks and the requests the engine received.
class TestPages : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any page is built, so that each page in this class is styled for the light
    // appearance.
    void initTestCase() { Palette::setAppearanceOverride(Appearance::Light); }

    // Slashes are added unless the text already has one at both ends. "/x" has just the leading
    // one, so it is wrapped as it stands and becomes "//x/". Blank input gives an empty text, not
    // a pair of slashes.
    void phoneticText_data()
    {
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

    // The order is fixed: exam tags as listed, then the core word mark, then the stars.
    void tagList_data()
    {
        QTest::addColumn<J>("entry");
        QTest::addColumn<QStringList>("tags");
        // The double space between the codes must not yield an empty tag, and a code without a
        // label of its own, xyz, is kept in upper case.
        QTest::newRow("exam codes, unknown upper-cased, two spaces")
            << J(J::Object{{"tag", "cet4  ky xyz"}}) << QStringList{"CET-4", "考研", "XYZ"};
        // A grade of "7" gives five stars, so the star count is capped at five.
        QTest::newRow("core word and stars after the exams")
            << J(J::Object{{"tag", "gk"}, {"oxford", "1"}, {"collins", "7"}})
            << QStringList{"高考", "核心词汇", "★★★★★"};
        QTest::newRow("no stars for 0")
            << J(J::Object{{"collins", "0"}}) << QStringList{};
        QTest::newRow("a number is not a text") << J(J::Object{{"collins", 3}, {"oxford", 1}}) << QStringList{};
        QTest::newRow("not an object") << J() << QStringList{};
    }

    void tagList()
    {
        QFETCH(J, entry);
        QFETCH(QStringList, tags);
        QCOMPARE(WordPage::tagList(entry), tags);
    }

    // The rows pin an order of precedence: a local translation wins even while loading, then comes
    // the loading text, then the online meaning, and last the text for no meaning. An empty word
    // gives the prompt to type something.
    void definitionText_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<J>("entry");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<J>("online");
        QTest::addColumn<QString>("text");
        QTest::newRow("before any lookup") << QString() << J() << false << J() << "在左侧输入英文或中文查词。";
        QTest::newRow("local, written line breaks")
            << "apple" << J(J::Object{{"translation", "n. 苹果\\n[医] 苹果"}}) << true << J() << "n. 苹果\n[医] 苹果";
        // After the written breaks are converted just white space is left, so the entry counts as
        // having no translation and the loading text shows.
        QTest::newRow("only written line breaks counts as none")
            << "x" << J(J::Object{{"translation", "\\n \\n"}}) << true << J() << "正在查找释义…";
        QTest::newRow("online meaning") << "x" << J() << false << J(J::Object{{"meaning", "网络释义"}}) << "网络释义";
        QTest::newRow("nothing at all") << "x" << J() << false << J() << "暂无释义。";
    }

    void definitionText()
    {
        QFETCH(QString, word);
        QFETCH(J, entry);
        QFETCH(bool, loading);
        QFETCH(J, online);
        QFETCH(QString, text);
        QCOMPARE(WordPage::definitionText(word, entry, loading, online), text);
    }

    void wordPageShowsTheWelcomeThenTheEntry()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.resize(700, 600);
        page.show();

        QVERIFY(shownTexts(&page).contains("你的桌面英汉词典"));
        QVERIFY(shownTexts(&page).contains("在左侧输入英文或中文查词。"));
        // The tour mark has to sit on the scroll area itself, not on the page around it.
        QCOMPARE(TourTargets::markOf(page.scrollArea()), std::optional(TourTarget::wordViewport));

        // The call differs from the one in the recall test by its second flag alone; with that
        // flag true the model ends up in recall mode and the definition stays hidden.
        model.lookup("apple", true, false, false, false);
        QVERIFY(h.settle());
        // This is a snapshot of the labels after the reply. The checks down to the suggestions
        // heading read this list, so it must be taken after settling.
        const QStringList texts = shownTexts(&page);
        for (const QString &expected : {QStringLiteral("apple"), QStringLiteral("/'æpl/"),
                                        QStringLiteral("n. 苹果, 家伙\n[医] 苹果"),
                                        QStringLiteral("n. fruit with red or yellow or green skin"),
                                        QStringLiteral("中考  ·  高考  ·  核心词汇  ·  ★★★")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        // The welcome must give way to the entry, and an empty suggestion list must not leave its
        // heading behind.
        QVERIFY(!texts.contains("你的桌面英汉词典"));
        QVERIFY(!texts.contains("未找到精确匹配，你是不是要查："));

        // Compact shrinks the title.
        const QLabel *title = page.findChildren<QLabel *>().first();
        QCOMPARE(title->font().pixelSize(), 34);
        page.setCompact(true);
        QCOMPARE(title->font().pixelSize(), 29);
    }

    // The handler sits on the parent widget, so a click on a suggestion has to travel up from the
    // page to reach it. The recorded link shows both that it arrived and how the word is written
    // into it.
    void wordPageSuggestionsAreWordLinks()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", notFoundReply);
        h.scriptResult("dictionary.online", J());
        AppModel &model = h.ready();
        QWidget scope;
        QStringList links;
        LinkHandler::install(&scope, [&links](const QString &link) { links.append(link); });
        // The parent owns the page. As `scope` is declared after the harness it is destroyed
        // first, so the page is gone before the model it refers to.
        auto *page = new WordPage(model, false, &scope);
        scope.resize(700, 600);
        page->resize(700, 600);
        scope.show();

        model.lookup("applle", true, false, false, false);
        QVERIFY(h.settle());
        QVERIFY(shownTexts(page).contains("未找到精确匹配，你是不是要查："));
        // Polled, because the text for no meaning replaces the loading text after the online
        // lookup has answered as well.
        QTRY_VERIFY(shownTexts(page).contains("暂无释义。"));
        QAbstractButton *apply = buttonNamed(page, "apply");
        QVERIFY(apply);
        QVERIFY(buttonNamed(page, "apple"));
        apply->click();
        // Comparing the whole list also proves that one click opens exactly one link.
        QCOMPARE(links, QStringList{"quivera://word/apply"});
    }

    void wordPageRecallHidesTheDefinitionUntilRevealed()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        WordPage page(model, false);
        page.show();
        model.lookup("apple", true, true, false, false);
        QVERIFY(h.settle());
        QVERIFY(model.recallMode());
        QVERIFY(!shownTexts(&page).contains("n. 苹果, 家伙\n[医] 苹果"));
        // The checks after this click run without waiting, so revealing must update the model and
        // the labels within the click itself.
        buttonNamed(&page, "查看释义")->click();
        QVERIFY(!model.recallMode());
        QCOMPARE(model.status(), "已揭晓释义。");
        QVERIFY(shownTexts(&page).contains("n. 苹果, 家伙\n[医] 苹果"));
    }

    void chinesePageRowsLookUpTheirWord()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        const J::Array rows{J::Object{{"word", "apple"}, {"kind", "完全匹配"}, {"displayMeaning", "n. 苹果"}},
                            J::Object{{"word", "pome"}, {"kind", ""}, {"displayMeaning", "n. 梨果"}}};
        // A total of 3 against two rows is what keeps the button for more results on the page.
        h.scriptResult("dictionary.reverse", J::Object{{"items", rows}, {"total", 3}});
        AppModel &model = h.ready();
        // The results are written straight into the model, so no reverse lookup is needed to fill
        // the page and the request awaited below comes from the button.
        model.setChineseQuery("苹果");
        model.setChineseHint("共 3 个相关词。点击一行查看释义。");
        model.setChineseResults(rows);
        model.setChineseTotal(3);
        model.setPage(ViewLocation::Page::chinese);
        ChinesePage page(model);
        page.resize(700, 600);
        page.show();

        const QStringList texts = shownTexts(&page);
        for (const QString &expected : {QStringLiteral("「苹果」的英文表达"), QStringLiteral("共 3 个相关词。点击一行查看释义。"),
                                        QStringLiteral("apple"), QStringLiteral("完全匹配"), QStringLiteral("n. 梨果")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));

        // Two rows of three: more can be asked for.
        QAbstractButton *more = buttonNamed(&page, "显示更多结果");
        QVERIFY(more);
        more->click();
        QVERIFY(h.waitForRequests("dictionary.reverse"));
        QCOMPARE(h.received("dictionary.reverse").last()["params"]["query"].text(), "苹果");
        QVERIFY(h.settle());

        // The reply's rows replace the list; new rows show on the next turn.
        QAbstractButton *row = nullptr;
        // The assignment inside the polled expression keeps the pointer from the last attempt, so
        // the click goes to a row that exists after the list was rebuilt.
        QTRY_VERIFY((row = buttonNamed(&page, "pome")));
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(h.waitForRequests("dictionary.lookup"));
        QCOMPARE(h.received("dictionary.lookup").last()["params"]["word"].text(), "pome");
        QCOMPARE(model.page(), ViewLocation::Page::word);

        // All rows in: no more button.
        model.setChineseTotal(2);
        QVERIFY(!buttonNamed(&page, "显示更多结果"));
    }

    void translationPageEditsTranslatesAndLooksUpKeyWords()
    {
        ModelHarness h;
        h.scriptResult("translate", J::Object{{"text", "我吃了一个苹果。"}, {"provider", "测试翻译"}});
        h.scriptResult("translation.extract",
                       J::Array{J::Object{{"word", "apple"}, {"phonetic", "'æpl"}, {"meaning", "n. 苹果"}}});
        h.scriptResult("contextSentences.extract", J::Object{{"sentence", ""}});
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        model.setPage(ViewLocation::Page::translation);
        TranslationPage page(model);
        page.resize(800, 700);
        page.show();

        auto *editor = page.findChild<QPlainTextEdit *>();
        QVERIFY(editor);
        editor->setPlainText("I ate an apple.");
        QCOMPARE(model.translationInput(), "I ate an apple.");
        // The model's text comes back into the editor, once.
        model.setTranslationInput("Pears too.");
        QCOMPARE(editor->toPlainText(), "Pears too.");
        // Puts back the text that the translation request below is checked against.
        model.setTranslationInput("I ate an apple.");

        auto *picker = page.findChild<QuivPicker *>();
        QCOMPARE(picker->selectedLabel(), "英译中");
        model.setTranslationDirection("zh-CN|en");
        QCOMPARE(picker->selectedLabel(), "中译英");
        // The picker is set by its direction value, not by its label; the checks above cover the
        // opposite path, from model to picker.
        picker->setSelection(QStringLiteral("en|zh-CN"));
        QCOMPARE(model.translationDirection(), "en|zh-CN");

        // A different label is set first, so that finding "段落翻译" afterwards proves that the button
        // changed it.
        model.setLastTranslationSourceLabel("剪贴板");
        buttonNamed(&page, "翻译")->click();
        QVERIFY(h.waitForRequests("translate"));
        QCOMPARE(model.lastTranslationSourceLabel(), "段落翻译");
        const J request = h.received("translate").last()["params"];
        QCOMPARE(request["text"].text(), "I ate an apple.");
        QCOMPARE(request["direction"].text(), "en|zh-CN");
        QVERIFY(QTest::qWaitFor([&] { return !model.translating(); }));
        QVERIFY(h.settle());

        const QStringList texts = shownTexts(&page);
        for (const QString &expected :
             {QStringLiteral("I ate an apple."), QStringLiteral("我吃了一个苹果。"), QStringLiteral("翻译来源 测试翻译"),
              QStringLiteral("重点生词 · 共 1 个"), QStringLiteral("/'æpl/"), QStringLiteral("n. 苹果")})
            QVERIFY2(texts.contains(expected), qPrintable(expected));

        QTest::mouseClick(buttonNamed(&page, "apple"), Qt::LeftButton);
        QVERIFY(h.waitForRequests("contextSentences.extract"));
        QCOMPARE(h.received("contextSentences.extract").last()["params"]["word"].text(), "apple");
    }

    // Both the page and its parent can handle links here. Opening one from a label inside the page
    // must stop at the page's own handler, which is why the outer list has to stay empty.
    void translationPageTakesItsOwnWordLinks()
    {
        ModelHarness h;
        h.scriptResult("dictionary.lookup", appleReply);
        AppModel &model = h.ready();
        QWidget scope;
        QStringList outerLinks;
        LinkHandler::install(&scope, [&outerLinks](const QString &link) { outerLinks.append(link); });
        auto *page = new TranslationPage(model, &scope);
        auto *inner = page->findChild<QLabel *>();

        // No English side: the word is looked up at once, keeping any context.
        LinkHandler::open(inner, "quivera://word/apple");
        QVERIFY(h.waitForRequests("dictionary.lookup"));
        QCOMPARE(h.received("dictionary.lookup").last()["params"]["word"].text(), "apple");
        QVERIFY(outerLinks.isEmpty());
    }
};

// The macro supplies main() with the application object that widgets need. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPages)
#include "tst_pages.moc"
