/*
 * Tests the morpheme views at two levels. Plain state such as PracticeQuiz, GuideFilter, GuideQuiz
 * and BreakdownState is checked by direct calls, while widgets are shown and driven by real clicks
 * and keys. Where a model is needed, a ModelHarness gets its scripted replies first, then ready()
 * yields the AppModel, and the test waits for the requests to settle before it looks at the
 * widgets. The helpers build the JSON rows and find widgets by what the user would read, so texts
 * and accessible names are part of what is checked.
 */
#include "modelharness.h"
#include "study/morphemes/mnemonicview.h"
#include "study/morphemes/morphemegrouppracticeview.h"
#include "study/morphemes/rootaffixguideview.h"
#include "study/morphemes/wordcontrastsheet.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/pages/mnemonicpartsview.h"
#include "ui/pages/morphemechipcard.h"
#include "ui/pages/morphemerolepalette.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using Kind = MorphemeRolePalette::Kind;
// Lets the enum travel through addColumn and QFETCH, which store their values by metatype.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(QColor)

namespace {

// The explanation is derived from the word, so a test can tell when a text fell back on it: port
// gives "port的构成".
J member(const QString &word, const QString &prompt, J::Array segments = {})
{
    return J(J::Object{{"word", word}, {"promptMeaning", prompt}, {"explanation", word + "的构成"},
                       {"segments", J(std::move(segments))}});
}

// A segment marked as target is the root being asked for; the affix hint must leave it out, or it
// would give the answer away.
J segment(const QString &form, const QString &role, const QString &meaning, bool target = false)
{
    return J(J::Object{{"form", form}, {"role", role}, {"meaning", meaning}, {"isTargetRoot", target}});
}

// Passed to the quiz where it takes a function that may reorder the members. Leaving them alone
// makes members[0] the first question and members[1] the second, so the picks below can be fixed.
void keepOrder(J::Array &) {}

// Form and id are the same string, and the sole variant is the id plus "x". A search for "spectx"
// can therefore match the entry spect only through its variants.
J entryRow(const QString &id, const QString &category, const QString &group, bool starter, const QString &tip = {})
{
    return J(J::Object{{"entry", J(J::Object{{"id", id}, {"category", category}, {"form", id}, {"group", group},
                                              {"isStarter", starter}, {"beginnerTip", tip},
                                              {"variants", J::strings({id + "x"})}})}});
}

// Reduces filtered rows to their ids in the order they came, so one string comparison covers both
// content and order.
QStringList ids(const J::Array &rows)
{
    QStringList out;
    for (const J &row : rows)
        out.append(row["entry"]["id"].text());
    return out;
}

J part(const QString &form, const QString &meaning, const QStringList &examples = {})
{
    return J(J::Object{{"form", form}, {"meaning", meaning}, {"examples", J::strings(examples)}});
}

// Scales the alpha the colour already has instead of setting it, so a palette colour that is
// translucent to begin with stays in proportion.
QColor faded(QColor colour, qreal alpha)
{
    colour.setAlphaF(colour.alphaF() * float(alpha));
    return colour;
}

// Blended colours are rounded on the way, so each channel, alpha included, may differ by just
// under 0.01.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.redF() - b.redF()) < 0.01 && std::abs(a.greenF() - b.greenF()) < 0.01
           && std::abs(a.blueF() - b.blueF()) < 0.01 && std::abs(a.alphaF() - b.alphaF()) < 0.01;
}

// Compares the whole accessible name, so looking for "in" cannot return a chip whose form merely
// begins with it. The result is null when no chip fits, and callers check that before use.
MorphemeChipCard *chipOf(QWidget *view, const QString &form)
{
    for (auto *chip : view->findChildren<MorphemeChipCard *>()) {
        if (chip->accessibleName() == form + QStringLiteral("，点击查看构词含义"))
            return chip;
    }
    return nullptr;
}

// Hidden buttons are passed over, so null also means that a button with this title exists but is
// not on show. The tests use that to check that a family has been closed.
QAbstractButton *buttonTitled(QWidget *view, const QString &title)
{
    for (auto *button : view->findChildren<QAbstractButton *>()) {
        if (button->text() == title && button->isVisible())
            return button;
    }
    return nullptr;
}

// A label that has the text but is hidden does not count, as with buttonTitled().
bool labelShowing(QWidget *view, const QString &text)
{
    const auto labels = view->findChildren<QLabel *>();
    return std::any_of(labels.begin(), labels.end(),
                       [&text](const QLabel *label) { return label->text() == text && label->isVisible(); });
}

// A breakdown of in (向内) + spect (看) → inspect, shown in a window.
struct ShownBreakdown
{
    // Owns the view, which is created as its child and goes with it. The loadFamily action
    // captures this, so the object has to stay where it was built for as long as the view can call
    // back.
    QWidget window;
    QStringList families;
    MnemonicPartsView *view = nullptr;

    ShownBreakdown()
    {
        J::Object in = part("in", "向内", {"insert"}).objectValue();
        J::Object spect = part("spect", "看", {"respect"}).objectValue();
        const J breakdown(J::Object{{"word", "inspect"}, {"explanation", "向内看 → 检查"},
                                    {"parts", J(J::Array{J(in), J(spect)})}});
        MnemonicPartsView::Actions actions;
        actions.lookupWord = [](const QString &) {};
        // Records the request as "form|meaning" and answers before returning. A test can therefore
        // read families straight after the click, without waiting for a reply.
        actions.loadFamily = [this](const QString &form, const QString &meaning, auto done) {
            families.append(form + "|" + meaning);
            done(J::Array{J(J::Object{{"word", "respect"}, {"meaning", "尊重"}})});
        };
        view = new MnemonicPartsView(J::Array{breakdown}, actions, &window);
        window.resize(560, 220);
        view->resize(560, 220);
        window.show();
    }
};

} // namespace

class MorphemeViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void rolePicksItsColours_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<Kind>("kind");
        // A role may name several parts of speech. Here both verb and noun occur, and the verb
        // must win, so the order in which the kinds are tried matters.
        QTest::newRow("verb before noun") << "动词+名词" << Kind::Verb;
        // Holds a noun and a suffix at once; the part of speech takes precedence over the affix.
        QTest::newRow("noun suffix is a noun's") << "名词后缀" << Kind::Noun;
        QTest::newRow("short form") << "形/名" << Kind::Adjective;
        QTest::newRow("negation") << "否定前缀" << Kind::Negation;
        QTest::newRow("numeral") << "数词前缀" << Kind::Numeral;
        QTest::newRow("bare affix") << "前缀" << Kind::Affix;
        // The trailing space is deliberate: a bare affix is matched as a whole string, so "前缀 " is
        // no longer one and falls to neutral.
        QTest::newRow("affix only when exact") << "前缀 " << Kind::Neutral;
        QTest::newRow("root") << "词根" << Kind::Neutral;
        QTest::newRow("empty") << "" << Kind::Neutral;
    }

    void rolePicksItsColours()
    {
        QFETCH(QString, role);
        QFETCH(Kind, kind);
        QCOMPARE(MorphemeRolePalette::kind(role), kind);
    }

    void affixHint_data()
    {
        QTest::addColumn<J>("member");
        QTest::addColumn<QString>("text");
        // The target view is left out. re shows role and meaning in brackets, while ion has
        // neither and stands bare, without empty brackets.
        QTest::newRow("role and meaning; nothing")
            << member("review", "复习", {segment("re", "前缀", "再"), segment("view", "词根", "看", true), segment("ion", "", "")})
            << "词缀线索：re（前缀：再） ＋ ion";
        QTest::newRow("role only") << member("inspect", "检查", {segment("in", "前缀", ""), segment("spect", "", "", true)})
                                   << "词缀线索：in（前缀）";
        // With the target root as the only segment there is no affix to show, so the hint changes
        // its heading and falls back on the explanation that member() made.
        QTest::newRow("no affix") << member("port", "港口", {segment("port", "词根", "拿", true)}) << "构词线索：port的构成";
    }

    void affixHint()
    {
        QFETCH(J, member);
        QFETCH(QString, text);
        QCOMPARE(PracticeQuiz::affixHintText(member), text);
    }

    // A miss costs the first-try point; the right pick reveals and advances.
    void practicePassCountsFirstTries()
    {
        PracticeQuiz quiz;
        quiz.members = {member("inspect", "检查"), member("respect", "尊重")};
        quiz.start(keepOrder);
        // select() returns the word on a right pick and an empty string otherwise. The empty
        // string thus covers both a miss, which leaves feedback, and a pick that is ignored
        // because the question is already answered.
        QCOMPARE(quiz.select(quiz.members[1]), QString());
        QVERIFY(quiz.feedback.startsWith("✗ respect 表示「尊重」"));
        QCOMPARE(quiz.answeredCount(), 0);
        QCOMPARE(quiz.select(quiz.members[0]), QStringLiteral("inspect"));
        // The question is answered but earns no point, since respect was picked first. The two
        // counters part here: one answered, none correct at the first try.
        QCOMPARE(quiz.firstTryCorrect, 0);
        QCOMPARE(quiz.answeredCount(), 1);
        QCOMPARE(quiz.select(quiz.members[1]), QString()); // answered: no more picks
        quiz.advance(keepOrder);
        // respect was a miss on the first question and is the answer to the second. Unless
        // advance() clears the misses, it would still be marked wrong there.
        QVERIFY(quiz.wrongPicked.isEmpty());
        QCOMPARE(quiz.select(quiz.members[1]), QStringLiteral("respect"));
        quiz.advance(keepOrder);
        QVERIFY(quiz.finished);
        // Two questions were answered, but only the second was right at the first pick.
        QCOMPARE(quiz.firstTryCorrect, 1);
        QCOMPARE(quiz.answeredCount(), 2);
        quiz.advance(keepOrder); // a finished pass starts again
        QVERIFY(!quiz.finished);
        QCOMPARE(quiz.currentIndex, 0);
    }

    void catalogueFilter_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("starterOnly");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("expected");
        // plain has an empty category and still appears under affixes: this tab takes whatever is
        // not a root, while the prefix and suffix groups below ask for the exact category.
        QTest::newRow("affix tab, all") << "affix" << "ALL" << "" << false << "" << "un,ness,plain";
        QTest::newRow("prefixes only") << "affix" << "prefix" << "" << false << "" << "un";
        // "否定" is only the beginning of the group "否定与反向", so it finds nothing; the next row gives
        // the full name and finds un.
        QTest::newRow("group is a whole string") << "affix" << "否定" << "" << false << "" << "";
        QTest::newRow("group chip") << "affix" << "否定与反向" << "" << false << "" << "un";
        QTest::newRow("no category: only all") << "affix" << "suffix" << "" << false << "" << "ness";
        // ADVANCED keeps the entries that are not starters. Of the two roots spect is a starter,
        // which leaves port.
        QTest::newRow("root tab, advanced") << "root" << "ADVANCED" << "" << false << "" << "port";
        QTest::newRow("starter only") << "root" << "ALL" << "" << true << "" << "spect";
        // The query becomes "spectx" once trimmed and lower-cased. That is not part of the form
        // spect, so the hit proves that variants are searched.
        QTest::newRow("search in variants, trimmed") << "root" << "ALL" << " SPECTx " << false << "" << "spect";
        QTest::newRow("search in tip") << "affix" << "ALL" << "记住" << false << "" << "plain";
        // Focus moves an entry to the front and drops nothing: port comes before spect although
        // the rows have them the other way round.
        QTest::newRow("focus first, case ignored") << "root" << "ALL" << "" << false << "PORT" << "port,spect";
    }

    void catalogueFilter()
    {
        QFETCH(QString, mode);
        QFETCH(QString, group);
        QFETCH(QString, query);
        QFETCH(bool, starterOnly);
        QFETCH(QString, focus);
        QFETCH(QString, expected);
        const J::Array rows{entryRow("un", "prefix", "否定与反向", true), entryRow("ness", "suffix", "名词后缀", false),
                            entryRow("plain", "", "名词后缀", false, "记住它"), entryRow("spect", "root", "核心词根", true),
                            entryRow("port", "root", "核心词根", false)};
        // An empty focus column stands for no focus at all, so it becomes nullopt and not an empty
        // string.
        GuideFilter filter{query, starterOnly, group, focus.isEmpty() ? std::nullopt : std::optional<QString>(focus)};
        QCOMPARE(ids(filter.filteredEntries(rows, mode)).join(','), expected);
    }

    // Typing in the catalogue's search shows and hides the cards built once:
    // the same widgets, their names, in the reply's order, the query shared
    // with the other tab; opening a family replaces only its own card.
    void catalogueSearchKeepsItsCards()
    {
        ModelHarness harness;
        J::Array rows{entryRow("un", "prefix", "否定与反向", true), entryRow("ness", "suffix", "名词后缀", false),
                      entryRow("ment", "suffix", "名词后缀", false), entryRow("port", "root", "核心词根", false)};
        // Only un gets a family count, so a single card offers the family button, and its title
        // shows the count of 2. The entry is edited as a copy and then put back into its row.
        J::Object un = rows[0]["entry"].objectValue();
        un.insert("familyCount", 2);
        un.insert("primaryKey", "un");
        rows[0] = J(J::Object{{"entry", J(un)}});
        // Both replies must be in place before the view exists, since it asks for the guide by
        // itself; the family is requested only when its button is clicked.
        harness.scriptResult("mnemonic.guide", J(J::Object{{"entries", J(rows)}, {"lessons", J(J::Array{})}}));
        harness.scriptResult("mnemonic.family", J(J::Array{J(J::Object{{"word", "undo"}, {"meaning", "撤销"}})}));
        AppModel &model = harness.ready();
        RootAffixGuideView view(model, std::nullopt);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(harness.waitForRequests("mnemonic.guide"));
        QVERIFY(harness.settle());
        // This tab lists the affixes, so port, the only root among the rows, must not turn up in
        // the lists below.
        view.switchTab(1);

        // Collects the cards on show from top to bottom. findChildren() follows the object tree
        // and not the layout, so the cards are sorted by their height in the window. The class
        // check keeps out other widgets that carry the same accessible name.
        const auto cards = [&view] {
            QList<QWidget *> shown;
            for (QWidget *widget : view.findChildren<QWidget *>()) {
                const QString name = widget->accessibleName();
                if (widget->isVisible() && (name == "un" || name == "ness" || name == "ment" || name == "port")
                    && widget->inherits("TintedBox"))
                    shown.append(widget);
            }
            std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) {
                return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
            });
            return shown;
        };
        const auto names = [](const QList<QWidget *> &widgets) {
            QStringList out;
            for (QWidget *widget : widgets)
                out.append(widget->accessibleName());
            return out.join(',');
        };
        QTRY_COMPARE(names(cards()), QStringLiteral("un,ness,ment"));
        const QList<QWidget *> built = cards();
        // A QPointer turns null when its widget is deleted, which tells a hidden card from a
        // destroyed one. The raw pointers in built are only compared, never followed, so they may
        // outlive un's card.
        QList<QPointer<QWidget>> alive(built.begin(), built.end());
        const auto allAlive = [&alive] {
            return std::all_of(alive.begin(), alive.end(), [](const QPointer<QWidget> &card) { return !card.isNull(); });
        };

        // More than one search field may exist in the view; the visible one belongs to the current
        // tab.
        QLineEdit *search = nullptr;
        for (QLineEdit *field : view.findChildren<QLineEdit *>())
            if (field->isVisible())
                search = field;
        QVERIFY(search);
        QTest::keyClicks(search, "NE");
        QTRY_COMPARE(names(cards()), QStringLiteral("ness")); // trimmed, lower-cased, the form only
        // Two backspaces undo the two letters typed. The cards must come back as the very same
        // widgets, in the same order.
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClick(search, Qt::Key_Backspace);
        QTRY_COMPARE(names(cards()), QStringLiteral("un,ness,ment"));
        QCOMPARE(cards(), built);
        QVERIFY(allAlive());
        QTest::keyClicks(search, "zzz");
        QTRY_VERIFY(cards().isEmpty());
        QVERIFY(labelShowing(&view, "未找到匹配的词根或词缀，试试换个关键词（如 port、un-、看、否定）或取消筛选。"));
        view.switchTab(2);
        for (QLineEdit *field : view.findChildren<QLineEdit *>())
            if (field->isVisible())
                QCOMPARE(field->text(), QStringLiteral("zzz"));
        // The field found on the first tab is used again after the switch, so it has to survive a
        // change of tab. Clearing it brings the full list back on return.
        search->clear();
        view.switchTab(1);
        QTRY_COMPARE(names(cards()), QStringLiteral("un,ness,ment"));

        QAbstractButton *family = buttonTitled(&view, "内置词族 (2)");
        QVERIFY(family);
        family->click();
        QTRY_VERIFY(buttonTitled(&view, "收起词族"));
        const QList<QWidget *> after = cards();
        QCOMPARE(names(after), QStringLiteral("un,ness,ment"));
        // The old card may be deleted later, from the event loop, so its end is awaited. The check
        // after it shows that ness and ment were left alone.
        QTRY_VERIFY(alive[0].isNull()); // un's card was replaced
        QVERIFY(!alive[1].isNull() && !alive[2].isNull());
        QCOMPARE(after.mid(1), built.mid(1));
    }

    // The fifth row carries the string "true" instead of a boolean. It counts as an entry but not
    // as a starter, which gives 5 and 3.
    void handbookBadgeCountsOnlyTrueStarters()
    {
        J::Array rows{entryRow("a", "root", "", true), entryRow("b", "root", "", true), entryRow("c", "root", "", true),
                      entryRow("d", "root", "", false), J(J::Object{{"entry", J(J::Object{{"isStarter", "true"}})}})};
        QCOMPARE(RootAffixGuideView::badgeText(rows), QStringLiteral("收录 5 组 · 零基础必学 3 组"));
    }

    void handbookQuizRound()
    {
        const J question = J(J::Object{{"options", J::strings({"a", "b", "c"})}, {"correctIndex", 1}, {"explanation", "因为"}});
        GuideQuiz quiz;
        quiz.restart({question, question});
        quiz.answer(0);
        quiz.answer(1); // the first answer is final
        QCOMPARE(quiz.correct, 0);
        QCOMPARE(quiz.verdict(), QStringLiteral("✗ 没关系，记住这条就赚到： 因为"));
        // advance() returns true while it has somewhere to go: here to the second question, next
        // to the result screen. From there it returns false, and the caller has to fetch new
        // questions.
        QVERIFY(quiz.advance());
        quiz.answer(1);
        QVERIFY(quiz.advance());
        QVERIFY(quiz.finished);
        // The first question was missed and the second was right at once, hence 1 of 2.
        QCOMPARE(quiz.resultTitle(), QStringLiteral("本轮完成：答对 1 / 2 题"));
        QVERIFY(quiz.resultAdvice().startsWith(QStringLiteral("你已经掌握了")));
        QVERIFY(!quiz.advance()); // the result screen asks for a new batch
    }

    // The quiz by keyboard in its sheet: opening the tab puts the focus on
    // the quiz, 1–4 answer (only the options there are, and only once),
    // Space and Return go on, Return on the result screen asks again; the
    // focus stays on the quiz as its questions are rebuilt.
    void handbookQuizByKeyboard()
    {
        ModelHarness harness;
        const auto question = [](const QString &prompt) {
            return J(J::Object{{"prompt", prompt}, {"options", J::strings({"甲", "乙", "丙"})}, {"correctIndex", 1}});
        };
        harness.scriptResult("mnemonic.guide", J(J::Object{{"entries", J(J::Array{})}, {"lessons", J(J::Array{})}}));
        // Two questions with three options each. The right one has index 1, so it is reached with
        // the key 2.
        harness.scriptResult("mnemonic.guideQuiz", J(J::Array{question("第一问"), question("第二问")}));
        AppModel &model = harness.ready();
        QDialog sheet;
        auto *layout = new QVBoxLayout(&sheet);
        auto *view = new RootAffixGuideView(model, std::nullopt, &sheet);
        layout->addWidget(view);
        sheet.show();
        sheet.activateWindow();
        // QApplication::focusWidget() is null without an active window, so the keyboard part
        // cannot begin before the sheet is active.
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QVERIFY(harness.waitForRequests("mnemonic.guide"));
        QVERIFY(harness.settle());
        QAbstractButton *tab = buttonTitled(view, "入门小测");
        QVERIFY(tab);
        tab->click();
        QVERIFY(harness.waitForRequests("mnemonic.guideQuiz"));
        QTRY_VERIFY(labelShowing(view, "第一问"));

        // Sends the key to whichever widget has the focus at that moment. Each press thereby also
        // checks that the focus is still inside the view after a rebuild. A failed check leaves
        // only this lambda, without sending the key.
        const auto press = [view](Qt::Key key) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(focus && view->isAncestorOf(focus), "the focus left the quiz");
            QTest::keyClick(focus, key);
        };
        press(Qt::Key_Return); // not answered yet: nothing
        press(Qt::Key_4);      // no fourth option
        QVERIFY(!view->quiz().answered);
        press(Qt::Key_2);
        QVERIFY(view->quiz().answered);
        QCOMPARE(view->quiz().correct, 1);
        press(Qt::Key_1); // the first answer is final
        QCOMPARE(view->quiz().selected, 1);
        press(Qt::Key_Space);
        QCOMPARE(view->quiz().index, 1);
        QTRY_VERIFY(labelShowing(view, "第二问"));
        // Picks index 2, a miss, so the count of right answers stays at 1.
        press(Qt::Key_3);
        QCOMPARE(view->quiz().correct, 1);
        press(Qt::Key_Return);
        QVERIFY(view->quiz().finished);
        press(Qt::Key_Space); // the result screen goes on only by Return
        // Still the one request from opening the tab, so Space has not asked for a new batch.
        QCOMPARE(harness.received("mnemonic.guideQuiz").size(), 1);
        press(Qt::Key_Return);
        // The 2 is the total so far, the first batch included.
        QVERIFY(harness.waitForRequests("mnemonic.guideQuiz", 2));
        QTRY_VERIFY(!view->quiz().finished);
        press(Qt::Key_1);
        QVERIFY(view->quiz().answered);
    }

    void contrastTexts()
    {
        // The order of preference is a usage note, then the extensions joined by "、", then the
        // plain meaning. A note of blanks counts as none, and a real one is trimmed before it is
        // shown.
        QCOMPARE(WordContrastSheet::mainLine("  ", {"a", "b"}, "义"), QStringLiteral("延伸：a、b"));
        QCOMPARE(WordContrastSheet::mainLine(" 多用于口语 ", {"a"}, "义"), QStringLiteral("用法：多用于口语"));
        QCOMPARE(WordContrastSheet::mainLine("", {}, "义"), QStringLiteral("义"));
        // Only a blank tip gives way to the mnemonic; any other is returned as it stands, with its
        // outer spaces.
        QCOMPARE(WordContrastSheet::recallTip("   ", "助记"), QStringLiteral("助记"));
        QCOMPARE(WordContrastSheet::recallTip(" 钩子 ", "助记"), QStringLiteral(" 钩子 "));
        // Numbers and empty strings are dropped, so malformed entries never reach the text.
        QCOMPARE(WordContrastSheet::textList(J(J::Array{J("a"), J(2), J(""), J("b")})), QStringList({"a", "b"}));
        // Without spans the whole word becomes a single span, so there is always something to
        // draw.
        QCOMPARE(WordContrastSheet::spansOr(J(J::Array{}), "adapt").first()["text"].text(), QStringLiteral("adapt"));
        const J::Array items{J(J::Object{{"word", "Adopt"}}), J(J::Object{{"word", "adopt"}}), J(J::Object{{"word", "adept"}})};
        // A focus word narrows the items to those that match it in any case, here Adopt and adopt;
        // without one, all three stay.
        QCOMPARE(WordContrastSheet::visibleItems(items, QStringLiteral("ADOPT")).size(), 2);
        QCOMPARE(WordContrastSheet::visibleItems(items, QString()).size(), 3);
        QVERIFY(WordContrastSheet::focused(items[0], "adopt"));
        // A verdict that only repeats a usage note is not shown twice.
        const auto verdict = [](const char *text) {
            return WordContrastSheet::verdictShown(J(J::Object{{"verdict", text}, {"targetUsageNote", " 书面用词，指撤销。"},
                                                               {"candidateUsageNote", "普通用词，指取消。"}}));
        };
        QCOMPARE(verdict("普通用词，指取消。"), QString());
        // The target's note begins with a space and still counts as the same text, so the
        // comparison ignores outer blanks.
        QCOMPARE(verdict("书面用词，指撤销。"), QString());
        QCOMPARE(verdict("「a」偏正式，「b」最通用。"), QStringLiteral("「a」偏正式，「b」最通用。"));
        // An empty focus marks no item, and a focus word is not trimmed, so " adopt" matches
        // nothing either.
        QVERIFY(!WordContrastSheet::focused(items[0], ""));
        QVERIFY(!WordContrastSheet::focused(items[0], " adopt"));
    }

    // Picking chips: one, then another, then all of them is the overview.
    void breakdownPicking()
    {
        // With nothing picked the state is the overview and explains the whole word; a single pick
        // explains its part as "form · meaning".
        BreakdownState state;
        state.breakdown = J(J::Object{{"explanation", "整词"},
                                      {"parts", J(J::Array{part("in", "向内", {"Inspect", "insert"}), part("spect", "看", {"inspect"}),
                                                           part("ion", "")})}});
        QCOMPARE(state.explanation(), QStringLiteral("整词"));
        state.click(0);
        QCOMPARE(state.explanation(), QStringLiteral("in · 向内"));
        state.click(1);
        // Two picks are enough although there are three parts; the third, ion, has no meaning.
        QVERIFY(state.overview());
        QCOMPARE(state.explanation(), QStringLiteral("整词"));
        // A click in the overview starts afresh with that part alone and does not take it out of
        // the picks. The related words are therefore spect's examples, not those of in.
        state.click(1);
        QCOMPARE(state.relatedWords(), QStringList({"inspect"}));
        state.click(1); // dropping the only pick
        QVERIFY(state.selected.isEmpty());
        state.familyLoaded("spect", "看", {J(J::Object{{"word", "respect"}})});
        QCOMPARE(state.familyTitle, QStringLiteral("「spect（看）」同根词家族 · 共 1 词"));
        state.click(0); // any pick closes the family
        QVERIFY(!state.familyKey);
        // An empty reply must leave the family key unset, or a heading without words would open.
        state.familyLoaded("in", "向内", {});
        QVERIFY(!state.familyKey); // an empty family shows nothing
    }

    void aLongMeaningWrapsInANarrowRow()
    {
        // Never cut off: a chip narrower than its meaning grows downwards.
        const QString meaning = QStringLiteral("向前、在前、预先；表示时间或位置上的在先，常见于动词与名词");
        QWidget row;
        auto *flow = new MorphemeFlowLayout(&row);
        auto *chip = new MorphemeChipCard(part("pre", meaning), false, false, &row);
        flow->addWidget(chip);
        row.resize(160, 300);
        row.show();
        // The flow layout sets the chip's geometry only once the row is shown, so its sizes mean
        // nothing earlier.
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // The size hint is that of the text on one line and is wider than the row, which is what
        // forces the wrap. Its height then serves as the one-line measure, and the real chip must
        // be taller by at least a line of text.
        QVERIFY(chip->sizeHint().width() > 160);
        QVERIFY(chip->width() <= 160);
        const int oneLine = chip->sizeHint().height();
        QCOMPARE(chip->height(), chip->heightForWidth(chip->width()));
        QVERIFY(chip->height() >= oneLine + QFontMetrics(chip->font()).height());
    }

    // highlight and active both run from 0 to 1 and act on different things: the first drives
    // fill, shadow colour and lift, the second blur and scale. Either of them can bring the
    // outline to the accent colour.
    void chipLooks_data()
    {
        QTest::addColumn<qreal>("highlight");
        QTest::addColumn<qreal>("active");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("outline");
        QTest::addColumn<QColor>("shadow");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("lift");
        const QColor accent = Palette::accent();
        QTest::newRow("resting") << 0.0 << 0.0 << false << Palette::paper() << Palette::border() << faded(accent, 0) << 4.0
                                 << 1.0 << 0.0;
        QTest::newRow("hovered") << 1.0 << 0.0 << false << faded(Palette::wash(), 0.78) << faded(accent, 0.78)
                                 << faded(accent, 0.11) << 4.0 << 1.0 << 1.5;
        QTest::newRow("active, pointer elsewhere") << 0.0 << 1.0 << false << Palette::paper() << accent << faded(accent, 0)
                                                   << 7.0 << 1.03 << 0.0;
        // Reduced motion takes away scale and lift only; colours and blur still show that the chip
        // is active.
        QTest::newRow("active and lit, reduced motion") << 1.0 << 1.0 << true << Palette::wash() << accent
                                                        << faded(accent, 0.2) << 7.0 << 1.0 << 0.0;
        // Invalid colours mean that the row does not check them. The lift grows linearly with the
        // highlight: 0.5 × 1.5 = 0.75.
        QTest::newRow("halfway through the spring") << 0.5 << 0.0 << false << QColor() << QColor() << QColor() << 4.0 << 1.0
                                                    << 0.75;
    }

    // The chip's look for each state, and the spring between them.
    void chipLooks()
    {
        QFETCH(qreal, highlight);
        QFETCH(qreal, active);
        QFETCH(bool, reduceMotion);
        QFETCH(QColor, fill);
        QFETCH(QColor, outline);
        QFETCH(QColor, shadow);
        QFETCH(qreal, blur);
        QFETCH(qreal, scale);
        QFETCH(qreal, lift);
        const MorphemeChipCard::Look look = MorphemeChipCard::lookFor(highlight, active, reduceMotion);
        if (fill.isValid()) {
            QVERIFY2(near(look.fill, fill), qPrintable(look.fill.name(QColor::HexArgb)));
            QVERIFY2(near(look.outline, outline), qPrintable(look.outline.name(QColor::HexArgb)));
            QVERIFY2(near(look.shadow, shadow), qPrintable(look.shadow.name(QColor::HexArgb)));
        }
        QCOMPARE(look.shadowBlur, blur);
        QCOMPARE(look.scale, scale);
        QCOMPARE(look.lift, lift);
    }

    void chipSpringSettles()
    {
        // Both ends must be exact, so that a chip starts from its old look and rests precisely on
        // the new one.
        QCOMPARE(MorphemeChipCard::spring(0), 0.0);
        QCOMPARE(MorphemeChipCard::spring(1), 1.0);
        qreal peak = 0;
        for (int step = 0; step <= 100; ++step)
            peak = std::max(peak, MorphemeChipCard::spring(step / 100.0));
        // For damping 0.78 the usual overshoot formula, exp(−π·0.78 / √(1 − 0.78²)), gives about
        // 0.02, so a peak near 1.02 lies well within these bounds.
        QVERIFY(peak > 1.0 && peak < 1.05); // a light overshoot, as damping 0.78 gives
        // Close to the end the curve must already be almost at 1, or the last step would show as a
        // jump.
        QVERIFY(std::abs(MorphemeChipCard::spring(0.99) - 1) < 0.002);
    }

    // Picking a chip springs it to the active look in place (the same
    // widget), the others settle unlit, and the picked chip's family button
    // still works once the motion is over; with reduced motion it all
    // happens at once, without scale or lift.
    void chipPickAnimatesAndKeepsWorking_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    void chipPickAnimatesAndKeepsWorking()
    {
        QFETCH(bool, reduceMotion);
        // The override is static and so outlasts this view. It is set before the chips are built
        // and handed back with nullopt at the end, so that later tests follow the normal setting.
        Palette::setReduceMotionOverride(reduceMotion);
        ShownBreakdown shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        MorphemeChipCard *in = chipOf(shown.view, "in");
        MorphemeChipCard *spect = chipOf(shown.view, "spect");
        QVERIFY(in && spect);
        QVERIFY(in->isLit() && !in->isChecked()); // the overview lights every chip

        QTest::mouseClick(in, Qt::LeftButton);
        // The same pointer shows that the click did not rebuild the chips; a new widget would have
        // no earlier look to spring from.
        QCOMPARE(chipOf(shown.view, "in"), in);
        QVERIFY(in->isChecked());
        QCOMPARE(in->isAnimating(), !reduceMotion);
        // Straight after the click the scale has not reached its target yet, so the change is not
        // a jump.
        if (!reduceMotion)
            QVERIFY(in->currentLook().scale < 1.03);
        QTRY_VERIFY(!in->isAnimating() && !spect->isAnimating());
        // The final look depends on the mode: 1.03 for an active chip, or 1.0 where scaling is
        // suppressed.
        QCOMPARE(in->currentLook().scale, reduceMotion ? 1.0 : 1.03);
        QCOMPARE(spect->currentLook().lift, 0.0);
        QVERIFY(!spect->isLit());
        QTRY_VERIFY(labelShowing(shown.view, "in · 向内"));

        QAbstractButton *family = buttonTitled(shown.view, "同根词家族 →");
        QVERIFY(family);
        family->click();
        // Comparing the whole list also proves that one click made exactly one request.
        QCOMPARE(shown.families, QStringList{"in|向内"});
        QTRY_VERIFY(buttonTitled(shown.view, "收起家族"));

        QTest::mouseClick(in, Qt::LeftButton); // dropping the only pick
        QVERIFY(!in->isChecked());
        QTRY_VERIFY(!in->isAnimating());
        QCOMPARE(in->currentLook().scale, 1.0);
        // With no pick left the view is back in the overview, so the other chip is lit again, and
        // the open family has gone with the pick.
        QVERIFY(spect->isLit());
        QVERIFY(!buttonTitled(shown.view, "收起家族"));
        Palette::setReduceMotionOverride(std::nullopt);
    }

    void editorTexts()
    {
        // The label is the note type followed by at most 35 characters of the text; the 40 here
        // are cut without an ellipsis.
        QCOMPARE(MnemonicView::noteLabel(J(J::Object{{"noteType", "联想"}, {"text", QString(40, QLatin1Char('x'))}})),
                 "联想 · " + QString(35, QLatin1Char('x')));
        // A character outside the basic plane counts once and is never split.
        const QString wide = QString::fromUtf8("😀");
        // The emoji takes two QChars, so 36 of them are 72 units. Cutting by units would leave 17
        // and a half; the label must hold 35 whole ones.
        QCOMPARE(MnemonicView::noteLabel(J(J::Object{{"noteType", "谐音"}, {"text", wide.repeated(36)}})),
                 "谐音 · " + wide.repeated(35));
        // A blank text is replaced by the template, while a real one is kept and gets the template
        // on a new line below.
        QCOMPARE(MnemonicView::withTemplate(" \n", "predict"), "前缀-（含义）＋predict（核心义）→整词理解");
        QCOMPARE(MnemonicView::withTemplate("记住", "predict"), "记住\n前缀-（含义）＋predict（核心义）→整词理解");
        // The limit of 20000 is inclusive and counts characters, so 20000 emoji still fit although
        // QString holds them as 40000 units. Blank text cannot be saved at any length.
        QVERIFY(MnemonicView::canSave(QString(20000, QLatin1Char('a'))));
        QVERIFY(!MnemonicView::canSave(QString(20001, QLatin1Char('a'))));
        QVERIFY(MnemonicView::canSave(wide.repeated(20000)));
        QVERIFY(!MnemonicView::canSave("  \n"));
    }

    void savingSendsTheNoteAndReplacesTheNotes()
    {
        ModelHarness harness;
        harness.scriptResult("notes.save", J(J::Array{J(J::Object{{"id", "A"}, {"text", "新"}})}));
        harness.scriptResult("dictionary.lookup", J(J::Object{{"word", "$params.word"}, {"notes", J(J::Array{})}}));
        AppModel &model = harness.ready();
        // The lookup has to come first: saveMnemonic() is given no word, yet the request below
        // carries "predict", the word looked up here.
        model.lookup("predict", true, false, false, false);
        QVERIFY(harness.settle());
        FailureOutcome first;
        model.saveMnemonic("A", "词根词缀", "pre（预先）＋dict（说）→ 预先说出", false, std::nullopt,
                           first.callback());
        QVERIFY(first.wait());
        // The lookup answered with no notes, so the single one comes from the save reply, which
        // replaces the model's list.
        QCOMPARE(model.notes().size(), 1);
        QCOMPARE(model.status(), QStringLiteral("助记已保存到本地。"));
        const J sent = harness.received("notes.save").last()["params"];
        QCOMPARE(sent["word"].text(), QStringLiteral("predict"));
        QCOMPARE(sent["note"]["origin"].text(), QStringLiteral("local"));
        QCOMPARE(sent["note"]["id"].text(), QStringLiteral("A"));
    }
};

// The test class is defined in this source file and uses Q_OBJECT, so the generated moc code has
// to be included after it.
QTEST_MAIN(MorphemeViewsTest)
#include "tst_morphemeviews.moc"
