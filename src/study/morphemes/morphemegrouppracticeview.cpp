/*
 * Runs a quiz over words that share a root: a meaning is asked for and the user picks the matching
 * word card. PracticeQuiz holds the rules and the state without any widgets, and the view turns
 * clicks and keys into calls on it. After each such call refresh() redraws the texts and rebuilds
 * the cards from m_quiz, so the widgets keep no quiz state of their own. A question stays open
 * until the right word is picked; then advance() moves on, and after the last question it marks
 * the round finished, from where the next advance() starts a new one.
 */
#include "study/morphemes/morphemegrouppracticeview.h"

#include "model/appmodel.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/pagelabel.h"
#include "study/morphemes/sheetparts.h"
#include "ui/pages/tintedbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <random>

namespace {

using SheetParts::rgb;

// Passed into the quiz as a function, so PracticeQuiz itself does not depend on a random source.
void systemShuffle(J::Array &items)
{
    std::shuffle(items.begin(), items.end(), *QRandomGenerator::global());
}

} // namespace

// Starts a round from scratch. The shuffle works on a copy: `members` keeps its order, which fixes
// the place and number of each card, while `questions` sets the order of asking. Everything that
// belongs to the previous round is reset here, because advance() also uses this to restart.
void PracticeQuiz::start(const std::function<void(J::Array &)> &shuffle)
{
    questions = members;
    shuffle(questions);
    currentIndex = 0;
    firstTryCorrect = 0;
    answeredCorrectly = false;
    missedCurrent = false;
    wrongPicked.clear();
    showAffixHint = false;
    feedback.clear();
    feedbackCorrect = false;
    finished = false;
}

const J *PracticeQuiz::current() const
{
    // Null for an empty group and once the round is finished, when currentIndex equals the number
    // of questions. The pointer refers into `questions`, so it must not be kept across start().
    return currentIndex >= 0 && currentIndex < questions.size() ? &questions[currentIndex] : nullptr;
}

int PracticeQuiz::answeredCount() const
{
    // The current question counts as soon as it is answered: on the third question (index 2) the
    // count is 2 before the right pick and 3 after it. At the end the index is already past the
    // last question, so the size is used directly.
    return finished ? int(questions.size()) : currentIndex + (answeredCorrectly ? 1 : 0);
}

// Judges a pick and returns the word to be spoken, or an empty string when the pick was wrong or
// not accepted. Picks after the right answer are ignored, so clicking further cards cannot change
// the score.
QString PracticeQuiz::select(const J &member)
{
    const J *question = current();
    if (finished || answeredCorrectly || !question)
        return {};
    const QString picked = member["word"].text();
    const QString right = (*question)["word"].text();
    if (picked.compare(right, Qt::CaseInsensitive) != 0) {
        // One miss costs the first-try point for this question, even if the next pick is right.
        // With three questions and a single miss on the first, firstTryCorrect ends at 2.
        missedCurrent = true;
        // Stored in lower case because refresh() looks the cards up by their lower-case word.
        wrongPicked.insert(picked.toLower());
        // The message gives the meaning of the word that was picked, not the one asked for, so the
        // user learns from the mistake while the question stays open.
        feedback = QStringLiteral("✗ ") + picked + QStringLiteral(" 表示「") + member["promptMeaning"].text()
                   + QStringLiteral("」，再看看其他词缀！");
        feedbackCorrect = false;
        return {};
    }
    answeredCorrectly = true;
    if (!missedCurrent)
        ++firstTryCorrect;
    feedback = QStringLiteral("✓ 正确！") + right + QStringLiteral("：") + (*question)["explanation"].text();
    feedbackCorrect = true;
    return right;
}

// Has three outcomes: a finished round starts again, an unanswered question stays, and an answered
// one gives way to the next. This lets the view connect one button and the same keys to all of
// them.
void PracticeQuiz::advance(const std::function<void(J::Array &)> &shuffle)
{
    if (finished)
        return start(shuffle);
    if (!answeredCorrectly)
        return;
    // Clears what belongs to the question just left and keeps firstTryCorrect. After the last
    // question, such as index 4 of 5, the index becomes 5, current() returns null and the round is
    // finished.
    ++currentIndex;
    answeredCorrectly = false;
    missedCurrent = false;
    wrongPicked.clear();
    showAffixHint = false;
    feedback.clear();
    if (currentIndex >= questions.size())
        finished = true;
}

// Describes the parts of a word other than the shared root, which all cards have in common and
// which would not help to tell them apart.
QString PracticeQuiz::affixHintText(const J &member)
{
    QStringList parts;
    for (const J &segment : member["segments"].arrayValue()) {
        if (segment.isObject() && segment["isTargetRoot"].boolValue())
            continue;
        const QString role = segment["role"].text();
        const QString meaning = segment["meaning"].text();
        QString part = segment["form"].text();
        // A segment "re-" with role "前缀" and meaning "再次" becomes "re-（前缀：再次）". Without a role it
        // is "re-（再次）", without a meaning "re-（前缀）", and with neither just "re-".
        if (!meaning.isEmpty())
            part += QStringLiteral("（") + (role.isEmpty() ? QString() : role + QStringLiteral("：")) + meaning + QStringLiteral("）");
        else if (!role.isEmpty())
            part += QStringLiteral("（") + role + QStringLiteral("）");
        parts.append(part);
    }
    // A word made of nothing but the root has no affix to show, so its explanation serves as the
    // hint.
    if (parts.isEmpty())
        return QStringLiteral("构词线索：") + member["explanation"].text();
    return QStringLiteral("词缀线索：") + parts.join(QStringLiteral(" ＋ "));
}

MorphemeGroupPracticeView::MorphemeGroupPracticeView(AppModel &model, J group, std::optional<int> availableHeight,
                                                     QWidget *parent)
    : QWidget(parent), m_model(model), m_group(std::move(group))
{
    const QString rootForm = m_group["rootForm"].text();
    const QString rootMeaning = m_group["rootMeaning"].text();
    m_quiz.members = m_group["members"].arrayValue();
    setWindowTitle(QStringLiteral("词根「") + rootForm + QStringLiteral("」同组辨析"));
    setAccessibleName(windowTitle());
    // Leaves 60 pixels of the available height free and never exceeds 650: a height of 600 gives
    // 540, while 900 gives 650.
    setFixedSize(740, availableHeight ? std::min(650, *availableHeight - 60) : 650);
    // The view itself takes the keyboard for the number keys, Space and Return. Its buttons get
    // Qt::NoFocus for that reason, as a focused button would take Space for itself.
    setFocusPolicy(Qt::StrongFocus);

    auto *column = SheetParts::sheetFrame(this, windowTitle(), [this] { m_model.setSheet(std::nullopt); },
                                          QMargins(22, 16, 22, 16), 12);
    // The frame returns the layout of its content area; the widget carrying that layout is the
    // parent for what follows.
    QWidget *body = column->parentWidget();

    auto *top = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(new PageLabel(QStringLiteral("词根 ") + rootForm + QStringLiteral("（") + rootMeaning
                                        + QStringLiteral("）· 同根辨析"),
                                    19, QFont::Bold, [] { return Palette::ink(); }, body));
    titles->addWidget(new PageLabel(QStringLiteral("共 ") + QString::number(m_quiz.members.size())
                                        + QStringLiteral(" 个同源词并排对比，优先挑选你查过或收藏过的词。"),
                                    11, QFont::Normal, [] { return Palette::muted(); }, body));
    top->addLayout(titles, 1);
    m_score = new PageLabel(QString(), 12, QFont::DemiBold, [] { return Palette::deep(); }, body);
    top->addWidget(m_score);
    auto *again = new StyledButton(QStringLiteral("重新出题"), QuivButtonStyle{false, true}, body);
    again->setFocusPolicy(Qt::NoFocus);
    connect(again, &QAbstractButton::clicked, this, &MorphemeGroupPracticeView::startQuiz);
    top->addWidget(again);
    column->addLayout(top);

    auto *question = new TintedBox({[] { return TintedBox::faded(Palette::wash(), 0.65); },
                                    [] { return TintedBox::faded(Palette::accent(), 0.28); }, 1, 12},
                                   body);
    auto *questionColumn = new QVBoxLayout(question);
    questionColumn->setContentsMargins(14, 10, 14, 10);
    auto *progressRow = new QHBoxLayout;
    m_progress = new PageLabel(QString(), 12, QFont::Normal, [] { return Palette::muted(); }, question);
    progressRow->addWidget(m_progress, 1);
    m_hintButton = new StyledButton(QStringLiteral("词缀提示"), PillButtonStyle{true}, question);
    m_hintButton->setToolTip(QStringLiteral("查看本题正确答案的词缀线索"));
    m_hintButton->setFocusPolicy(Qt::NoFocus);
    connect(m_hintButton, &QAbstractButton::clicked, this, [this] {
        // The flag lives in the quiz, so start() and advance() take the hint away again with the
        // next question.
        m_quiz.showAffixHint = true;
        refresh();
    });
    progressRow->addWidget(m_hintButton);
    questionColumn->addLayout(progressRow);
    m_prompt = new PageLabel(QString(), 18, QFont::Bold, [] { return Palette::ink(); }, question);
    m_prompt->setWordWrap(true);
    questionColumn->addWidget(m_prompt);
    m_hint = new PageLabel(QString(), 12, QFont::Normal, [] { return Palette::deep(); }, question);
    m_hint->setWordWrap(true);
    questionColumn->addWidget(m_hint);
    // The colour function reads feedbackCorrect from the quiz each time it is called, green for a
    // right pick and red for a wrong one.
    m_feedback = new PageLabel(QString(), 12, QFont::DemiBold,
                               [this] { return m_quiz.feedbackCorrect ? rgb(0.06, 0.54, 0.36) : rgb(0.78, 0.16, 0.26); },
                               question);
    m_feedback->setWordWrap(true);
    questionColumn->addWidget(m_feedback);
    column->addWidget(question);

    // The cards sit in a scroll area that takes the remaining height, so the fixed sheet can hold
    // more rows than fit.
    m_cards = new QWidget;
    m_grid = new QGridLayout(m_cards);
    m_grid->setSpacing(10);
    m_grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(SheetParts::scrollOver(m_cards, body), 1);

    auto *footer = new QHBoxLayout;
    m_footer = new PageLabel(QString(), 11, QFont::Normal, [] { return Palette::muted(); }, body);
    footer->addWidget(m_footer, 1);
    m_next = new StyledButton(QString(), QuivButtonStyle{true, false}, body);
    m_next->setFocusPolicy(Qt::NoFocus);
    connect(m_next, &QAbstractButton::clicked, this, &MorphemeGroupPracticeView::advance);
    footer->addWidget(m_next);
    column->addLayout(footer);

    // Comes last because refresh() writes to all the labels and buttons created above.
    startQuiz();
}

void MorphemeGroupPracticeView::startQuiz()
{
    m_quiz.start(systemShuffle);
    refresh();
}

// The index refers to `members`, the order of the cards, not to the shuffled questions. Both the
// cards and the number keys come through here, and a word is spoken just when it is the right
// answer.
void MorphemeGroupPracticeView::selectChoice(int memberIndex)
{
    if (memberIndex < 0 || memberIndex >= m_quiz.members.size())
        return;
    const QString spoken = m_quiz.select(m_quiz.members[memberIndex]);
    if (!spoken.isEmpty())
        m_model.speakWord(spoken, EnglishAccent(EnglishAccent::american));
    refresh();
}

void MorphemeGroupPracticeView::advance()
{
    m_quiz.advance(systemShuffle);
    refresh();
}

void MorphemeGroupPracticeView::keyPressEvent(QKeyEvent *event)
{
    // Combinations with Ctrl, Alt, Shift and the like are left to the base class. The keypad flag
    // is masked out, so the digits and Enter of the numeric keypad work as well.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Splits the keys into two phases: digits choose while the question is open, Space and Return
    // go on once it is answered or the round is over. In the other phase they fall through to the
    // base class.
    const bool open = !m_quiz.finished && !m_quiz.answeredCorrectly;
    const int key = event->key();
    // Qt::Key_3 gives index 2, the card labelled 3. A digit without a card, such as 6 in a group
    // of four, is swallowed without effect.
    if (open && key >= Qt::Key_1 && key <= Qt::Key_6) {
        const int index = key - Qt::Key_1;
        if (index < m_quiz.members.size())
            selectChoice(index);
        return;
    }
    if (!open && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        advance();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Brings the whole sheet in line with m_quiz and has to follow each change to it. `question` is
// null after the last question and for an empty group, so it is tested before each use.
void MorphemeGroupPracticeView::refresh()
{
    const int count = int(m_quiz.questions.size());
    const J *question = m_quiz.current();
    m_score->setText(QStringLiteral("一次答对 ") + QString::number(m_quiz.firstTryCorrect) + QStringLiteral(" / ")
                     + QString::number(m_quiz.answeredCount()));
    // The total is kept at 1 or more, so an empty group does not read "1 / 0".
    m_progress->setText(m_quiz.finished ? QStringLiteral("本组词根辨析完成")
                                        : QStringLiteral("第 ") + QString::number(m_quiz.currentIndex + 1) + QStringLiteral(" / ")
                                              + QString::number(std::max(count, 1)) + QStringLiteral(" 题 · 选择对应的英文单词"));
    m_hintButton->setVisible(!m_quiz.finished && !m_quiz.showAffixHint);
    if (m_quiz.finished) {
        m_prompt->setText(m_quiz.firstTryCorrect == count
                              ? QStringLiteral("全部掌握！「") + m_group["rootForm"].text() + QStringLiteral("」这组 ")
                                    + QString::number(m_quiz.members.size()) + QStringLiteral(" 个词一次答对。")
                              : QStringLiteral("完成本轮练习（一次答对 ") + QString::number(m_quiz.firstTryCorrect) + QStringLiteral(" / ")
                                    + QString::number(count) + QStringLiteral("），下方可对比复习全部词缀差异。"));
    } else {
        m_prompt->setText(question ? QStringLiteral("哪个词表示「") + (*question)["promptMeaning"].text() + QStringLiteral("」？")
                                   : QString());
    }
    m_prompt->setAccessibleName(m_prompt->text());
    m_hint->setVisible(!m_quiz.finished && question && m_quiz.showAffixHint);
    m_hint->setText(question ? PracticeQuiz::affixHintText(*question) : QString());
    m_feedback->setVisible(!m_quiz.feedback.isEmpty());
    m_feedback->setText(m_quiz.feedback);
    m_feedback->setAccessibleName(m_quiz.feedback);
    // The colour depends on feedbackCorrect, which the label is not told about, so a repaint is
    // requested explicitly.
    m_feedback->update();
    m_footer->setText(m_quiz.finished ? QStringLiteral("点击任意卡片上的「查词」可跳转主界面查看完整例句与助记。")
                      : m_quiz.answeredCorrectly ? QStringLiteral("按空格或回车进入下一题，也可点卡片上的「查词」深入查看")
                                                 : QStringLiteral("快捷键：数字键 1–6 选择单词 · 对比词缀前缀含义来判断"));
    m_next->setVisible(m_quiz.answeredCorrectly || m_quiz.finished);
    // On the last question, index 4 of 5, the test 5 < 5 fails and the button leads to the summary
    // instead of a next question.
    m_next->setText(m_quiz.finished ? QStringLiteral("再练一遍")
                    : m_quiz.currentIndex + 1 < count ? QStringLiteral("下一题 →")
                                                      : QStringLiteral("查看总结"));
    m_next->setAccessibleName(m_next->text());

    // The cards, rebuilt: a handful of small widgets.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both are disposed of. The widget
        // must go through deleteLater(), because refresh() often runs inside the click handler of
        // one of these very cards; hiding it keeps it from showing beside its replacement.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool revealAll = m_quiz.answeredCorrectly || m_quiz.finished;
    // Up to four words form two columns, five or more form three.
    const int columns = m_quiz.members.size() < 5 ? 2 : 3;
    const QString right = question ? (*question)["word"].text().toLower() : QString();
    for (qsizetype index = 0; index < m_quiz.members.size(); ++index) {
        const J &member = m_quiz.members[index];
        const QString word = member["word"].text();
        // No card is marked right in the summary, since there is no current question. The wrong
        // picks are empty by then too, as advance() clears them, so all cards look neutral.
        const bool isRight = revealAll && !m_quiz.finished && word.toLower() == right;
        const bool wrong = m_quiz.wrongPicked.contains(word.toLower());
        // A wrongly picked card reveals its own meaning at once while the others stay covered; a
        // right answer or the end of the round uncovers all of them.
        const bool revealed = revealAll || wrong;
        TintedBox::Look look{[] { return Palette::paper(); }, [] { return Palette::border(); }, 0.9, 11};
        if (isRight)
            look = {[] { return rgb(0.08, 0.72, 0.48, 0.14); }, [] { return rgb(0.08, 0.72, 0.48, 0.65); }, 1.5, 11};
        else if (wrong)
            look = {[] { return rgb(0.96, 0.25, 0.37, 0.11); }, [] { return rgb(0.96, 0.25, 0.37, 0.55); }, 0.9, 11};
        // The handler holds the index, not the member or the card, so it still fits after the
        // cards are rebuilt. A click on an answered question reaches select(), which ignores it.
        auto *card = new ClickCard(look, [this, index] { selectChoice(int(index)); }, m_cards);
        card->setMinimumHeight(110);
        card->setAccessibleName(word);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(12, 12, 12, 12);
        auto *head = new QHBoxLayout;
        // The number is the key that picks the card. It is left out in the summary, where digits
        // no longer choose anything.
        if (!m_quiz.finished)
            head->addWidget(new PageLabel(QString::number(index + 1), 11, QFont::DemiBold, [] { return Palette::deep(); }, card));
        head->addWidget(new PageLabel(word, 16, QFont::Bold, [] { return Palette::ink(); }, card));
        if (member["isUserWord"].boolValue())
            head->addWidget(new PageLabel(QStringLiteral("查过/收藏"), 10, QFont::DemiBold, [] { return rgb(0.65, 0.34, 0.03); }, card));
        head->addStretch(1);
        if (revealed) {
            auto *lookup = new StyledButton(QStringLiteral("查词"), PillButtonStyle{true}, card);
            lookup->setToolTip(QStringLiteral("在主界面查看「") + word + QStringLiteral("」"));
            lookup->setAccessibleName(QStringLiteral("查词 ") + word);
            lookup->setFocusPolicy(Qt::NoFocus);
            connect(lookup, &QAbstractButton::clicked, this, [this, word] {
                m_model.setSheet(std::nullopt);
                m_model.lookup(word, true, false, false, false);
            });
            head->addWidget(lookup);
        }
        cardColumn->addLayout(head);
        auto *segments = new QWidget(card);
        auto *flow = new MorphemeFlowLayout({4, 4, false, 185}, segments);
        const J::Array parts = member["segments"].arrayValue();
        for (qsizetype part = 0; part < parts.size(); ++part) {
            const J &segment = parts[part];
            // The shared root gets a plain box and muted text, so the affixes that make the
            // difference between the words stand out.
            const bool target = segment["isTargetRoot"].boolValue();
            if (part > 0)
                flow->addWidget(new PageLabel(QStringLiteral("+"), 13, QFont::Bold,
                                              [] { return TintedBox::faded(Palette::accent(), 0.8); }, segments));
            auto *chip = target ? new TintedBox({[] { return Palette::canvas(); }, [] { return Palette::border(); }, 0.8, 6}, segments)
                                : new TintedBox({[] { return Palette::wash(); },
                                                 [] { return TintedBox::faded(Palette::accent(), 0.32); }, 0.8, 6},
                                                segments);
            auto *chipColumn = new QVBoxLayout(chip);
            chipColumn->setContentsMargins(6, 3, 6, 3);
            chipColumn->setSpacing(1);
            QString line = segment["form"].text();
            auto *form = new PageLabel(line, 13, QFont::Bold,
                                       [target] { return target ? Palette::muted() : Palette::deep(); }, chip);
            chipColumn->addWidget(form);
            // While a card is covered its chips show the bare forms, because roles and meanings
            // would give the answer away. The root's role is never shown, as it is the same kind
            // of part on all cards.
            if (revealed && !target && !segment["role"].text().isEmpty())
                chipColumn->addWidget(new PageLabel(segment["role"].text(), 10, QFont::DemiBold,
                                                    [] { return TintedBox::faded(Palette::deep(), 0.85); }, chip));
            if (revealed && !segment["meaning"].text().isEmpty())
                chipColumn->addWidget(new PageLabel(segment["meaning"].text(), 10, QFont::Normal, [] { return Palette::muted(); }, chip));
            chip->setAccessibleName(segment["form"].text());
            flow->addWidget(chip);
        }
        cardColumn->addWidget(segments);
        auto *last = revealed ? new PageLabel(member["meaning"].text(), 12, QFont::Normal,
                                              [isRight] { return isRight ? Palette::ink() : Palette::muted(); }, card)
                              : new PageLabel(QStringLiteral("点击选择此词"), 11, QFont::Normal,
                                              [] { return TintedBox::faded(Palette::muted(), 0.75); }, card);
        last->setWordWrap(true);
        cardColumn->addWidget(last);
        cardColumn->addStretch(1);
        // Cards fill the grid row by row: with three columns, index 4 lands in row 1, column 1.
        m_grid->addWidget(card, int(index) / columns, int(index) % columns);
    }
    // Cards keep their own height; the space left over stays below them.
    const int rows = int((m_quiz.members.size() + columns - 1) / columns);
    // `rows` is the index of the first row below the cards: five cards in three columns give (5 +
    // 2) / 3 = 2. That row alone may stretch. The grid keeps its row count when items are taken
    // out, so the stretch of existing rows is set anew.
    for (int row = 0; row < m_grid->rowCount(); ++row)
        m_grid->setRowStretch(row, row == rows ? 1 : 0);
    // On the first pass the empty row does not exist yet and the loop cannot reach it, so its
    // stretch is set here.
    if (m_grid->rowCount() <= rows)
        m_grid->setRowStretch(rows, 1);
    // Runs over three columns even when two are used, so that the third takes no width.
    for (int column = 0; column < 3; ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
    // Takes the keyboard back after each redraw, so the number keys and Space keep working when
    // the focus was on something else in the sheet.
    setFocus();
}
