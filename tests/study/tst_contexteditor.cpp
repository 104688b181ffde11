// The sentence editor: how typed tags are read and toggled, what the banner
// and the buttons say for each kind of sentence, when saving is possible,
// and saving and deleting against the fake engine, where a failure keeps
// everything the user typed.
#include "study/sentences/contexteditorform.h"

#include "modelharness.h"
#include "study/sentences/sheetparts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Finds the first descendant of the type with that accessible name, or null; the root itself is
// not searched. Hidden widgets are found as well, so tests check visibility separately. Several
// callers use the result without a null check, so a renamed field crashes the test instead of
// failing it politely.
template <typename T>
T *named(const QWidget &root, const QString &name)
{
    for (T *candidate : root.findChildren<T *>()) {
        if (candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

QAbstractButton *button(const QWidget &root, const QString &name)
{
    return named<QAbstractButton>(root, name);
}

// The defaults go in first and `fields` after them, so a test can blank or replace any of them, as
// with an empty id. There is no origin or cloud id unless given.
J sentenceItem(J::Object fields)
{
    J::Object item{{"id", "s1"}, {"word", "apple"}, {"sentence", "I like apples."}, {"translation", "我喜欢苹果。"}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        item.insert(it.key(), it.value());
    return J(item);
}

} // namespace

// The parsing and toggling tests call static functions on plain text. The others open a form, find
// its widgets by accessible name and compare what the form says with the requests that reached the
// harness.
class TestContextEditor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;
    std::unique_ptr<ContextSentenceEditorForm> form;
    // Counts the calls of the form's close callback. The form does not destroy itself, so its
    // state can still be read after it has asked to be closed.
    int closes = 0;

    // The login comes before the form is built, so the form sees the account state from the start.
    // `item` left empty means a new sentence, and allowEditWord adds the row for typing its word.
    ContextSentenceEditorForm &open(std::optional<J> item, bool allowEditWord = false, bool loggedIn = false,
                                    J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        AppModel &model = h->ready();
        if (loggedIn)
            model.setLoggedIn(true);
        closes = 0;
        // The initial word carries blanks on purpose. Tests expecting a plain "apple" in the title
        // or the word field fail if it is not trimmed.
        form = std::make_unique<ContextSentenceEditorForm>(model, std::move(item), QStringLiteral(" apple \n"),
                                                           allowEditWord, [this] { ++closes; });
        form->resize(ContextSentenceEditorView::sheetSize);
        // Without being shown, every child would report itself as not visible and the visibility
        // checks would mean nothing.
        form->show();
        return *form;
    }

    QPlainTextEdit *sentenceField() const { return named<QPlainTextEdit>(*form, QStringLiteral("英文例句")); }

private slots:
    void cleanup()
    {
        // The form goes before the harness because it holds a reference to the model inside it.
        form.reset();
        h.reset();
    }

    void parsingTags_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tags");
        // Covers the half-width and full-width separators, blanks, tabs and line breaks. Runs such
        // as ",,， " give no empty tags. The text has eleven tags, so the k at the end also falls
        // to the limit of ten.
        QTest::newRow("every separator, runs of them")
            << QStringLiteral("a,b，c、d;e；f g\th\ni\rj,,， k") << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        QTest::newRow("first spelling wins") << QStringLiteral("GRE gre Gre 考研") << QStringList{"GRE", "考研"};
        QTest::newRow("a full-width space is no separator") << QStringLiteral("考研\u3000四级") << QStringList{"考研\u3000四级"};
        QTest::newRow("twelve tags keep ten")
            << QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12") << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
        const QString forty = QString(40, QLatin1Char('x'));
        // Forty x and thirty x with a y differ when compared in full, so both stay. Each is cut to
        // 30 characters afterwards, which leaves two equal tags; cutting first would leave one.
        QTest::newRow("cut to 30 after the duplicate test")
            << forty + QStringLiteral(" ") + QString(30, QLatin1Char('x')) + QStringLiteral("y")
            << QStringList{QString(30, QLatin1Char('x')), QString(30, QLatin1Char('x'))};
        // A flag is one character of two code points twice over.
        QTest::newRow("characters, not code units")
            << QString(31, QChar(0x4E00)).replace(0, 1, QStringLiteral("🇨🇳")) << QStringList{QStringLiteral("🇨🇳") + QString(29, QChar(0x4E00))};
        // Nothing but separators gives an empty list, not a list with an empty tag.
        QTest::newRow("blank") << QStringLiteral(" ，\t") << QStringList();
    }

    void parsingTags()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, tags);
        QCOMPARE(ContextSentenceEditorForm::parseTags(typed), tags);
    }

    void togglingTags_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("after");
        // The text is parsed and joined again with the full-width comma, so blanks and other
        // separators vanish even around tags that were not touched.
        QTest::newRow("added, text normalised") << QStringLiteral(" 考研 , 四级 ") << "雅思" << "考研，四级，雅思";
        QTest::newRow("removed ignoring case") << QStringLiteral("gre 考研") << "GRE" << "考研";
        // Parsing has already cut the twelve to ten, so there is no room for the new tag. The text
        // is still rewritten, without 11 and 12.
        QTest::newRow("ten already: rewritten only")
            << QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12") << "托福" << "1，2，3，4，5，6，7，8，9，10";
        // A single call takes the tag out, as it is already there, and leaves the other one
        // without a stray comma.
        QTest::newRow("removed, then added at the end") << QStringLiteral("托福，考研") << "托福" << "考研";
    }

    void togglingTags()
    {
        QFETCH(QString, typed);
        QFETCH(QString, tag);
        QFETCH(QString, after);
        QCOMPARE(ContextSentenceEditorForm::toggleTag(typed, tag), after);
    }

    void bannerAndButtons_data()
    {
        // An empty optional stands for a new sentence. In the last column an empty text means that
        // no delete button is expected.
        QTest::addColumn<std::optional<J>>("item");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("deleteText");
        const std::optional<J> none;
        QTest::newRow("new, logged out") << none << false << "新建例句"
                                         << "当前未登录墨墨账号，可先保存到本地，登录后随时同步到墨墨云端。" << "";
        QTest::newRow("new, logged in") << none << true << "新建例句"
                                        << "支持保存到本地离线自测，或一键同步到墨墨云端（手机端同步可见）。" << "";
        QTest::newRow("cloud") << std::optional(sentenceItem({{"origin", "cloud"}, {"cloudId", "c9"}})) << false
                               << "云端例句" << "已与墨墨云端同步，点击「同步到墨墨」会直接更新云端内容。"
                               << "删除云端与本地例句";
        // The origin is compared exactly, so "Cloud" is not taken as synced. With a cloud id
        // present the sentence counts as changed since the last sync, and the delete button does
        // not speak of the cloud.
        QTest::newRow("Cloud with a capital: unsynced")
            << std::optional(sentenceItem({{"origin", "Cloud"}, {"cloudId", "c9"}})) << true << "待同步修改"
            << "本地修改尚未同步，点击「同步到墨墨」即可更新云端例句。" << "删除例句";
        QTest::newRow("cloud origin without a cloud id")
            << std::optional(sentenceItem({{"origin", "cloud"}})) << true << "本地例句"
            << "支持保存到本地离线自测，或一键同步到墨墨云端（手机端同步可见）。" << "删除例句";
        // The empty id decides, whatever else is filled in: the badge and hint are those of a new
        // sentence.
        QTest::newRow("an item without an id is new")
            << std::optional(sentenceItem({{"id", ""}})) << false << "新建例句"
            << "当前未登录墨墨账号，可先保存到本地，登录后随时同步到墨墨云端。" << "";
    }

    void bannerAndButtons()
    {
        QFETCH(std::optional<J>, item);
        QFETCH(bool, loggedIn);
        QFETCH(QString, badge);
        QFETCH(QString, hint);
        QFETCH(QString, deleteText);
        ContextSentenceEditorForm &editor = open(item, false, loggedIn);
        QCOMPARE(editor.badgeTitle(), badge);
        QVERIFY(named<QLabel>(editor, badge));
        QCOMPARE(editor.bannerHint(), hint);
        QVERIFY(named<QLabel>(editor, hint));
        QAbstractButton *remove = deleteText.isEmpty() ? nullptr : button(editor, deleteText);
        QCOMPARE(remove != nullptr && remove->isVisible(), !deleteText.isEmpty());
        // The word row only for a new sentence typed in the review sheet.
        QVERIFY(!named<QLineEdit>(editor, QStringLiteral("所属单词"))->isVisible());
        // The tooltip follows the login alone: it either says what the button does or tells the
        // user to log in first.
        QCOMPARE(button(editor, QStringLiteral("同步到墨墨"))->toolTip(),
                 loggedIn ? QStringLiteral("保存到本地并同步到墨墨账号") : QStringLiteral("请先在设置中登录墨墨账号"));
    }

    void fieldsOfAnItem()
    {
        ContextSentenceEditorForm &editor =
            open(sentenceItem({{"source", "  "}, {"tags", J::Array{"考研", "", 3, "四级"}}, {"word", ""}}));
        // No word of its own: the initial word, trimmed; a blank source is the default.
        QCOMPARE(named<QLabel>(editor, QStringLiteral("apple · 编辑例句"))->text(), QStringLiteral("apple · 编辑例句"));
        QCOMPARE(named<QLineEdit>(editor, QStringLiteral("来源"))->text(), QStringLiteral("自建例句"));
        // The empty tag and the number 3 are left out, and the rest is joined with the full-width
        // comma, as toggling does.
        QCOMPARE(named<QLineEdit>(editor, QStringLiteral("标签"))->text(), QStringLiteral("考研，四级"));
        QCOMPARE(sentenceField()->toPlainText(), QStringLiteral("I like apples."));
    }

    void whenSavingIsPossible_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("message");
        // One blank, 1998 letters and one blank make exactly 2000 characters, the longest sentence
        // allowed.
        const QString padded = QStringLiteral(" ") + QString(1998, QLatin1Char('a')) + QStringLiteral(" ");
        QTest::newRow("100 characters") << QString(100, QLatin1Char('w')) << "A." << true << "";
        // Two stages are tested: what disables the buttons beforehand, and what is refused on the
        // click. A word of 101 characters passes the first and is refused with a message by the
        // second.
        QTest::newRow("101 characters") << QString(101, QLatin1Char('w')) << "A." << true << "请先填写有效的英文单词。";
        QTest::newRow("no word") << "  " << "A." << false << "";
        QTest::newRow("blank sentence") << "apple" << " \n " << false << "";
        QTest::newRow("2000 as typed") << "apple" << padded << true << "";
        // Trimmed, this is still 1998 letters. The limit applies to the text as typed, so the
        // third blank alone disables saving.
        QTest::newRow("2001 as typed, blanks included") << "apple" << padded + QStringLiteral(" ") << false << "";
    }

    void whenSavingIsPossible()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(bool, enabled);
        QFETCH(QString, message);
        // The update is scripted as silent so that an accepted save can be seen still under way
        // right after the click.
        ContextSentenceEditorForm &editor = open(std::nullopt, true, true, {{"contextSentences.update", J::Object{{"silent", true}}}});
        auto *wordField = named<QLineEdit>(editor, QStringLiteral("所属单词"));
        QVERIFY(wordField->isVisible());
        QCOMPARE(wordField->text(), QStringLiteral("apple"));
        wordField->setText(word);
        sentenceField()->setPlainText(sentence);
        QAbstractButton *local = button(editor, QStringLiteral("保存到本地"));
        QCOMPARE(local->isEnabled(), enabled);
        QCOMPARE(button(editor, QStringLiteral("同步到墨墨"))->isEnabled(), enabled);
        if (!enabled)
            return;
        QTest::mouseClick(local, Qt::LeftButton);
        QCOMPARE(editor.error(), message);
        // A refused save must not leave the form busy, while an accepted one is busy until an
        // answer comes.
        QCOMPARE(editor.saving(), message.isEmpty());
    }

    void savingSendsTheTrimmedFields_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("method");
        QTest::newRow("local") << false << "contextSentences.update";
        QTest::newRow("cloud") << true << "contextSentences.publish";
    }

    void savingSendsTheTrimmedFields()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, method);
        ContextSentenceEditorForm &editor =
            open(sentenceItem({{"cloudId", "c9"}}), false, true, {{method, J::Object{{"result", J::Object{{"items", J::Array()}}}}}});
        // Blanks around the sentence, an emptied source and a repeated tag: the request must carry
        // the trimmed text, the default source and "考研" with "KY", the first spelling.
        sentenceField()->setPlainText(QStringLiteral("  I like apples a lot. \n"));
        named<QLineEdit>(editor, QStringLiteral("来源"))->clear();
        named<QLineEdit>(editor, QStringLiteral("标签"))->setText(QStringLiteral("考研 KY ky"));
        QTest::mouseClick(button(editor, cloud ? QStringLiteral("同步到墨墨") : QStringLiteral("保存到本地")), Qt::LeftButton);
        // The form asks to be closed after the engine's answer is in, so this wait also covers the
        // whole save.
        QTRY_COMPARE_WITH_TIMEOUT(closes, 1, 20'000);
        QVERIFY(!editor.saving());
        // Looked up by the method of the row, so a button that sent the other request would leave
        // nothing to read here. The id and the cloud id must go along on both ways of saving.
        const J params = h->received(method).first()["params"];
        QCOMPARE(params["word"].text(), QStringLiteral("apple"));
        QCOMPARE(params["id"].text(), QStringLiteral("s1"));
        QCOMPARE(params["cloudId"].text(), QStringLiteral("c9"));
        QCOMPARE(params["sentence"].text(), QStringLiteral("I like apples a lot."));
        QCOMPARE(params["source"].text(), QStringLiteral("自建例句"));
        QCOMPARE(params["tags"].texts(), (QStringList{"考研", "KY"}));
    }

    void aFailedSaveKeepsWhatWasTyped()
    {
        ContextSentenceEditorForm &editor =
            open(sentenceItem({}), false, false,
                 {{"contextSentences.update", ModelHarness::errorBehaviour("storage", "例句暂时无法保存。")}});
        sentenceField()->setPlainText(QStringLiteral("My own sentence."));
        QTest::mouseClick(button(editor, QStringLiteral("保存到本地")), Qt::LeftButton);
        // The engine's own message is shown unchanged. The form stays open with the typed text and
        // an enabled button, so the user can try again at once.
        QTRY_COMPARE_WITH_TIMEOUT(editor.error(), QStringLiteral("例句暂时无法保存。"), 20'000);
        QVERIFY(!editor.saving());
        QCOMPARE(closes, 0);
        QCOMPARE(sentenceField()->toPlainText(), QStringLiteral("My own sentence."));
        QVERIFY(named<QLabel>(editor, QStringLiteral("例句暂时无法保存。")));
        QVERIFY(button(editor, QStringLiteral("保存到本地"))->isEnabled());
    }

    void deleting_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("closes");
        QTest::addColumn<QString>("error");
        // Declining is no error: the form stays open and says nothing.
        QTest::newRow("declined") << false << true << 0 << "";
        QTest::newRow("confirmed") << true << true << 1 << "";
        QTest::newRow("logged out") << true << false << 0 << "当前未登录墨墨账号，无法删除云端例句。";
    }

    void deleting()
    {
        QFETCH(bool, confirmed);
        QFETCH(bool, loggedIn);
        // Hides the member of the same name, which is why the check below writes this->closes.
        QFETCH(int, closes);
        QFETCH(QString, error);
        ContextSentenceEditorForm &editor =
            open(sentenceItem({{"cloudId", "c9"}}), false, loggedIn,
                 {{"contextSentences.deleteCloud", J::Object{{"result", J::Object{{"items", J::Array()}}}}}});
        int asked = 0;
        // Stands in for the dialog, which would wait for a user. It counts the questions and gives
        // the answer of the row, ignoring the texts passed to it.
        h->model().confirm = [&](const QString &, const QString &, const QString &) {
            ++asked;
            return confirmed;
        };
        // The item has a cloud id but no cloud origin, so its button has the plain wording without
        // the cloud.
        QTest::mouseClick(button(editor, QStringLiteral("删除例句")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!editor.saving(), 20'000);
        // Lets outstanding work finish before counting, so that a late close in the declined or
        // logged-out row would still be caught.
        QVERIFY(h->settle());
        // The question comes once in each row, also when logged out: the refusal follows the
        // confirmation.
        QCOMPARE(asked, 1);
        QCOMPARE(this->closes, closes);
        QCOMPARE(editor.error(), error);
    }
};

// Runs each private slot as a test, with the rows of its _data slot where there is one.
QTEST_MAIN(TestContextEditor)
#include "tst_contexteditor.moc"
