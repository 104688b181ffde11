// The paragraph translation page over a model on the fake engine: the
// editor and direction, both directions of a translation, its word links,
// the key-word chips with their selection, menu and batch add, and the
// texts the page builds.

#include "modelharness.h"

#include "base/preferences.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/pages/keywordchip.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/translationpage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The order matters: tests take "committee" as chip 0 and "abandon" as chip 1, and expect the
// batch request and the tab order to follow it. The second word's tag is the number 3, which lets
// the chip tests check that a tag which is not text is dropped.
const J keyWords = J::Array{
    J::Object{{"word", "committee"}, {"phonetic", "kə'miti"}, {"meaning", "n. 委员会"}, {"tags", J::strings({"CET-4"})}},
    J::Object{{"word", "abandon"}, {"phonetic", "ə'bændən"}, {"meaning", "vt. 放弃"}, {"tags", J::Array{3}}},
};

// Matches the accessible name because the visible text changes while work runs: the translate
// button reads "翻译中…" and the batch button "加入中…", yet both are still found under their usual
// names. Hidden buttons are skipped.
QAbstractButton *buttonNamed(const QWidget *root, const QString &name)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name && button->isVisibleTo(root))
            return button;
    return nullptr;
}

// Labels hidden by themselves or by a parent below `root` are left out, so a missing text can mean
// either hidden or not built.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            texts.append(label->text());
    return texts;
}

// Unlike the two helpers above, this one also returns hidden widgets. Tests need that to ask
// whether "译文" is visible at all before a translation exists.
LinkedText *textNamed(const QWidget *root, const QString &name)
{
    for (LinkedText *text : root->findChildren<LinkedText *>())
        if (text->accessibleName() == name)
            return text;
    return nullptr;
}

// A translation page on a model whose engine answers "translate" with
// `output` and the key words above.
struct TranslationFixture
{
    explicit TranslationFixture(const QString &output, const QString &provider = QStringLiteral("测试翻译"),
                                J::Object more = {})
    {
        // A "$params.x" value is filled from the request being answered, so looking up "abandon"
        // gives a reply for "abandon" and one script serves any word.
        h.script(J::Object{
            {"translate", J::Object{{"result", J::Object{{"text", output}, {"provider", provider}}}}},
            {"translation.extract", J::Object{{"result", keyWords}}},
            // The whole paragraph stands for the sentence.
            {"contextSentences.extract",
             J::Object{{"result",
                        J::Object{{"sentence", "$params.paragraph"}, {"translation", "$params.translation"}}}}},
            {"contextSentences.save", J::Object{{"result", J::Object{{"success", true}}}}},
            {"dictionary.lookup", J::Object{{"result", J::Object{{"word", "$params.word"}, {"entry", J()}}}}},
            {"dictionary.online", J::Object{{"result", J()}}},
            {"account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "k1"}}}}},
        });
        // Replies that just some tests need, such as the batch add, are scripted after the common
        // ones and before the model is made ready.
        if (!more.isEmpty())
            h.script(more);
        AppModel &model = h.ready();
        // The model is moved to translation before the page is built, so the page finds that state
        // from its first moment.
        model.enterTranslation();
        page = std::make_unique<TranslationPage>(model);
        page->resize(800, 700);
        page->show();
    }

    // Binds the engine to an account, as signing in does, with the word
    // book "考研" selected when `withBook`.
    bool logIn(bool withBook)
    {
        // Failure is returned, not asserted, because a QVERIFY in a helper would return from the
        // helper alone. Callers wrap the call in their own QVERIFY.
        if (!h.logIn())
            return false;
        // The book is recorded twice, as an id in the preferences and as an object in the model.
        // The batch test later expects the id "b1" in the request and the title "考研" in the
        // message.
        if (withBook) {
            h.model().preferences().setSelectedNotepad("b1");
            h.model().setSelectedPad(J::Object{{"id", "b1"}, {"title", "考研"}});
        }
        return true;
    }

    // Runs a translation the way a user would, through the page's button, and returns false if it
    // does not finish in time. Waiting for translating() to end is not enough, since the key words
    // come from a request of their own; settle() covers that one.
    bool translate(const QString &input, const QString &direction)
    {
        h.model().setTranslationInput(input);
        h.model().setTranslationDirection(direction);
        buttonNamed(page.get(), "翻译")->click();
        return QTest::qWaitFor([this] { return !h.model().translating(); }) && h.settle();
    }

    // Members are destroyed in reverse order, so the page goes first, while the harness whose
    // model it was built on still exists. Swapping these two would leave the page with a dead
    // model during its destruction.
    ModelHarness h;
    std::unique_ptr<TranslationPage> page;
};

} // namespace

// The static text builders are tested first, then the live page through TranslationFixture. Most
// live cases set the model's text, press a button and compare three sides: what the engine was
// asked, what the model holds and what the page shows.
class TestTranslationPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Palette::setAppearanceOverride(Appearance::Light); }
    // Output shows at once unless a test asks for motion.
    void init() { Palette::setReduceMotionOverride(true); }

    void texts()
    {
        QCOMPARE(TranslationPage::keyWordHeading(24, 3), "重点生词 · 共 24 个（已选 3）");
        // The arguments are the words added, the words selected and the book title. With 3 of 5
        // added the message gives the 3; with 0 added it gives the 5 that were selected and leaves
        // the title out.
        QCOMPARE(TranslationPage::batchResultText(3, 5, "考研"), "✓ 已将 3 个新词批量加入「考研」");
        QCOMPARE(TranslationPage::batchResultText(0, 5, "考研"), "所选 5 个单词均已在当前云词本中。");
        QCOMPARE(TranslationPage::savedSentenceText("run"), "✓ 已收藏「run」的例句，可在左侧「我的例句」中查看与自测。");
        QCOMPARE(KeyWordChip::lookupItemText("run"), "查看「run」释义");
    }

    void keyWordRules()
    {
        // The third item has no word. In the key it still takes its place as an empty part, giving
        // "b,a,,b", so order, repeats and gaps all count.
        const J::Array words{J::Object{{"word", "b"}}, J::Object{{"word", "a"}}, J::Object{}, J::Object{{"word", "b"}}};
        QCOMPARE(TranslationPage::extractedKey(words), "b,a,,b");
        QCOMPARE(TranslationPage::extractedKey({}), QString());
        // Selected words in list order, repeats and the empty word kept.
        QCOMPARE(TranslationPage::batchWords(words, {"b", ""}), (QStringList{"b", "", "b"}));
        QCOMPARE(TranslationPage::batchWords(words, {}), QStringList());
    }

    // The help text is the word, the phonetic between slashes if there is one, a line break and
    // the meaning. The break is written even when there is nothing around it, hence "\n" in the
    // last row.
    void chipEntry_data()
    {
        QTest::addColumn<J>("keyWord");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("help");
        QTest::newRow("phonetic and tag")
            << keyWords.arrayValue().at(0) << "CET-4" << "committee /kə'miti/\nn. 委员会";
        QTest::newRow("a tag that is not text")
            << keyWords.arrayValue().at(1) << "" << "abandon /ə'bændən/\nvt. 放弃";
        QTest::newRow("no phonetic, no tags")
            << J(J::Object{{"word", "run"}, {"meaning", "v. 跑"}}) << "" << "run\nv. 跑";
        QTest::newRow("nothing") << J() << "" << "\n";
    }

    void chipEntry()
    {
        QFETCH(J, keyWord);
        QFETCH(QString, tag);
        QFETCH(QString, help);
        const KeyWordChip::Entry entry = KeyWordChip::entryOf(keyWord);
        QCOMPARE(entry.tag, tag);
        QCOMPARE(KeyWordChip::helpText(entry), help);
    }

    void editorAndPickerFollowTheModel()
    {
        // The scripted output does not matter here, as nothing is translated; the test covers the
        // two-way link between the controls and the model.
        TranslationFixture f("x");
        AppModel &model = f.h.model();
        auto *editor = f.page->findChild<QPlainTextEdit *>();
        editor->setPlainText("I ate an apple.");
        QCOMPARE(model.translationInput(), "I ate an apple.");
        // The reverse path: a text written to the model must replace what the editor holds, at
        // once and without an event loop turn.
        model.setTranslationInput("Pears too.");
        QCOMPARE(editor->toPlainText(), "Pears too.");

        auto *picker = f.page->findChild<QuivPicker *>();
        QCOMPARE(picker->selectedLabel(), "英译中");
        model.setTranslationDirection("zh-CN|en");
        QCOMPARE(picker->selectedLabel(), "中译英");
        picker->setSelection(QStringLiteral("en|zh-CN"));
        QCOMPARE(model.translationDirection(), "en|zh-CN");
    }

    // The limit is 5000 characters, counted on the text as it would be after the paste. "Hello "
    // is 6 long, so 4994 more makes exactly 5000 and is taken, while 4995 makes 5001 and is
    // refused.
    void aPasteThatWouldNotFitIsRefused_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<qsizetype>("pasted");
        QTest::addColumn<bool>("taken");
        QTest::newRow("filling up to the limit") << "Hello " << false << qsizetype(4994) << true;
        QTest::newRow("one over the limit") << "Hello " << false << qsizetype(4995) << false;
        // The 6 selected characters are replaced, so they must not count: 0 + 5000 still fits.
        QTest::newRow("replacing the selection") << "Hello " << true << qsizetype(5000) << true;
        QTest::newRow("a megabyte") << "" << false << qsizetype(1 << 20) << false;
    }
    void aPasteThatWouldNotFitIsRefused()
    {
        QFETCH(QString, before);
        QFETCH(bool, selectAll);
        QFETCH(qsizetype, pasted);
        QFETCH(bool, taken);
        TranslationFixture f("x");
        AppModel &model = f.h.model();
        auto *editor = f.page->findChild<QPlainTextEdit *>();
        editor->setPlainText(before);
        // setPlainText() leaves the cursor at the start. Without this move the paste would land
        // before "Hello " and the expected `before` + `text` would not match.
        editor->moveCursor(QTextCursor::End);
        if (selectAll)
            editor->selectAll();
        const QString text(pasted, QLatin1Char('a'));
        // The editor's paste() reads the application clipboard, so the text has to be placed there
        // first; whatever it held is overwritten.
        QApplication::clipboard()->setText(text);
        editor->paste();
        if (taken) {
            QCOMPARE(editor->toPlainText(), (selectAll ? QString() : before) + text);
            QCOMPARE(model.translationInput(), editor->toPlainText());
            // A paste that fits, even one that reaches the limit exactly, must raise no message.
            QVERIFY(!model.notice());
            return;
        }
        // Nothing of it reached the editor or the model; the message says why.
        QCOMPARE(editor->toPlainText(), before);
        // A refused paste is dropped as a whole, not cut to the room that is left.
        QCOMPARE(model.translationInput(), before);
        QCOMPARE(model.status(), QStringLiteral("文字过长（超过 5000 个字符），请分段翻译。"));
        QVERIFY(model.notice());
        QVERIFY(f.h.received("translate").isEmpty());
    }

    void englishToChinese()
    {
        TranslationFixture f("委员会决定放弃这个项目。");
        AppModel &model = f.h.model();
        // Before any translation the source text carries a prompt and the output is hidden, not
        // shown empty.
        QCOMPARE(textNamed(f.page.get(), "原文")->fields().text, "在上方输入或粘贴原文。");
        QVERIFY(!textNamed(f.page.get(), "译文")->isVisibleTo(f.page.get()));

        // Starts from another label, so the later check proves that pressing the button sets
        // "段落翻译".
        model.setLastTranslationSourceLabel("剪贴板");
        model.setTranslationInput("The committee decided to abandon the project.");
        // The button is pressed directly instead of through translate(), because that helper waits
        // for the end and the busy state below could not be seen.
        buttonNamed(f.page.get(), "翻译")->click();
        QCOMPARE(buttonNamed(f.page.get(), "翻译")->text(), "翻译中…");
        QVERIFY(!buttonNamed(f.page.get(), "翻译")->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !model.translating(); }));
        QVERIFY(f.h.settle());
        QCOMPARE(model.lastTranslationSourceLabel(), "段落翻译");
        // The test sets no direction, so this also checks that English to Chinese is the default.
        QCOMPARE(f.h.received("translate").last()["params"]["direction"].text(), "en|zh-CN");
        // The key words come from the English side: here the source.
        QCOMPARE(f.h.received("translation.extract").last()["params"]["text"].text(),
                 "The committee decided to abandon the project.");

        QCOMPARE(buttonNamed(f.page.get(), "翻译")->text(), "翻译");
        QCOMPARE(textNamed(f.page.get(), "原文")->fields().text, "The committee decided to abandon the project.");
        LinkedText *output = textNamed(f.page.get(), "译文");
        QVERIFY(output->isVisibleTo(f.page.get()));
        QCOMPARE(output->fields().text, "委员会决定放弃这个项目。");
        QCOMPARE(output->toolTip(), "翻译来源 测试翻译");

        // A word of the source carries the sentence, with the translation.
        emit textNamed(f.page.get(), "原文")->linkActivated(LinkedText::wordLink("abandon"));
        QVERIFY(f.h.waitForRequests("contextSentences.extract"));
        // The source is the English side here, so it is sent as the paragraph and the Chinese
        // output as its translation. The case for the other direction checks that the two swap.
        const J extract = f.h.received("contextSentences.extract").last()["params"];
        QCOMPARE(extract["word"].text(), "abandon");
        QCOMPARE(extract["paragraph"].text(), "The committee decided to abandon the project.");
        QCOMPARE(extract["translation"].text(), "委员会决定放弃这个项目。");
        QVERIFY(f.h.waitForRequests("dictionary.lookup"));
        QVERIFY(f.h.settle());
        QCOMPARE(model.word(), "abandon");
        // The sentence must survive the lookup: the model is already on "abandon" and still holds
        // the context with its source label.
        QVERIFY(model.pendingContext());
        QCOMPARE(model.pendingContext()->source, "段落翻译");
    }

    void chineseToEnglish()
    {
        // The provider is empty on purpose, to check that the output then has no tool tip instead
        // of a bare heading.
        TranslationFixture f("The committee gave up the project.", QString());
        AppModel &model = f.h.model();
        QVERIFY(f.translate("委员会放弃了这个项目。", "zh-CN|en"));
        // Key words are taken from the English side, which in this direction is the output and not
        // what the user typed.
        QCOMPARE(f.h.received("translation.extract").last()["params"]["text"].text(),
                 "The committee gave up the project.");
        LinkedText *output = textNamed(f.page.get(), "译文");
        QCOMPARE(output->fields().text, "The committee gave up the project.");
        // No provider, no help text.
        QCOMPARE(output->toolTip(), QString());

        // A word of the translation: the Chinese source is its sentence's
        // translation.
        emit output->linkActivated(LinkedText::wordLink("committee"));
        QVERIFY(f.h.waitForRequests("contextSentences.extract"));
        const J extract = f.h.received("contextSentences.extract").last()["params"];
        QCOMPARE(extract["paragraph"].text(), "The committee gave up the project.");
        QCOMPARE(extract["translation"].text(), "委员会放弃了这个项目。");
        QVERIFY(f.h.settle());
        QCOMPARE(model.word(), "committee");
    }

    // A first translation gives the page something to lose. Pressing the button with just spaces
    // and a line break must then send no request and leave the old source, output and both chips
    // in place.
    void blankInputChangesNothing()
    {
        TranslationFixture f("委员会。");
        QVERIFY(f.translate("The committee.", "en|zh-CN"));
        const int sent = int(f.h.received("translate").size());
        f.h.model().setTranslationInput("  \n ");
        buttonNamed(f.page.get(), "翻译")->click();
        QVERIFY(f.h.settle());
        QCOMPARE(f.h.received("translate").size(), sent);
        QCOMPARE(textNamed(f.page.get(), "原文")->fields().text, "The committee.");
        QCOMPARE(textNamed(f.page.get(), "译文")->fields().text, "委员会。");
        QVERIFY(f.page->chips().size() == 2);
    }

    void otherLinksLeaveThePageHandler()
    {
        TranslationFixture f("x");
        QWidget scope;
        QStringList outer;
        LinkHandler::install(&scope, [&outer](const QString &link) { outer.append(link); });
        // The page is placed under a widget with its own handler, so a link that the page passed
        // upwards would show up in `outer`.
        f.page->setParent(&scope);
        // Not ours: left to the system (which drops it), never looked up
        // and never handed to the main view.
        emit textNamed(f.page.get(), "原文")->linkActivated("Quivera://word/apple");
        // The escaped bytes are an incomplete UTF-8 sequence: E0 opens a three-byte character and
        // just one more byte follows. Such a link names no word and must not start a lookup. The
        // link before it differs from a word link by its capital Q.
        emit textNamed(f.page.get(), "原文")->linkActivated("quivera://word/%E0%A4");
        QVERIFY(f.h.settle());
        QVERIFY(f.h.received("contextSentences.extract").isEmpty());
        QVERIFY(f.h.received("dictionary.lookup").isEmpty());
        QVERIFY(outer.isEmpty());
        // The page is owned by the fixture's unique_ptr, but `scope` is destroyed before the
        // fixture and would delete its children. Detaching the page prevents a second delete.
        f.page->setParent(nullptr);
    }

    void keyWordsStartSelectedAndToggle()
    {
        TranslationFixture f("委员会决定放弃。");
        QWidget *page = f.page.get();
        // Without key words the whole heading is absent, rather than shown with a count of 0.
        QVERIFY(!shownTexts(page).contains(TranslationPage::keyWordHeading(0, 0)));
        QVERIFY(f.translate("The committee decided to abandon it.", "en|zh-CN"));

        QCOMPARE(f.page->chips().size(), 2);
        QCOMPARE(f.page->selectedWords(), (QSet<QString>{"committee", "abandon"}));
        QVERIFY(shownTexts(page).contains("重点生词 · 共 2 个（已选 2）"));
        QVERIFY(buttonNamed(page, "取消全选"));
        QVERIFY(buttonNamed(page, "批量加入云词本")->isEnabled());
        // The pointer is used up to the end of the test, across toggling and both bulk buttons, so
        // selection changes must update the chips in place and not rebuild them.
        KeyWordChip *committee = f.page->chips().at(0);
        QVERIFY(committee->isSelected());
        QCOMPARE(committee->entry().tag, "CET-4");

        QTest::mouseClick(committee, Qt::LeftButton);
        QVERIFY(!committee->isSelected());
        QVERIFY(shownTexts(page).contains("重点生词 · 共 2 个（已选 1）"));
        // One unselected chip is enough to turn the button from "取消全选" into "全选".
        QVERIFY(buttonNamed(page, "全选"));
        QTest::mouseClick(committee, Qt::LeftButton);
        QVERIFY(committee->isSelected());
        // What an accessibility client's toggle does.
        committee->toggle();
        QCOMPARE(f.page->selectedWords(), QSet<QString>{"abandon"});
        committee->toggle();
        QCOMPARE(f.page->selectedWords().size(), 2);

        // Deselect all: the batch cannot run; select all again.
        buttonNamed(page, "取消全选")->click();
        QVERIFY(f.page->selectedWords().isEmpty());
        QVERIFY(shownTexts(page).contains("重点生词 · 共 2 个（已选 0）"));
        // With nothing selected the batch button is disabled, so an empty list cannot be sent from
        // it.
        QVERIFY(!buttonNamed(page, "批量加入云词本")->isEnabled());
        QVERIFY(!committee->isSelected());
        buttonNamed(page, "全选")->click();
        QCOMPARE(f.page->selectedWords().size(), 2);
    }

    void theTranslationFadesInUnlessMotionIsReduced()
    {
        // Must come before the fixture, as init() has just switched motion off and the page is to
        // be built with it on.
        Palette::setReduceMotionOverride(false);
        TranslationFixture f("委员会。");
        LinkedText *output = textNamed(f.page.get(), "译文");
        // Written straight into the model, so the fade starts from a known moment without a
        // request in between.
        f.h.model().setTranslationOutput("委员会。");
        QVERIFY(output->isVisibleTo(f.page.get()));
        // The effect is present while the fade runs and removed when it ends. Polling for its
        // removal is how the test knows that the fade is over.
        QVERIFY(output->graphicsEffect());
        QTRY_VERIFY(!output->graphicsEffect());
        QVERIFY(output->isVisibleTo(f.page.get()));
        // And fades out when a new translation starts.
        f.h.model().setTranslationOutput(QString());
        // The label is hidden when the fade has finished, not when the text is cleared, so this
        // has to be polled.
        QTRY_VERIFY(!output->isVisibleTo(f.page.get()));
        QVERIFY(!output->graphicsEffect());
    }

    void aPageShownAgainSelectsNothingUntilTheListChanges()
    {
        TranslationFixture f("委员会。");
        QVERIFY(f.translate("The committee.", "en|zh-CN"));
        // A second page on a model that already has key words. It builds both chips from that
        // state but selects neither, because the automatic selection belongs to a change of the
        // list and not to building a page.
        TranslationPage again(f.h.model());
        again.show();
        QCOMPARE(again.chips().size(), 2);
        QVERIFY(again.selectedWords().isEmpty());
        QVERIFY(shownTexts(&again).contains("重点生词 · 共 2 个（已选 0）"));
        // The same list written again is no new list.
        f.h.model().setExtractedWords(f.h.model().extractedWords());
        QVERIFY(again.selectedWords().isEmpty());
    }

    void aNewTranslationClearsTheKeyWordsAtOnce()
    {
        TranslationFixture f("委员会。", "测试翻译",
                             J::Object{{"notepads.addWords", J::Object{{"result", J::Object{{"added", 2}}}}}});
        // An account and a book are needed for the batch add to reach the engine and leave a
        // message behind.
        QVERIFY(f.logIn(true));
        QVERIFY(f.translate("The committee.", "en|zh-CN"));
        buttonNamed(f.page.get(), "批量加入云词本")->click();
        QTRY_VERIFY(!f.page->batchBusy());
        // Makes sure there is a message, since otherwise finding it empty after the next click
        // would prove nothing.
        QVERIFY(!f.page->batchStatus().isEmpty());

        f.h.model().setTranslationInput("The committee again.");
        buttonNamed(f.page.get(), "翻译")->click();
        // Checked straight after the click, before the event loop can deliver the reply. Old
        // chips, message, bulk button and output must therefore be cleared when the translation
        // starts, not when it ends.
        QVERIFY(f.page->chips().isEmpty());
        QCOMPARE(f.page->batchStatus(), QString());
        QVERIFY(!buttonNamed(f.page.get(), "全选") && !buttonNamed(f.page.get(), "取消全选"));
        QVERIFY(!textNamed(f.page.get(), "译文")->isVisibleTo(f.page.get()));
        QVERIFY(QTest::qWaitFor([&] { return !f.h.model().translating(); }));
        QVERIFY(f.h.settle());
        // The reply brings the same two words as before. They are selected again because the list
        // was emptied in between, whereas writing an unchanged list back selects nothing.
        QCOMPARE(f.page->selectedWords().size(), 2);
    }

    // The two refused rows differ in what is missing, account or book, and each has its own
    // message. `sent` says whether the engine should have received a request at all.
    void batch_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("bookSelected");
        QTest::addColumn<J>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("sent");
        const J book = J::Object{{"id", "b1"}, {"title", "考研"}};
        QTest::newRow("added") << true << true << J(J::Object{{"added", 2}, {"notepad", book}})
                               << "✓ 已将 2 个新词批量加入「考研」" << true;
        QTest::newRow("all already there") << true << true << J(J::Object{{"added", 0}})
                                           << "所选 2 个单词均已在当前云词本中。" << true;
        QTest::newRow("logged out") << false << true << J() << "请先登录墨墨账号。" << false;
        QTest::newRow("no book selected") << true << false << J() << "请先在左侧选择一个云词本。" << false;
    }

    void batch()
    {
        QFETCH(bool, loggedIn);
        QFETCH(bool, bookSelected);
        QFETCH(J, reply);
        QFETCH(QString, status);
        QFETCH(bool, sent);
        // The 50 ms delay holds the reply back, so that the busy text and the disabled button can
        // be checked right after the click.
        TranslationFixture f("委员会决定放弃。", "测试翻译",
                             J::Object{{"notepads.addWords", J::Object{{"result", reply}, {"delayMs", 50}}}});
        AppModel &model = f.h.model();
        if (loggedIn)
            QVERIFY(f.logIn(bookSelected));
        QVERIFY(f.translate("The committee decided to abandon it.", "en|zh-CN"));

        // Looked up once and kept: the same button object must serve through the busy state and
        // back.
        QAbstractButton *batch = buttonNamed(f.page.get(), "批量加入云词本");
        batch->click();
        if (sent) {
            QCOMPARE(f.page->batchStatus(), "正在批量加入云词本…");
            QCOMPARE(batch->text(), "加入中…");
            QVERIFY(!batch->isEnabled());
        }
        // For the refused rows nothing is running, so this passes on the first try; for the others
        // it waits for the delayed reply.
        QTRY_VERIFY(!f.page->batchBusy());
        QCOMPARE(f.page->batchStatus(), status);
        QVERIFY(shownTexts(f.page.get()).contains(status));
        QCOMPARE(batch->text(), "＋ 批量加入云词本");
        // The button is usable again after each outcome, refusals included, so the user can retry
        // once signed in or with a book chosen.
        QVERIFY(batch->isEnabled());
        // The selection stays as it was.
        QCOMPARE(f.page->selectedWords().size(), 2);
        // Counting requests, and not just reading the message, shows that the refused rows stopped
        // before the engine.
        QCOMPARE(f.h.received("notepads.addWords").size(), sent ? 1 : 0);
        if (sent) {
            const J params = f.h.received("notepads.addWords").last()["params"];
            QCOMPARE(params["id"].text(), "b1");
            // The selection is kept as a set, yet the words go out in the order of the key word
            // list.
            QCOMPARE(params["words"], J::strings({"committee", "abandon"}));
        }
        // A refusal for lack of an account also points the settings at the account page.
        if (!loggedIn)
            QCOMPARE(model.settingsPage(), "墨墨账号");
    }

    void chipMenuLooksUpOrSavesTheSentence_data()
    {
        QTest::addColumn<int>("item");
        QTest::newRow("查看释义") << 0;
        QTest::newRow("收藏所在例句") << 1;
    }

    void chipMenuLooksUpOrSavesTheSentence()
    {
        QFETCH(int, item);
        TranslationFixture f("委员会决定放弃。");
        QVERIFY(f.translate("The committee decided to abandon it.", "en|zh-CN"));
        KeyWordChip *abandon = f.page->chips().at(1);

        QStringList items;
        // The menu is expected to keep control until it closes, inside the sendEvent() call below.
        // The timer must be started beforehand, because code after that call could not operate the
        // menu.
        QTimer::singleShot(50, [&] {
            // The menu is found as the active popup, as the test holds no pointer to it. If none
            // is open, `items` stays empty and the comparison after the event fails.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                items.append(action->text());
            // No entry is active when the menu opens, so the first Down reaches entry 0. Item 0
            // needs one press and item 1 needs two, hence `<=`.
            for (int i = 0; i <= item; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // The event carries the position both within the chip and on the screen, and is sent
        // directly to the chip as a right click would be.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), abandon->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(abandon, &event);
        QCOMPARE(items, (QStringList{"查看「abandon」释义", "收藏所在例句"}));

        if (item == 0) {
            // Looking up from the menu asks for the sentence first, just as a click on a word in
            // the text does, so the word keeps its context.
            QVERIFY(f.h.waitForRequests("contextSentences.extract"));
            QCOMPARE(f.h.received("contextSentences.extract").last()["params"]["word"].text(), "abandon");
            QVERIFY(f.h.settle());
            QCOMPARE(f.h.model().word(), "abandon");
        } else {
            QVERIFY(f.h.waitForRequests("contextSentences.save"));
            const J save = f.h.received("contextSentences.save").last()["params"];
            QCOMPARE(save["word"].text(), "abandon");
            QCOMPARE(save["source"].text(), "段落翻译");
            // The confirmation for a saved sentence uses the same status line as the batch add.
            QTRY_COMPARE(f.page->batchStatus(), TranslationPage::savedSentenceText("abandon"));
            // The selection is the menu's business no more than the click's.
            QCOMPARE(f.page->selectedWords().size(), 2);
        }
    }
    // Before any translation a word link is looked up at once (keeping any
    // context), and never reaches the main view's handler.
    // Tab leaves the editor rather than typing a tab, and the key-word chips,
    // made when the reply arrives, come right after the card's buttons, not
    // after whatever the window made later.
    void tabOrder()
    {
        TranslationFixture f("委员会决定放弃。");
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Adding the page to the layout makes the window its parent, which is why it has to be
        // detached at the end.
        layout->addWidget(f.page.get());
        // Created before the translation runs, so it is in the window's focus chain ahead of the
        // chips. New chips that were simply appended would come after it, and the expected order
        // would fail.
        auto *later = new QLineEdit(&window);
        later->setAccessibleName("后来的控件");
        layout->addWidget(later);
        window.resize(800, 760);
        window.show();
        window.activateWindow();
        // Keyboard focus is given to widgets in an active window, so the Tab checks are
        // meaningless until this holds.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(f.translate("The committee decided to abandon it.", "en|zh-CN"));
        QCoreApplication::processEvents();

        auto *editor = f.page->findChild<QPlainTextEdit *>();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Tab);
        // Both checks are needed: focus has moved on, and no tab character was typed into the
        // text.
        QVERIFY(QApplication::focusWidget() != editor);
        QCOMPARE(editor->toPlainText(), "The committee decided to abandon it.");

        buttonNamed(f.page.get(), "批量加入云词本")->setFocus();
        QStringList stops;
        // Three steps from the batch button cover the two chips and the control after them, which
        // shows both where the chips start and that nothing else comes in between.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops.append(QApplication::focusWidget()->accessibleName());
        }
        QCOMPARE(stops, (QStringList{"committee", "abandon", "后来的控件"}));
        // The window is destroyed before the fixture and would delete the page as its child, after
        // which the fixture's unique_ptr would delete it again.
        f.page->setParent(nullptr);
    }

    // With no translation there is no English text to take a sentence from, so the link has to
    // lead to a lookup directly. The page handles it itself and the outer handler must receive
    // nothing.
    void wordLinkBeforeAnyTranslation()
    {
        // Uses a bare harness instead of the fixture, because the page needs a parent with a link
        // handler from the start and no translation is run.
        ModelHarness h;
        h.scriptResult("dictionary.lookup",
                       J::Object{{"word", "apple"},
                                 {"entry", J::Object{{"translation", "n. 苹果"}}},
                                 {"spellingSuggestions", J::Array()}});
        AppModel &model = h.ready();
        QWidget scope;
        QStringList outerLinks;
        LinkHandler::install(&scope, [&outerLinks](const QString &link) { outerLinks.append(link); });
        // Owned by `scope`, which is declared after the harness and so is destroyed, with the
        // page, while the model still exists.
        auto *page = new TranslationPage(model, &scope);
        LinkHandler::open(page->findChild<QLabel *>(), "quivera://word/apple");
        QVERIFY(h.waitForRequests("dictionary.lookup"));
        QCOMPARE(h.received("dictionary.lookup").last()["params"]["word"].text(), "apple");
        QVERIFY(outerLinks.isEmpty());
    }
};

// Supplies main() with the application object that widgets, clipboard and focus handling need; the
// moc include must follow because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestTranslationPage)
#include "tst_translationpage.moc"
