// The word page's sections over a model on the fake engine: related words,
// mnemonics, the saved sentences of the word and the exam example sentences;
// their rules as tables, and what their controls show and ask of the model.

#include "modelharness.h"

#include "model/tour.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/tourtargets.h"
#include "ui/pages/examsentencessection.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/mnemonicpartsview.h"
#include "ui/pages/mnemonicsection.h"
#include "ui/pages/relatedwordssection.h"
#include "ui/pages/savedsentencessection.h"
#include "ui/pages/sectionheader.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Gives the first button whose accessible name is exactly `name`, or null, so a negated call
// checks that no such button is on offer. Visibility is judged relative to `root`, so a button
// hidden inside it is passed over even though it still exists as a child. Callers that chain a
// call onto the result rely on the button being there.
QAbstractButton *buttonNamed(const QWidget *root, const QString &name)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name && button->isVisibleTo(const_cast<QWidget *>(root)))
            return button;
    return nullptr;
}

// Same match as buttonNamed(), but collects every hit, for tests that must prove a button occurs
// exactly once.
QList<QAbstractButton *> buttonsNamed(const QWidget *root, const QString &name)
{
    QList<QAbstractButton *> buttons;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name && button->isVisibleTo(const_cast<QWidget *>(root)))
            buttons.append(button);
    return buttons;
}

// Collects the labels first and the linked texts after them, so the order is not the order on
// screen and callers test with contains(). A label with an accessible name is listed under that
// name and can't be found by its text.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(const_cast<QWidget *>(root)))
            texts.append(label->accessibleName().isEmpty() ? label->text() : label->accessibleName());
    for (const LinkedText *text : root->findChildren<LinkedText *>())
        if (text->isVisibleTo(const_cast<QWidget *>(root)))
            texts.append(text->fields().text);
    return texts;
}

// Builds a word entry; each pair is the part of speech, then the meaning. An empty list gives an
// empty "senses" array, not a missing key.
J entry(const QString &word, const QList<std::pair<QString, QString>> &senses)
{
    J::Array list;
    for (const auto &[partOfSpeech, meaning] : senses)
        list.append(J::Object{{"partOfSpeech", partOfSpeech}, {"meaning", meaning}});
    return J::Object{{"word", word}, {"senses", list}};
}

// One reply with all four groups. Synonyms hold two entries and the others one, which is where the
// counts on the group buttons come from, such as 近义词 · 2. "desert" has two senses and "give up"
// has no part of speech, so both kinds of row appear in one panel.
const J relations = J::Object{
    {"synonyms", J::Array{entry("desert", {{"vt.", "放弃, 遗弃"}, {"n.", "沙漠"}}), entry("give up", {{"", "放弃"}})}},
    {"similar", J::Array{entry("brandon", {{"n.", "布兰登"}})}},
    {"derivatives", J::Array{entry("abandonment", {{"n.", "放弃"}})}},
    {"phrases", J::Array{entry("abandon oneself to", {{"", "沉溺于"}})}},
};

// Builds an exam example. The empty "contextEnglish" matters: a card made from this has no 查看题目
// button, so a test that needs a passage writes its own object.
J example(const QString &english, const QString &source = "2019 考研英语一", const J::Array &matched = {})
{
    return J::Object{{"english", english}, {"translation", "译文"}, {"source", source}, {"matchedWords", matched},
                     {"translationTerms", J::Array()}, {"contextEnglish", ""}, {"contextTranslation", ""}};
}

// An "examples" reply of `count` items out of `total`.
J examplesPage(int count, int total, const QString &prefix = "Sentence")
{
    J::Array items;
    // The texts depend on the index alone, so when one scripted reply serves two pages, the second
    // repeats the sentences of the first.
    for (int index = 0; index < count; ++index)
        items.append(example(prefix + " " + QString::number(index), "2020 四级"));
    return J::Object{{"items", items}, {"total", total}, {"receivedCount", count}};
}

J sentence(const QString &id, const QString &word, const QString &text, const J::Object &more = {})
{
    J::Object object{{"id", id}, {"word", word}, {"sentence", text}, {"translation", ""}, {"source", "真题例句"}};
    // The extra fields go in last and replace the defaults, so a test can override the empty
    // translation or add fields such as "cloudId" and "tags".
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

// The test runner finds the private slots through the meta-object and feeds each `x_data` table to
// the slot `x`, which runs once per row. Tests that need a model build their own harness, so no
// model state passes from one to the next. The harness is declared before the section or page, so
// the widgets are destroyed before it.
class TestWordSections : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Fixing the appearance and turning motion down here keeps
    // the desktop's own settings from changing what the widgets show or when they settle.
    void initTestCase()
    {
        Palette::setAppearanceOverride(Appearance::Light);
        Palette::setReduceMotionOverride(true);
    }

    // ---- related words ----

    void relatedRules_data()
    {
        // The key is the plural group name in the relations; the mode is what a contrast request
        // sends. An empty mode means the group offers no contrast, and an unknown key gets the
        // same answer.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("mode");
        QTest::newRow("synonyms ask for the singular") << "synonyms" << "synonym";
        QTest::newRow("look-alikes") << "similar" << "similar";
        QTest::newRow("derivatives have none") << "derivatives" << "";
        QTest::newRow("phrases have none") << "phrases" << "";
        QTest::newRow("an unknown group has none") << "antonyms" << "";
    }

    void relatedRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, mode);
        QCOMPARE(RelatedWordsSection::contrastMode(key), mode);
    }

    // One non-empty part of speech in any sense of any entry is enough to show the column for the
    // whole group.
    void partOfSpeechColumn_data()
    {
        QTest::addColumn<J>("entries");
        QTest::addColumn<bool>("shown");
        // The values are wrapped in J because a table cell must have exactly the type its column
        // was declared with. The second entry has no senses at all, which counts the same as
        // senses without a part of speech.
        QTest::newRow("none has one") << J(J::Array{entry("a", {{"", "x"}}), entry("b", {})}) << false;
        // The first entry has none and the second has one only in its second sense, so the search
        // must not stop at the first entry or the first sense.
        QTest::newRow("one sense of one entry")
            << J(J::Array{entry("a", {{"", "x"}}), entry("b", {{"", "y"}, {"n.", "z"}})}) << true;
        // The text "n." stands where a list is expected; it must not be taken for a part of
        // speech.
        QTest::newRow("senses not a list") << J(J::Array{J::Object{{"word", "a"}, {"senses", "n."}}}) << false;
        QTest::newRow("no entries") << J(J::Array()) << false;
    }

    void partOfSpeechColumn()
    {
        QFETCH(J, entries);
        QFETCH(bool, shown);
        QCOMPARE(RelatedWordsSection::showsPartOfSpeech(entries.arrayValue()), shown);
    }

    // Follows two groups from closed to open, through an emptied reply, to closed again. The open
    // groups are kept in the model by key, so replacing the relations doesn't close them.
    void relatedGroupsOpenInFixedOrderAndStayOpen()
    {
        ModelHarness h;
        AppModel &model = h.create();
        model.setWord("abandon");
        model.setRelations(relations);
        RelatedWordsSection section(model);
        section.resize(776, 400);
        section.show();

        QCOMPARE(section.groupButton("synonyms")->accessibleName(), QStringLiteral("近义词 · 2"));
        QCOMPARE(section.groupButton("phrases")->accessibleName(), QStringLiteral("常用短语 · 1"));
        // A closed group has no panel: panel() gives null instead of a hidden widget.
        QVERIFY(!section.panel("synonyms"));

        // Phrases is opened before synonyms on purpose: the synonyms panel must still end up on
        // top, which shows that the order doesn't follow the clicks.
        section.groupButton("phrases")->click();
        section.groupButton("synonyms")->click();
        // The parentheses around the set keep the comma inside its braces from splitting the
        // macro's arguments.
        QCOMPARE(model.expandedRelations(), (QSet<QString>{"phrases", "synonyms"}));
        QWidget *synonyms = section.panel("synonyms");
        QWidget *phrases = section.panel("phrases");
        QVERIFY(synonyms && phrases);
        // Geometry is settled by the layout after the click has returned, so this is polled and
        // not checked once.
        QTRY_VERIFY(synonyms->geometry().bottom() < phrases->geometry().top());
        QVERIFY(section.groupButton("synonyms")->isChecked());

        // A new lookup empties the relations: counts 0, panels open and empty.
        model.setRelations(J());
        QCOMPARE(section.groupButton("synonyms")->accessibleName(), QStringLiteral("近义词 · 0"));
        QVERIFY(section.panel("synonyms"));
        QVERIFY(shownTexts(section.panel("synonyms")).contains("暂无相关词条"));
        QVERIFY(!buttonNamed(section.panel("synonyms"), "近义辨析"));

        // The second click on an open group closes it and takes its key out of the model's set,
        // while phrases, which wasn't clicked, stays in.
        section.groupButton("synonyms")->click();
        QVERIFY(!section.panel("synonyms"));
        QCOMPARE(model.expandedRelations(), QSet<QString>{"phrases"});
    }

    void relatedPanelsShowTheirEntries()
    {
        ModelHarness h;
        AppModel &model = h.create();
        model.setWord("abandon");
        model.setRelations(relations);
        // Set before the section is built, so the panels must open from the model's state alone,
        // without a click.
        model.setExpandedRelations({"synonyms", "derivatives"});
        RelatedWordsSection section(model);
        section.resize(776, 400);
        section.show();

        QWidget *synonyms = section.panel("synonyms");
        QVERIFY(synonyms);
        const QStringList texts = shownTexts(synonyms);
        // The raw string is kept as the failure message, so a failing run names the text that is
        // missing.
        for (const char *expected : {"近义词", "vt.", "放弃, 遗弃", "n.", "沙漠", "放弃"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(buttonNamed(synonyms, "desert"));
        // Each synonym gets its own contrast button, and "give up" must have one, not one per
        // sense or a duplicate.
        QCOMPARE(buttonsNamed(synonyms, "辨析 give up").size(), 1);
        QCOMPARE(buttonNamed(synonyms, "近义辨析")->toolTip(),
                 QStringLiteral("对比各近义词的词性边界、语义侧重与常见搭配"));

        // Derivatives have no contrast buttons, whatever their content.
        QWidget *derivatives = section.panel("derivatives");
        QVERIFY(derivatives);
        QVERIFY(!buttonNamed(derivatives, "辨析 abandonment"));
        QVERIFY(!buttonNamed(derivatives, "近义辨析"));
        QVERIFY(buttonNamed(derivatives, "abandonment"));
    }

    // Covers the three requests a panel can start: contrast of a whole group, contrast of one
    // entry, and lookup of the entry's word.
    void relatedButtonsLookUpAndContrast()
    {
        ModelHarness h;
        h.scriptResult("dictionary.contrast", J::Object{{"mode", "$params.mode"}});
        h.scriptResult("dictionary.lookup", J::Object{{"word", "$params.word"}, {"entry", J()}});
        h.scriptResult("dictionary.related", J());
        AppModel &model = h.ready();
        model.setWord("abandon");
        model.setRelations(relations);
        model.setExpandedRelations({"synonyms", "similar"});
        RelatedWordsSection section(model);
        section.resize(776, 400);
        section.show();

        buttonNamed(section.panel("synonyms"), "近义辨析")->click();
        buttonNamed(section.panel("similar"), "区分 brandon")->click();
        // Requests travel asynchronously, so both clicks are made first and then both arrivals
        // awaited. The checks below rely on the requests arriving in click order.
        QVERIFY(h.waitForRequests("dictionary.contrast", 2));
        const QList<J> sent = h.received("dictionary.contrast");
        QCOMPARE(sent[0]["params"]["mode"].text(), QStringLiteral("synonym"));
        // A contrast of the whole group leaves "focusWord" out altogether; sending it empty would
        // fail here. The single-entry contrast below does carry it.
        QVERIFY(!sent[0]["params"].contains(u"focusWord"));
        QCOMPARE(sent[1]["params"]["mode"].text(), QStringLiteral("similar"));
        QCOMPARE(sent[1]["params"]["focusWord"].text(), QStringLiteral("brandon"));
        // The expected text goes through plainToolTip() too, since the tooltip contains words from
        // the data and is set in that helper's form.
        QCOMPARE(buttonNamed(section.panel("similar"), "区分 brandon")->toolTip(),
                 plainToolTip("将 abandon 与 brandon 进行形近区分"));

        // The word's own click replaces the panel it sits in.
        buttonNamed(section.panel("synonyms"), "give up")->click();
        QVERIFY(h.waitForRequests("dictionary.lookup"));
        QCOMPARE(h.received("dictionary.lookup").last()["params"]["word"].text(), QStringLiteral("give up"));
        // Lets the replies of the lookup land, which replace the relations. The panel is then
        // fetched anew, as the one clicked in may be gone, and must still be open.
        QVERIFY(h.settle());
        QVERIFY(section.panel("synonyms"));
    }

    // Tells the columns from the buttons' positions, going from wide to narrow and back, so a wrap
    // that can't be undone also fails.
    void relatedButtonsWrapIntoTwoColumns()
    {
        ModelHarness h;
        AppModel &model = h.create();
        model.setRelations(relations);
        RelatedWordsSection section(model);
        section.resize(776, 200);
        section.show();
        // At 776 pixels the last button shares its row with the first, so all four fit on one
        // line.
        QTRY_COMPARE(section.groupButton("phrases")->y(), section.groupButton("synonyms")->y());

        section.resize(260, 200);
        // At 260 pixels two fit in a row: similar stays beside synonyms, and derivatives starts
        // the second row in the same column as synonyms. Once the polled check passes the layout
        // has run, so the next two can be checked at once.
        QTRY_VERIFY(section.groupButton("similar")->y() == section.groupButton("synonyms")->y());
        QVERIFY(section.groupButton("derivatives")->y() > section.groupButton("synonyms")->y());
        QCOMPARE(section.groupButton("derivatives")->x(), section.groupButton("synonyms")->x());

        section.resize(776, 200);
        QTRY_COMPARE(section.groupButton("phrases")->y(), section.groupButton("synonyms")->y());
    }

    // ---- mnemonics ----

    void noteView_data()
    {
        // Each row is a raw note and what the card derives from it: whether it is a breakdown, its
        // title, the text to show and the words that may become links.
        QTest::addColumn<J>("note");
        QTest::addColumn<bool>("breakdown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QSet<QString>>("links");
        QTest::newRow("not an object") << J("text") << false << "本地助记" << "" << QSet<QString>{};
        // A "breakdowns" key isn't enough; the list must have an item. With none the card shows
        // "text" and ignores "remainingText".
        QTest::newRow("empty breakdowns is a plain note")
            << J(J::Object{{"breakdowns", J::Array()}, {"text", "t"}, {"remainingText", "r"}}) << false << "本地助记"
            << "t" << QSet<QString>{};
        // With one item, even an empty object, the card shows "remainingText" as it stands: the
        // two spaces are neither trimmed nor replaced by the "t" of "text".
        QTest::newRow("a breakdown note shows the rest")
            << J(J::Object{{"breakdowns", J::Array{J::Object()}}, {"text", "t"}, {"remainingText", "  "},
                           {"origin", "cloud"}})
            << true << "词根拆解 · 云端助记" << "  " << QSet<QString>{};
        // "Cloud" with a capital falls back to the local title; only the exact "cloud" changes it.
        QTest::newRow("origin compared exactly")
            << J(J::Object{{"origin", "Cloud"}, {"text", "x"}}) << false << "本地助记" << "x" << QSet<QString>{};
        // "Ban" becomes "ban", while the number 3 becomes an empty string instead of being
        // skipped, so the set has two members. The missing "text" is shown as empty.
        QTest::newRow("links lower-cased, non-text empty")
            << J(J::Object{{"linkableWords", J::Array{"Ban", 3}}}) << false << "本地助记" << ""
            << QSet<QString>{"ban", ""};
    }

    void noteView()
    {
        QFETCH(J, note);
        QFETCH(bool, breakdown);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(QSet<QString>, links);
        const MnemonicSection::NoteView view = MnemonicSection::noteView(note);
        QCOMPARE(view.breakdown, breakdown);
        QCOMPARE(view.title, title);
        QCOMPARE(view.shownText, shown);
        QCOMPARE(view.allowedLinks, links);
    }

    void mnemonicSummary_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<J>("notes");
        QTest::addColumn<QString>("summary");
        // The empty word outranks the notes: there is one note here, and the hint to look up a
        // word is still shown.
        QTest::newRow("before any lookup") << "" << J(J::Array{J::Object()}) << "查词后可查看助记";
        QTest::newRow("no notes") << "run" << J(J::Array()) << "暂无助记";
        // A note without an origin counts as local, so both notes here do.
        QTest::newRow("two local") << "run" << J(J::Array{J::Object(), J::Object{{"origin", "local"}}})
                                   << "本地助记 · 2 条";
        // One cloud note is enough to name the whole list after the cloud; the number stays the
        // total of 2, not the number of cloud notes.
        QTest::newRow("one of them cloud")
            << "run" << J(J::Array{J::Object(), J::Object{{"origin", "cloud"}}}) << "云端助记 · 2 条";
    }

    void mnemonicSummary()
    {
        QFETCH(QString, word);
        QFETCH(J, notes);
        QFETCH(QString, summary);
        QCOMPARE(MnemonicSection::summary(word, notes.arrayValue()), summary);
    }

    // Walks one section through its states: no word, notes without a word, a word with a plain and
    // a breakdown note, a changed word, and no notes. The order matters, since later steps check
    // which widgets survive the earlier ones.
    void mnemonicPrimerHeaderAndCards()
    {
        ModelHarness h;
        AppModel &model = h.create();
        MnemonicSection section(model);
        section.resize(776, 400);
        section.show();

        QCOMPARE(section.header()->count(), QStringLiteral("查词后可查看助记"));
        QVERIFY(section.primer()->isVisibleTo(&section));
        QVERIFY(!buttonNamed(&section, "编辑助记")->isEnabled());
        // The tour finds its target by this mark on the button, so the mark must stay with the
        // button if the section is rearranged.
        QCOMPARE(TourTargets::markOf(section.rootsButton()), std::optional(TourTarget::roots));

        // Puts a leftover focus in place first, so the next check proves that opening the guide
        // from here clears it and doesn't jump to an old root.
        model.setRootAffixFocusID(QStringLiteral("old"));
        buttonNamed(&section, "3 分钟入门 →")->click();
        QCOMPARE(model.rootAffixFocusID(), std::nullopt);
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::rootAffixGuide));

        // Notes before any word: no primer.
        model.setNotes({J::Object{{"text", "x"}}});
        QVERIFY(!section.primer()->isVisibleTo(&section));

        model.setWord("abandon");
        // The second note carries this breakdown. Its part "band" becomes a button whose
        // accessible name starts with the form.
        const J chips =
            J::Object{{"word", "abandon"}, {"parts", J::Array{J::Object{{"form", "band"}, {"meaning", "约束"}}}}};
        model.setNotes({
            J::Object{{"noteType", "谐音"}, {"text", "a bandon: <b>abandon</b> the plan"},
                      {"linkableWords", J::strings({"Plan"})}},
            J::Object{{"origin", "cloud"}, {"text", "a+band+on"}, {"remainingText", "联想 ban"},
                      {"breakdowns", J::Array{chips}}},
        });
        QCOMPARE(section.header()->count(), QStringLiteral("云端助记 · 2 条"));
        QVERIFY(buttonNamed(&section, "编辑助记")->isEnabled());
        QCOMPARE(section.cards().size(), 2);

        QWidget *plain = section.cards()[0];
        QVERIFY(shownTexts(plain).contains("本地助记"));
        QVERIFY(shownTexts(plain).contains("谐音"));
        QVERIFY(!buttonNamed(plain, "词根入门"));
        QVERIFY(!plain->findChild<MnemonicPartsView *>());
        auto *text = plain->findChild<LinkedText *>();
        QCOMPARE(text->fields().size, 14.5);
        // "Plan" in the note arrives as "plan", since allowed links are compared in lower case.
        // The bold word below is the looked-up word, not something taken from the note.
        QCOMPARE(text->fields().allowedLinks, std::optional(QSet<QString>{"plan"}));
        QCOMPARE(text->fields().boldWord, std::optional<QString>("abandon"));
        // The note's own markup is text.
        QVERIFY(text->toPlainText().contains("<b>abandon</b>"));

        QWidget *breakdown = section.cards()[1];
        QVERIFY(shownTexts(breakdown).contains("词根拆解 · 云端助记"));
        QVERIFY(buttonNamed(breakdown, "词根入门"));
        auto *parts = breakdown->findChild<MnemonicPartsView *>();
        QVERIFY(parts);
        QVERIFY(buttonNamed(parts, "band，点击查看构词含义"));
        // The card shows "remainingText", not the full "a+band+on", whose parts are already shown
        // as chips.
        QCOMPARE(breakdown->findChild<LinkedText *>()->fields().text, QStringLiteral("联想 ban"));

        // The same note for the same word keeps its chips; a new word starts
        // them afresh.
        model.setNotes(model.notes());
        // Comparing pointers shows that the view itself was kept, and with it any state the user
        // had built up in it.
        QCOMPARE(breakdown->findChild<MnemonicPartsView *>(), parts);
        model.setWord("abandoned");
        // Carries out pending deleteLater() calls now; otherwise the old chips could still be a
        // child of the card and be found instead of the new ones. The card itself must outlive the
        // change of word, as its pointer is used again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(breakdown->findChild<MnemonicPartsView *>() != parts);

        // Clears the sheet left open by the guide, so the check below sees the effect of this
        // click alone.
        model.setSheet(std::nullopt);
        buttonNamed(&section, "编辑助记")->click();
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::mnemonic));

        model.setNotes({});
        QCOMPARE(section.header()->count(), QStringLiteral("暂无助记"));
        QVERIFY(!section.primer()->isVisibleTo(&section));
        // The header changes at once, but the cards may leave a little later, hence the polling.
        QTRY_COMPARE(section.cards().size(), 0);
    }

    // ---- saved sentences ----

    void savedSentenceRules_data()
    {
        // Each row is a saved sentence with its kind, source line and tags as the card shows them.
        QTest::addColumn<J>("sentence");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("cloud") << J(J::Object{{"origin", "cloud"}, {"cloudId", "c"}, {"source", "真题例句"}})
                               << "云端例句" << "真题例句" << QStringList{};
        // A sentence is a cloud one only with both the origin "cloud" and a non-empty id. The
        // review count is appended to the source line when it is above zero.
        QTest::newRow("cloud origin without an id is local")
            << J(J::Object{{"origin", "cloud"}, {"cloudId", ""}, {"reviewCount", 2}, {"source", "真题例句"}})
            << "本地例句" << "真题例句 · 已自测 2 次" << QStringList{};
        // An id with another origin marks a sentence still waiting to be synchronised. The source
        // is missing here, and the line keeps its leading separator before the count.
        QTest::newRow("another origin with an id waits")
            << J(J::Object{{"origin", "local"}, {"cloudId", "c"}, {"reviewCount", 1}}) << "待同步" << " · 已自测 1 次"
            << QStringList{};
        // Unusable tags are dropped before the limit of three applies: of "a", "", "b", 7, "c",
        // "d" the usable ones are a, b, c, d, and the first three are kept. A review count of 0
        // adds nothing to the source line.
        QTest::newRow("three tags, empty and non-text dropped")
            << J(J::Object{{"reviewCount", 0}, {"tags", J::Array{"a", "", "b", 7, "c", "d"}}}) << "本地例句" << ""
            << QStringList{"a", "b", "c"};
    }

    void savedSentenceRules()
    {
        QFETCH(J, sentence);
        QFETCH(QString, kind);
        QFETCH(QString, source);
        QFETCH(QStringList, tags);
        QCOMPARE(SavedSentencesSection::kindText(SavedSentencesSection::kind(sentence)), kind);
        QCOMPARE(SavedSentencesSection::sourceLine(sentence), source);
        QCOMPARE(SavedSentencesSection::shownTags(sentence), tags);
    }

    void savedSentenceCounts()
    {
        const J cloud = J::Object{{"origin", "cloud"}, {"cloudId", "c"}};
        // The first number counts all the sentences, cloud ones included: three in total, one of
        // them in the cloud. Without a cloud sentence the bracket is left out.
        QCOMPARE(SavedSentencesSection::countText({J::Object(), cloud, J::Object()}),
                 QStringLiteral("本词 3 条（云端 1）"));
        QCOMPARE(SavedSentencesSection::countText({J::Object(), J::Object()}), QStringLiteral("本词 2 条"));
        QCOMPARE(SavedSentencesSection::highlightWords("run", J::Object{{"matchedForm", "ran"}}),
                 (QStringList{"run", "ran"}));
        // An empty matched form must not become a highlight; the word alone remains.
        QCOMPARE(SavedSentencesSection::highlightWords("run", J::Object{{"matchedForm", ""}}), QStringList{"run"});
    }

    void savedSentencesFollowTheWord()
    {
        ModelHarness h;
        h.scriptResult("contextSentences.remove", J::Object{{"success", true}});
        AppModel &model = h.ready();
        model.setWord("abandon");
        SavedSentencesSection section(model);
        section.resize(776, 300);
        section.show();
        // Without a sentence for the word the section hides its header too, so it takes no visible
        // place on the page.
        QVERIFY(!section.hasContent());
        QVERIFY(!section.header()->isVisibleTo(&section));

        // The first sentence is stored under "Abandon" and must still match "abandon", as case is
        // ignored; the second belongs to another word and is left out. That leaves two cards, one
        // of them cloud.
        model.setContextSentences({
            sentence("1", "Abandon", "They had to abandon the car.",
                     {{"translation", "他们只好弃车。"}, {"matchedForm", "abandon"}, {"origin", "cloud"}, {"cloudId", "c1"}}),
            sentence("2", "other", "Not this word."),
            sentence("3", "abandon", "<i>Never</i> abandon a friend.", {{"tags", J::strings({"CET-4"})}}),
        });
        QVERIFY(section.hasContent());
        QCOMPARE(section.header()->count(), QStringLiteral("本词 2 条（云端 1）"));
        QCOMPARE(section.cards().size(), 2);
        QWidget *first = section.cards()[0];
        QVERIFY(shownTexts(first).contains("云端例句"));
        QVERIFY(shownTexts(first).contains("他们只好弃车。"));
        auto *text = first->findChild<LinkedText *>();
        // The matched form equals the word here and is still listed; the two are not merged.
        QCOMPARE(text->fields().highlights, (QStringList{"abandon", "abandon"}));
        QVERIFY(shownTexts(section.cards()[1]).contains("CET-4"));
        QVERIFY(section.cards()[1]->findChild<LinkedText *>()->toPlainText().contains("<i>Never</i>"));

        buttonNamed(section.cards()[1], "编辑")->click();
        // Card 1 stands for the model's sentence 2, because sentence 1 belongs to another word. A
        // mix-up of card and list positions would open the wrong sentence here and delete the
        // wrong one below.
        QCOMPARE(model.editingContextSentence(), std::optional(model.contextSentences()[2]));
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::contextEditor));

        buttonNamed(section.cards()[1], "删除")->click();
        QVERIFY(h.waitForRequests("contextSentences.remove"));
        QCOMPARE(h.received("contextSentences.remove")[0]["params"]["id"].text(), QStringLiteral("3"));

        model.setWord("other");
        QCOMPARE(section.header()->count(), QStringLiteral("本词 1 条"));
        // The header follows the word at once; the surplus card may go later, so the number of
        // cards is polled.
        QTRY_COMPARE(section.cards().size(), 1);
        model.setWord("nothing");
        QVERIFY(!section.hasContent());
    }

    // ---- exam example sentences ----

    void examFooter_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("hasExamples");
        // The enum is carried as an int so that it needs no meta-type of its own to go through the
        // table.
        QTest::addColumn<int>("footer");
        using F = ExamSentencesSection::Footer;
        // The footer has one state at a time, chosen in the order of these rows. Here an error and
        // more pages are present as well, and loading still wins.
        QTest::newRow("loading wins") << true << "失败" << 0 << 10 << true << int(F::loading);
        QTest::newRow("error before more") << false << "失败" << 20 << 57 << true << int(F::error);
        // Offset 20 of 57 leaves more to load. At 57 of 57 the footer is empty, because examples
        // are listed; with none listed it shows the note instead.
        QTest::newRow("more") << false << "" << 20 << 57 << true << int(F::more);
        QTest::newRow("all loaded") << false << "" << 57 << 57 << true << int(F::nothing);
        QTest::newRow("none") << false << "" << 0 << 0 << false << int(F::note);
    }

    void examFooter()
    {
        QFETCH(bool, loading);
        QFETCH(QString, error);
        QFETCH(int, offset);
        QFETCH(int, total);
        QFETCH(bool, hasExamples);
        QFETCH(int, footer);
        QCOMPARE(int(ExamSentencesSection::footer(loading, error, offset, total, hasExamples)), footer);
    }

    void examSaveRules()
    {
        // A source of nothing but white space is replaced by the default label. Any other source
        // is saved unchanged, including the spaces around it, as the next line shows.
        QCOMPARE(ExamSentencesSection::savedSource(J::Object{{"source", " \n"}}), QStringLiteral("真题例句"));
        QCOMPARE(ExamSentencesSection::savedSource(J::Object{{"source", " 四级 "}}), QStringLiteral(" 四级 "));
        QCOMPARE(ExamSentencesSection::matchedForm(J::Object{}), std::nullopt);
        // Just the first matched word counts: it is the number 3, so the result is an empty
        // string, not a move on to "ran". A missing list gives no value at all, which is a
        // different answer.
        QCOMPARE(ExamSentencesSection::matchedForm(J::Object{{"matchedWords", J::Array{3, "ran"}}}),
                 std::optional<QString>(""));
        QCOMPARE(ExamSentencesSection::countText(20, 57), QStringLiteral("20 / 57 条"));
    }

    // Follows the list through first page, next page and change of paper. The same scripted reply
    // of 20 out of 57 serves each request, so what differs is the offset and paper asked for and
    // the number of cards.
    void examPagingAndPaper()
    {
        ModelHarness h;
        h.scriptResult("examples", examplesPage(20, 57));
        AppModel &model = h.ready();
        ExamSentencesSection section(model);
        section.resize(776, 600);
        section.show();
        QVERIFY(shownTexts(&section).contains("查词后可查看真题例句"));
        QVERIFY(section.header()->count().isEmpty());
        QVERIFY(!buttonNamed(&section, "＋ 添加例句"));

        model.setWord("run");
        model.loadExamples(true);
        QVERIFY(h.settle());
        QCOMPARE(section.header()->count(), QStringLiteral("20 / 57 条"));
        QCOMPARE(section.cards().size(), 20);
        QVERIFY(buttonNamed(&section, "＋ 添加例句"));
        QWidget *firstCard = section.cards()[0];

        buttonNamed(&section, "加载更多例句")->click();
        QVERIFY(h.settle());
        // The next page starts after the 20 already received, and its 20 items are appended, which
        // gives 40 cards.
        QCOMPARE(h.received("examples").last()["params"]["offset"].intValue(), 20);
        QCOMPARE(section.cards().size(), 40);
        // Appending keeps the cards already built.
        QCOMPARE(section.cards()[0], firstCard);

        // Choosing in the picker is enough: the model takes the paper and asks again from offset
        // 0. The reply replaces the list, so the 40 cards shrink to 20.
        section.paperPicker()->setSelection(QStringLiteral("CET4"));
        QCOMPARE(model.examplePaper(), QStringLiteral("CET4"));
        QVERIFY(h.settle());
        const J params = h.received("examples").last()["params"];
        QCOMPARE(params["paperType"].text(), QStringLiteral("CET4"));
        QCOMPARE(params["offset"].intValue(), 0);
        QCOMPARE(section.cards().size(), 20);
        // The cards of the last list serve the new one.
        QCOMPARE(section.cards()[0], firstCard);

        // The paper set elsewhere moves the picker and reloads too.
        model.setExamplePaper(QStringLiteral("ALL"));
        QCOMPARE(section.paperPicker()->selection().toString(), QStringLiteral("ALL"));
        QVERIFY(h.settle());
        QCOMPARE(h.received("examples").last()["params"]["paperType"].text(), QStringLiteral("ALL"));
        // Writing the same paper again is no change.
        const qsizetype requests = h.received("examples").size();
        model.setExamplePaper(QStringLiteral("ALL"));
        // Gives an unwanted request time to arrive before the number of requests is compared.
        QVERIFY(h.settle());
        QCOMPARE(h.received("examples").size(), requests);
    }

    // Every request for examples fails here, so the test can tell what a retry asks for with an
    // empty list and with a partly loaded one.
    void examFailureThenRetry()
    {
        ModelHarness h;
        h.scriptError("examples", "timeout", "操作超时，请重试。");
        AppModel &model = h.ready();
        model.setWord("run");
        ExamSentencesSection section(model);
        section.resize(776, 600);
        section.show();
        model.loadExamples(true);
        QVERIFY(h.settle());
        QVERIFY(shownTexts(&section).contains("操作超时，请重试。"));
        QVERIFY(!buttonNamed(&section, "加载更多例句"));

        // Nothing listed: from the start.
        buttonNamed(&section, "重试")->click();
        QVERIFY(h.settle());
        QCOMPARE(h.received("examples").size(), 2);
        QCOMPARE(h.received("examples").last()["params"]["offset"].intValue(), 0);

        // Some listed: they stay, and the next page is asked for.
        model.setExamples({example("One."), example("Two.")});
        // Two of nine are loaded, so there would be more to offer. The error of the last request
        // still stands, though, and the footer therefore shows the retry button.
        model.setExampleOffset(2);
        model.setExampleTotal(9);
        QCOMPARE(section.cards().size(), 2);
        buttonNamed(&section, "重试")->click();
        QVERIFY(h.settle());
        QCOMPARE(h.received("examples").last()["params"]["offset"].intValue(), 2);
        QCOMPARE(section.cards().size(), 2);
        QVERIFY(shownTexts(&section).contains("操作超时，请重试。"));
        QVERIFY(!buttonNamed(&section, "加载更多例句"));

        // With the error cleared, 2 of 9 brings back the load button. Moving the offset to 9
        // removes it again, without the "no examples" note, as two sentences are still listed.
        model.setExamplesError(QString());
        QVERIFY(buttonNamed(&section, "加载更多例句"));
        model.setExampleOffset(9);
        QVERIFY(!buttonNamed(&section, "加载更多例句"));
        QVERIFY(!shownTexts(&section).contains("暂无例句。可切换考试类型。"));
        model.setExamples({});
        QVERIFY(shownTexts(&section).contains("暂无例句。可切换考试类型。"));
    }

    void examCardsSaveAndSpeak()
    {
        ModelHarness h;
        h.scriptResult("contextSentences.save", J::Object{{"success", true}});
        h.script("examples.pronunciation", J::Object{{"silent", true}});
        AppModel &model = h.ready();
        model.setWord("run");
        // Three shapes of example: a blank source with a matched word, an empty list of matched
        // words, and a bare object with markup in its text and a passage.
        model.setExamples({example("He ran home.", " ", J::Array{"ran"}),
                           example("Run!", "四级", J::Array()),
                           J::Object{{"english", "<b>x</b>"}, {"contextEnglish", "Passage."}}});
        ExamSentencesSection section(model);
        section.resize(776, 600);
        section.show();
        QCOMPARE(section.cards().size(), 3);

        QWidget *first = section.cards()[0];
        QCOMPARE(first->findChild<LinkedText *>()->fields().highlights, QStringList{"ran"});
        buttonNamed(first, "收藏例句")->click();
        QVERIFY(h.waitForRequests("contextSentences.save"));
        QVERIFY(h.settle());
        const J saved = h.received("contextSentences.save")[0]["params"];
        // The blank source of the example was replaced by the default label on saving, and the
        // first matched word went along as the form.
        QCOMPARE(saved["source"].text(), QStringLiteral("真题例句"));
        QCOMPARE(saved["matchedForm"].text(), QStringLiteral("ran"));
        QCOMPARE(saved["word"].text(), QStringLiteral("run"));

        // The saved text has two spaces where the example has one and still counts as the same
        // sentence, so differences in spacing don't hide that it is saved. The card updates in
        // place: `first` is still the widget checked.
        model.setContextSentences({sentence("1", "run", "He  ran home.")});
        QVERIFY(buttonNamed(first, "✓ 已收藏"));
        QCOMPARE(buttonNamed(first, "✓ 已收藏")->toolTip(), QStringLiteral("已收藏在「我的例句」中"));
        // The button stays clickable once the sentence is saved; the click answers in the status
        // line and names the word.
        buttonNamed(first, "✓ 已收藏")->click();
        QCOMPARE(model.status(), QStringLiteral("「run」的这条例句已在「我的例句」中。"));
        // With a saved sentence the add button moves to the saved section.
        QVERIFY(!buttonNamed(&section, "＋ 添加例句"));

        QWidget *second = section.cards()[1];
        buttonNamed(second, "朗读整条例句")->click();
        // The index is the position in the list, so 1 is the second card. That card's button
        // changes its name and is disabled, while the first card's stays usable.
        QCOMPARE(model.loadingExampleIndex(), std::optional(1));
        QVERIFY(buttonNamed(second, "正在加载例句语音"));
        QVERIFY(!buttonNamed(second, "正在加载例句语音")->isEnabled());
        QVERIFY(buttonNamed(first, "朗读整条例句")->isEnabled());

        // The passage is offered where there is one, and laid out when opened.
        QVERIFY(!buttonNamed(first, "查看题目"));
        QWidget *third = section.cards()[2];
        // The two texts for the passage don't exist until it is opened: the count goes from 2 to 4
        // on the click. Building them early would break the first count.
        QCOMPARE(third->findChildren<LinkedText *>().size(), 2);
        buttonNamed(third, "查看题目")->click();
        QCOMPARE(third->findChildren<LinkedText *>().size(), 4);
        QVERIFY(shownTexts(third).contains("Passage."));
        QVERIFY(third->findChild<LinkedText *>()->toPlainText().contains("<b>x</b>"));
    }

    // The section sits in a page that isn't shown yet, so setting the examples must build no
    // cards. They are built when the page appears, from the examples the model holds by then.
    void examCardsWaitUntilShown()
    {
        ModelHarness h;
        AppModel &model = h.create();
        model.setWord("run");
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        // The page owns the section through its parent, so it is not deleted here.
        auto *section = new ExamSentencesSection(model, &page);
        layout->addWidget(section);
        model.setExamples({example("One."), example("Two.")});
        QVERIFY(section->cards().isEmpty());
        page.show();
        QCOMPARE(section->cards().size(), 2);
        QCOMPARE(section->cards()[1]->findChild<LinkedText *>()->fields().text, QStringLiteral("Two."));
    }

    // ---- shared ----

    void headingsAndLinks()
    {
        ModelHarness h;
        AppModel &model = h.create();
        model.setWord("abandon");
        model.setNotes({J::Object{{"text", "see plan"}, {"linkableWords", J::strings({"plan"})}}});
        QWidget page;
        QString opened;
        // The handler is installed on the page, not on the section. A link activated deep inside a
        // card must find its way up to it.
        LinkHandler::install(&page, [&opened](const QString &link) { opened = link; });
        auto *layout = new QVBoxLayout(&page);
        auto *mnemonics = new MnemonicSection(model, &page);
        layout->addWidget(mnemonics);
        page.show();

        QLabel *title = nullptr;
        for (QLabel *label : mnemonics->header()->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("我的助记"))
                title = label;
        QVERIFY(title);
        // Assistive technology sees the title through this interface. It must report a heading
        // with the title as its name, so that users can jump between sections.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(title);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Heading);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("我的助记"));

        auto *text = mnemonics->cards()[0]->findChild<LinkedText *>();
        // The signal is emitted directly, which spares the test from working out where the word
        // lies under the mouse. Comparing with a literal below also pins the form of the link that
        // wordLink() builds.
        emit text->linkActivated(LinkedText::wordLink("plan"));
        QCOMPARE(opened, QStringLiteral("quivera://word/plan"));
    }
};

// Supplies main() with an application object and runs the slots. The moc file has to be included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWordSections)
#include "tst_wordsections.moc"
