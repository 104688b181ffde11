/*
 * Turns one mistake record into a finished card and paints the panel behind it. The constructor
 * reads the record into locals, builds the top row, then adds the wrong answer, meaning and
 * sentence blocks when they have something to show. No setter refreshes a card, so a changed
 * record needs a new one, which is how MistakeList uses it. Clicks leave through the Actions
 * callbacks with the word as argument; the card alters no data itself.
 */
#include "study/sentences/mistakecard.h"

#include "study/sentences/sheetparts.h"
#include "study/sentences/studywidgets.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/clampedlabel.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"
#include "ui/kit/applicationfont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace MistakeBook;

namespace {

QColor rgb(double red, double green, double blue, double alpha = 1)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Wraps a fixed colour as a ColourSource. The result gives the same colour whatever the
// appearance, unlike Palette functions such as Palette::muted, which are passed as sources
// themselves.
ColourSource constant(const QColor &colour)
{
    return [colour] { return colour; };
}

// The label starts empty and gets its text through setPlainText, as the other labels here do.
// Mouse selection lets the reader copy from the sentence or its translation.
TintedLabel *wrappingLabel(const QString &text, qreal size, ColourSource colour, QWidget *parent)
{
    auto *label = new TintedLabel(QString(), size, QFont::Normal, std::move(colour), parent);
    label->setPlainText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

MistakeCard::MistakeCard(const J &item, BookTab tab, Actions actions, QWidget *parent) : QWidget(parent)
{
    const QString word = item["word"].text();
    // The same weight picks both the colours and the tier text, so the two can't disagree.
    const qint64 weight = item["weight"].intValue();
    const QString lastWrong = item["lastWrongInput"].text();
    const QString phonetic = item["phonetic"].text();
    const QString meaning = oneLineMeaning(item["meaning"].text());
    const QString sentence = item["contextSentence"].text();
    const QString translation = item["contextTranslation"].text();
    const QString counts = countsText(item["wrongCount"].intValue(), item["rightCount"].intValue());
    const WeightColours colours = weightPalette(weight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    CapsuleLabel::Look tierLook;
    tierLook.pixelSize = 11;
    tierLook.weight = QFont::Bold;
    tierLook.text = constant(colours.fg);
    tierLook.fill = constant(colours.bg);
    tierLook.border = constant(colours.border);
    tierLook.borderWidth = 0.85;
    tierLook.horizontalPadding = 8;
    tierLook.verticalPadding = 3;
    auto *tier = new CapsuleLabel(tierLook, this);
    tier->setPlainText(tierText(weight));
    top->addWidget(tier, 0, Qt::AlignVCenter);

    // The word is captured by value in the three click handlers, so they don't depend on `item`, a
    // reference that may end after construction.
    auto *wordButton = new StyledButton(word, PillButtonStyle{true}, this);
    wordButton->setToolTip(QStringLiteral("点击跳转到「") + word + QStringLiteral("」词条页"));
    // A record without a word would leave the button nameless to a screen reader, so 查词 stands in.
    wordButton->setAccessibleName(word.isEmpty() ? QStringLiteral("查词") : word);
    wordButton->setAccessibleDescription(wordButton->toolTip());
    // An action may be left unset; calling an empty std::function throws, hence the test before
    // the call here and in the two handlers below.
    connect(wordButton, &QAbstractButton::clicked, this, [lookUp = actions.lookUp, word] {
        if (lookUp)
            lookUp(word);
    });
    top->addWidget(wordButton, 0, Qt::AlignVCenter);
    // The three button pointers have no default in the header. They are set unconditionally in
    // this constructor, so the accessors return a real button whatever the record holds.
    m_word = wordButton;

    if (!phonetic.isEmpty()) {
        auto *phoneticLabel = new TintedLabel(QString(), 11.5, QFont::Normal, Palette::muted, this);
        phoneticLabel->setPlainText(phonetic);
        top->addWidget(phoneticLabel, 0, Qt::AlignVCenter);
    }

    CapsuleLabel::Look countsLook;
    countsLook.pixelSize = 10.5;
    countsLook.weight = QFont::Normal;
    countsLook.text = Palette::muted;
    countsLook.fill = Palette::paper;
    countsLook.border = Palette::border;
    countsLook.borderWidth = 0.7;
    countsLook.horizontalPadding = 7;
    countsLook.verticalPadding = 2;
    auto *countsChip = new CapsuleLabel(countsLook, this);
    countsChip->setPlainText(counts);
    top->addWidget(countsChip, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps 朗读 and 移出 at the right edge however long the
    // word is.
    top->addStretch(1);
    top->addSpacing(4);

    auto *speak = new StyledButton(QStringLiteral("朗读"), PillButtonStyle{true}, this);
    speak->setToolTip(QStringLiteral("朗读单词"));
    speak->setAccessibleName(QStringLiteral("朗读 ") + word);
    connect(speak, &QAbstractButton::clicked, this, [speakWord = actions.speak, word] {
        if (speakWord)
            speakWord(word);
    });
    top->addWidget(speak, 0, Qt::AlignVCenter);
    m_speak = speak;

    auto *remove = new PlainTextButton(QStringLiteral("移出"), 11, QFont::Normal, Palette::muted, this);
    remove->setToolTip(removeTooltip(tab));
    remove->setAccessibleName(QStringLiteral("移出 ") + word);
    remove->setAccessibleDescription(removeTooltip(tab));
    connect(remove, &QAbstractButton::clicked, this, [removeWord = actions.remove, word] {
        if (removeWord)
            removeWord(word);
    });
    top->addWidget(remove, 0, Qt::AlignVCenter);
    m_remove = remove;
    column->addLayout(top);

    // Trimming only decides whether the block appears: "  " adds nothing, while " aple" is passed
    // on with its leading space kept.
    if (!lastWrong.trimmed().isEmpty()) {
        CapsuleLabel::Look look;
        look.pixelSize = 11;
        look.weight = QFont::Medium;
        look.text = constant(rgb(0.76, 0.14, 0.24));
        look.fill = constant(rgb(0.9, 0.22, 0.32, 0.11));
        look.border = constant(Qt::transparent);
        look.borderWidth = 0;
        look.horizontalPadding = 8;
        look.verticalPadding = 2.5;
        auto *wrong = new CapsuleLabel(look, this);
        wrong->setPlainText(lastWrongText(tab, lastWrong));
        column->addWidget(wrong, 0, Qt::AlignLeft);
    }

    if (!meaning.trimmed().isEmpty()) {
        auto *meaningLabel = new ClampedLabel(2, this);
        meaningLabel->setFont(pixelFont(meaningLabel->font(), 13));
        QPalette palette = meaningLabel->palette();
        palette.setColor(QPalette::WindowText, Palette::ink());
        meaningLabel->setPalette(palette);
        // A QPalette stores a plain colour, not a source, so the ink must be written again when
        // the appearance changes. Starting from the label's current palette keeps its other roles,
        // and naming the label as context ends the connection with it.
        connect(&Palette::instance(), &Palette::appearanceChanged, meaningLabel, [meaningLabel] {
            QPalette p = meaningLabel->palette();
            p.setColor(QPalette::WindowText, Palette::ink());
            meaningLabel->setPalette(p);
        });
        meaningLabel->setFullText(meaning);
        column->addWidget(meaningLabel);
    }

    // The translation is nested under the sentence, so a record with a translation but no sentence
    // shows neither. In the spelling book the box is left out even when the record has a sentence.
    if (tab == BookTab::sentence && !sentence.trimmed().isEmpty()) {
        auto *box = new TintedBox({faded(Palette::paper, 0.85), Palette::border, 0.7, 8}, this);
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(10, 7, 10, 7);
        lines->setSpacing(2);
        lines->addWidget(wrappingLabel(sentence, 12, Palette::ink, box));
        if (!translation.trimmed().isEmpty())
            lines->addWidget(wrappingLabel(translation, 11.5, Palette::muted, box));
        column->addWidget(box);
    }

    // The card's name joins word, tier and counts, using the same `counts` string as the chip, so
    // what is read out matches what is seen.
    setAccessibleName(word + QStringLiteral("，") + tierText(weight) + QStringLiteral("，") + counts);
    Palette::watch(this);
}

void MistakeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Colours are fetched at paint time, so a repaint picks up the current appearance. The wash
    // keeps its own transparency and is thinned further: an alpha of 0.5 becomes 0.33.
    QColor fill = Palette::wash();
    fill.setAlphaF(fill.alphaF() * 0.66f);
    paintRoundedPanel(painter, QRectF(rect()), 11, fill, Palette::border(), 0.85);
}
