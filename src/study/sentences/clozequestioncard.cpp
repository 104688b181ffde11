/*
 * Draws one cloze question as widgets: the sentence with its gap, the options as painted buttons
 * and, after an answer, a verdict with a block per option. The card holds no answer state of its
 * own; it reads the session while it is built, and a click goes back to the session, whose change
 * signal calls for a new card. The colour of a right or a chosen answer comes from one palette
 * keyed by label text, shared by buttons, pills and the verdict. The sentence is first cut into
 * runs, which then feed both the visible markup and the spoken text.
 */
#include "study/sentences/clozequestioncard.h"

#include "model/appmodel.h"
#include "model/sentencerecords.h"
#include "study/sentences/clozequizsession.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Six underscores, which the blanked sentence must use exactly: a shorter row is left as plain
// text, and a seventh underscore would stay behind as text beside the gap.
const QString gapMarker = QStringLiteral("______");
// This text and the next are both the words on a pill and the key that picks its colours, so a
// change in wording must go through these constants to keep the two in step.
const QString rightKey = QStringLiteral("正确答案");
const QString chosenKey = QStringLiteral("你的选择");

// The colour of the filled gap and of everything marked right.
QColor answerGreen()
{
    return QColor::fromRgbF(0.05f, 0.56f, 0.36f);
}

// Text of nothing but spaces counts as blank, so a translation or mnemonic made of whitespace gets
// no button, label or box.
bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// One option as a large button: its letter on a disc, its word, and after
// the answer a badge saying whether it was right or the learner's choice.
class ClozeOptionButton final : public QAbstractButton
{
public:
    // `right` marks the correct option whether or not it was chosen; `chosenWrong` marks a wrong
    // choice; `neither` is left for the remaining options once the question is answered.
    enum class State { open, right, chosenWrong, neither };

    // The state is fixed at construction: an answer shows up through new buttons, not through a
    // change to these. Only an open option takes focus, the pointing hand and clicks.
    ClozeOptionButton(const J &option, State state, int position, QWidget *parent)
        : QAbstractButton(parent), m_label(option["label"].text()), m_word(option["displayText"].text()), m_state(state)
    {
        setFocusPolicy(state == State::open ? Qt::StrongFocus : Qt::NoFocus);
        setEnabled(state == State::open);
        setCursor(state == State::open ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The height stays at the hint's 50 while the width follows the grid column. The small
        // minimum width lets a column shrink below the hint of 200, and the word is then elided in
        // painting.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(10);
        noFocusRing(this);
        // The painted badge is invisible to a screen reader, so the result is added to the
        // accessible name: a correct option A "cat" reads "A. cat，正确答案".
        QString name = m_label.isEmpty() ? m_word : m_label + QStringLiteral(". ") + m_word;
        if (state == State::right)
            name += QStringLiteral("，正确答案");
        else if (state == State::chosenWrong)
            name += QStringLiteral("，你的选择");
        setAccessibleName(name);
        // Positions count from 0 and the keys from 1, so position 0 announces key 1. A fifth
        // option gets no such description, as the shortcuts named in the footer end at 4.
        if (position < 4)
            setAccessibleDescription(QStringLiteral("按 %1 选择").arg(position + 1));
        Palette::watch(this);
    }

    QSize sizeHint() const override { return {200, 50}; }

protected:
    // Return and Enter choose the focused option. Returning without the base call keeps the event
    // accepted, so the same key press does not travel on to a parent widget that may handle it
    // too.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    // Paints from left to right: panel, letter disc, then the badge at the right edge, and last
    // the word in whatever width is left. The badge must come before the word because it moves the
    // right limit.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool marked = m_state == State::right || m_state == State::chosenWrong;
        // Any state but `right` gets the chosen colours here, which does no harm to open and
        // neutral options because `colours` is read only when `marked` is true.
        const KindColours colours = kindPalette(m_state == State::right ? rightKey : chosenKey);
        QColor fill = Palette::paper(), outline = Palette::border(), letter = Palette::deep(), disc = Palette::wash();
        qreal outlineWidth = 1;
        if (marked) {
            fill = colours.bg();
            outline = colours.border();
            outlineWidth = 1.5;
            letter = colours.fg();
            disc = colours.border();
            // The disc takes a quarter of the outline's opacity, so the letter in the full text
            // colour stands out on it.
            disc.setAlphaF(disc.alphaF() * 0.25f);
        }
        // Set before anything is drawn, so the whole button fades for an option that was neither
        // right nor chosen, its letter and word included.
        painter.setOpacity(m_state == State::neither ? 0.72 : 1);
        paintRoundedPanel(painter, QRectF(rect()), 10, fill, outline, outlineWidth);

        // Centred vertically: at a height of 50 the disc starts at 12, and it spans 13 to 39
        // across.
        const QRectF discRect(13, (height() - 26) / 2.0, 26, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(discRect);
        painter.setPen(letter);
        painter.setFont(pixelFont(font(), 12, QFont::Bold));
        painter.drawText(discRect, Qt::AlignCenter, m_label);

        qreal right = width() - 13;
        if (marked) {
            const QString badge = m_state == State::right ? QStringLiteral("✓ 正确") : QStringLiteral("✗ 你的选择");
            const QFont badgeFont = pixelFont(font(), 10.5, QFont::DemiBold);
            const QFontMetricsF metrics(badgeFont);
            // The badge is measured in its own font; the additions leave 7 pixels at either side
            // and 2 above and below the text.
            const QSizeF size(metrics.horizontalAdvance(badge) + 14, metrics.height() + 4);
            const QRectF pill(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
            paintRoundedPanel(painter, pill, pill.height() / 2, colours.bg(), colours.border(), 0.8);
            painter.setPen(colours.fg());
            painter.setFont(badgeFont);
            painter.drawText(pill, Qt::AlignCenter, badge);
            right = pill.left() - 4;
        }
        const QFont wordFont = pixelFont(font(), 15, QFont::DemiBold);
        painter.setFont(wordFont);
        painter.setPen(Palette::ink());
        // At a width of 200 with no badge the word runs from 49 to 187, 138 pixels. On a very
        // narrow button the difference turns negative, and the lower bound of 0 keeps the
        // rectangle valid.
        const QRectF textRect(discRect.right() + 10, 0, std::max<qreal>(0, right - discRect.right() - 10), height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(wordFont).elidedText(m_word, Qt::ElideRight, textRect.width()));
        if (showsKeyboardFocus(this))
            paintFocusRing(painter, QRectF(rect()), 10);
    }

private:
    QString m_label;
    QString m_word;
    State m_state;
};

QVBoxLayout *column(QWidget *parent, int spacing)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A label that wraps, with `lineSpacing` handed to its wrapping; the verdict lines that need no
// extra spacing pass 0.
TintedLabel *wrapped(const QString &text, qreal size, QFont::Weight weight, ColourFn colour, qreal lineSpacing,
                     QWidget *parent)
{
    auto *label = new TintedLabel(text, size, weight, std::move(colour), parent);
    label->setWrapping(lineSpacing);
    return label;
}

} // namespace

// The fields are functions rather than fixed colours, so a painter that calls them at paint time
// gets the theme colour of that moment. Matching is by exact text, and an empty label falls
// through to the neutral colours.
KindColours kindPalette(const QString &label)
{
    if (label == rightKey)
        return {srgb(0.08, 0.72, 0.48, 0.14), srgb(0.08, 0.72, 0.48, 0.45), srgb(0.05, 0.56, 0.36)};
    if (label == chosenKey)
        return {srgb(0.9, 0.22, 0.32, 0.13), srgb(0.9, 0.22, 0.32, 0.45), srgb(0.76, 0.14, 0.24)};
    if (label == QStringLiteral("近义词"))
        return {&Palette::wash, faded(&Palette::accent, 0.42), &Palette::deep};
    return {&Palette::paper, &Palette::border, &Palette::muted};
}

// Text and key are separate so that a pill can borrow another label's colours, as the mnemonic's
// "助记" does with the key "近义词".
CapsuleLabel *kindPill(const QString &text, const QString &key, QWidget *parent)
{
    const KindColours colours = kindPalette(key);
    return capsule(text, {10.5, QFont::DemiBold, colours.fg, colours.bg, colours.border, 0.8, 7, 2}, parent);
}

// Splitting on the marker leaves one more part than there are gaps. "I ______ it" gives "I ", the
// gap and " it"; with the answer "like" the gap run becomes " like ". Several markers all receive
// the same answer, and a text without a marker comes back as one plain run.
QList<ClozeSentenceRun> clozeSentenceRuns(const QString &blanked, bool answered, const QString &answer)
{
    const QStringList parts = blanked.split(gapMarker);
    const QString gap = answered ? QStringLiteral(" ") + answer + QStringLiteral(" ") : QStringLiteral("  ______  ");
    QList<ClozeSentenceRun> runs;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // A marker at the very start or end leaves an empty part; it yields no run, but its gap is
        // still added below. An empty sentence therefore gives no runs at all.
        if (!parts[i].isEmpty())
            runs.append({parts[i], false});
        if (i + 1 < parts.size())
            runs.append({gap, true});
    }
    return runs;
}

void lookUpFromQuiz(AppModel &model, const QString &word)
{
    model.setSheet(std::nullopt);
    model.lookup(word, true, false, false, false);
}

// `answered` is read once and handed to the builders, so the sentence and the options agree on the
// state. The explanation also needs the chosen option itself, and is left out when no option
// carries the selected label.
ClozeQuestionCard::ClozeQuestionCard(ClozeQuizSession &session, const J &question, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setAccessibleName(QStringLiteral("填空题"));
    auto *layout = column(this, 12);
    layout->setContentsMargins(0, 0, 4, 0);
    const bool answered = session.answered();
    layout->addWidget(sentenceBox(question, answered));
    layout->addWidget(optionGrid(question, answered));
    if (const std::optional<J> chosen = session.selectedOption(); answered && chosen)
        layout->addWidget(explanationCard(question, *chosen));
    // Extra height of the scroll area stays below the card.
    layout->addStretch(1);
}

// The header's button depends on the state: after the answer it speaks the full sentence, before
// it a button toggles the translation, and with a blank translation there is none.
QWidget *ClozeQuestionCard::sentenceBox(const J &question, bool answered)
{
    auto *box = new StudyPanel(Qt::Vertical, 12, &Palette::canvas, &Palette::border, 0.9, QMargins(16, 16, 16, 16), 10,
                                 this);
    box->setAccessibleName(QStringLiteral("例句"));

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(capsule(question["source"].text(),
                                       {11, QFont::DemiBold, &Palette::deep, &Palette::wash,
                                        faded(&Palette::accent, 0.28), 0.75, 9, 3, false},
                                       box));
    header->addStretch(1);
    const QString translation = question["translation"].text();
    AppModel &model = m_session.model();
    if (answered) {
        auto *speak = new StyledButton(QStringLiteral("朗读完整原句"), PillButtonStyle{true}, box);
        // Copied into the handler, because `question` is a reference that need not outlive this
        // call, while the click comes later.
        const QString sentence = question["fullSentence"].text();
        connect(speak, &QAbstractButton::clicked, box, [&model, sentence] { model.speakSentence(sentence); });
        header->addWidget(speak);
    } else if (!blank(translation)) {
        const bool open = m_session.showHintTranslation();
        auto *hint = new StyledButton(open ? QStringLiteral("隐藏译文提示") : QStringLiteral("看译文提示"),
                                      PillButtonStyle{true}, box);
        ClozeQuizSession *session = &m_session;
        // The click asks for the opposite of what was drawn. The session then signals a change,
        // which brings a card with the other button title.
        connect(hint, &QAbstractButton::clicked, box, [session, open] { session->setShowHintTranslation(!open); });
        header->addWidget(hint);
    }
    box->box()->addLayout(header);

    // The sentence is one wrapping text: our own markup around escaped runs.
    QString html;
    const QString answerColour = answerGreen().name();
    for (const ClozeSentenceRun &run : clozeSentenceRuns(question["blankedSentence"].text(), answered,
                                                         question["answerDisplay"].text())) {
        // Escaped before it is put between tags, so a "<" or "&" in the sentence shows as itself
        // and is not read as markup.
        const QString text = run.text.toHtmlEscaped();
        if (!run.gap)
            html += text;
        else
            html += QStringLiteral("<b style=\"color:%1\">%2</b>")
                        .arg(answered ? answerColour : Palette::deep().name(), text);
    }
    auto *sentence = new QLabel(box);
    sentence->setTextFormat(Qt::RichText);
    sentence->setWordWrap(true);
    // The width hint is ignored so that a long sentence wraps to the card instead of widening it.
    sentence->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sentence->setFont(pixelFont(font(), 17));
    // `pre-wrap` keeps the runs of spaces around the gap, which rich text would otherwise collapse
    // into one. The line height is the font's height plus 5, rounded to whole pixels: 20.4 gives
    // 25. Colour and markup again share the last `arg` call.
    sentence->setText(QStringLiteral("<div style=\"white-space:pre-wrap; line-height:%1px; color:%2\">%3</div>")
                          .arg(std::lround(QFontMetricsF(sentence->font()).height() + 5))
                          .arg(Palette::ink().name(), html));
    // The accessible name is built from the same runs without markup. An open gap is spoken as
    // "空格" in place of a row of underscores.
    QString spoken;
    for (const ClozeSentenceRun &run : clozeSentenceRuns(question["blankedSentence"].text(), answered,
                                                         question["answerDisplay"].text()))
        spoken += run.gap && !answered ? QStringLiteral(" 空格 ") : run.text;
    sentence->setAccessibleName(spoken);
    box->box()->addWidget(sentence);

    // Once answered, the translation shows whether or not the hint was opened.
    if (!blank(translation) && (answered || m_session.showHintTranslation()))
        box->box()->addWidget(wrapped(translation, 13.5, QFont::Normal, &Palette::muted, 3, box));
    return box;
}

// Fills two equal columns row by row: option 2, counted from 0, lands in row 1, column 0. The
// buttons enter `m_options` in option order, so an index there is also the index in the question's
// options.
QWidget *ClozeQuestionCard::optionGrid(const J &question, bool answered)
{
    auto *grid = new QWidget(this);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(10);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    const J::Array &options = question["options"].arrayValue();
    const std::optional<QString> &selected = m_session.selectedLabel();
    ClozeQuizSession *session = &m_session;
    for (qsizetype i = 0; i < options.size(); ++i) {
        const J &option = options[i];
        ClozeOptionButton::State state = ClozeOptionButton::State::open;
        if (answered) {
            // Reading `*selected` requires a selected label, so `answered` may be true only while
            // the session has one.
            const bool chosen = option["label"].text() == *selected;
            // Correctness is tested before choice: a correct option that was chosen is `right`,
            // not `chosenWrong`.
            state = isCorrectOption(option) ? ClozeOptionButton::State::right
                    : chosen                ? ClozeOptionButton::State::chosenWrong
                                            : ClozeOptionButton::State::neither;
        }
        auto *button = new ClozeOptionButton(option, state, int(i), grid);
        // The option is captured by value, since the loop's reference points into the question
        // passed to this call.
        connect(button, &QAbstractButton::clicked, grid, [session, option] { session->select(option); });
        layout->addWidget(button, int(i / 2), int(i % 2));
        m_options.append(button);
    }
    return grid;
}

// Needs the chosen option, so it is called only after an answer. Builds the verdict, then the
// mnemonic if there is one, then a block for each option in the question's order.
QWidget *ClozeQuestionCard::explanationCard(const J &question, const J &chosen)
{
    auto *card = new StudyPanel(Qt::Vertical, 12, &Palette::canvas, &Palette::border, 0.9, QMargins(14, 14, 14, 14),
                                  10, this);
    card->setAccessibleName(QStringLiteral("解析"));
    const bool right = isCorrectOption(chosen);
    const J::Array &options = question["options"].arrayValue();
    // Takes the label of the first correct option; it stays empty when no option is marked
    // correct.
    QString correctLabel;
    for (const J &option : options) {
        if (isCorrectOption(option)) {
            correctLabel = option["label"].text();
            break;
        }
    }
    const KindColours verdictColours = kindPalette(right ? rightKey : chosenKey);

    auto *verdict = new StudyPanel(Qt::Vertical, 10, verdictColours.bg, verdictColours.border, 1,
                                     QMargins(13, 10, 13, 10), 5, card);
    // The wrong verdict names both sides: choosing A "affect" over B "effect" reads "✗ 选错了（你选了 A.
    // affect），正确答案是 B. effect". The correct word comes from `answerDisplay`, not from the option.
    const QString verdictText =
        right ? QStringLiteral("✓ 回答正确！本题答案：") + question["answerDisplay"].text()
              : QStringLiteral("✗ 选错了（你选了 ") + chosen["label"].text() + QStringLiteral(". ")
                    + chosen["displayText"].text() + QStringLiteral("），正确答案是 ") + correctLabel
                    + QStringLiteral(". ") + question["answerDisplay"].text();
    verdict->box()->addWidget(wrapped(verdictText, 14, QFont::Bold, verdictColours.fg, 0, verdict));
    verdict->box()->addWidget(
        wrapped(question["explanationSummary"].text(), 12.5, QFont::Normal, verdictColours.fg, 3, verdict));
    // The feedback may arrive after the answer, from a reply of the model. The session signals a
    // change then, and the line appears in the card built for it.
    if (!m_session.mistakeFeedback().isEmpty())
        verdict->box()->addWidget(wrapped(m_session.mistakeFeedback(), 11.5, QFont::DemiBold, verdictColours.fg, 0, verdict));
    card->box()->addWidget(verdict);

    const QString mnemonic = question["mnemonicHint"].text();
    if (!blank(mnemonic)) {
        auto *box = new StudyPanel(Qt::Horizontal, 9, &Palette::paper, &Palette::border, 0.8, QMargins(10, 7, 10, 7),
                                     8, card);
        box->box()->addWidget(kindPill(QStringLiteral("助记"), QStringLiteral("近义词"), box), 0, Qt::AlignTop);
        box->box()->addWidget(wrapped(mnemonic, 12, QFont::Normal, &Palette::ink, 2, box), 1);
        card->box()->addWidget(box);
    }

    card->box()->addWidget(new TintedLabel(QStringLiteral("四项辨析解析（点击任意单词可跳转查词）"), 12, QFont::DemiBold,
                                           &Palette::muted, card));

    AppModel &model = m_session.model();
    const QString chosenLabel = chosen["label"].text();
    for (const J &option : options) {
        const bool markedRight = isCorrectOption(option);
        // At most one mark per option: a correct choice gets the right pill alone, as being right
        // rules out the chosen mark.
        const bool markedChosen = !markedRight && option["label"].text() == chosenLabel;
        const KindColours colours = kindPalette(markedRight ? rightKey : markedChosen ? chosenKey : QString());
        auto *block = new StudyPanel(Qt::Vertical, 9, markedRight || markedChosen ? colours.bg : ColourFn(&Palette::paper),
                                       markedRight || markedChosen ? colours.border : ColourFn(&Palette::border), 0.9,
                                       QMargins(11, 8, 11, 8), 4, card);
        auto *title = new QHBoxLayout;
        title->setSpacing(6);
        const QString baseWord = option["baseWord"].text();
        auto *word = new PlainTextButton(option["label"].text() + QStringLiteral(". ") + option["displayText"].text(),
                                         13.5, QFont::Bold, &Palette::deep, block);
        word->setToolTip(QStringLiteral("点击查词「") + baseWord + QStringLiteral("」"));
        // The lookup uses the base word while the button shows the display text, and the two can
        // differ. The base word is copied into the handler for the later click.
        connect(word, &QAbstractButton::clicked, block, [&model, baseWord] { lookUpFromQuiz(model, baseWord); });
        title->addWidget(word);
        if (const QString phonetic = option["phonetic"].text(); !phonetic.isEmpty())
            title->addWidget(new TintedLabel(phonetic, 11.5, QFont::Normal, &Palette::muted, block));
        if (markedRight)
            title->addWidget(kindPill(rightKey, rightKey, block));
        else if (markedChosen)
            title->addWidget(kindPill(chosenKey, chosenKey, block));
        title->addStretch(1);
        block->box()->addLayout(title);
        block->box()->addWidget(wrapped(option["analysis"].text(), 12.5, QFont::Normal, &Palette::ink, 2, block));
        card->box()->addWidget(block);
    }
    return card;
}
