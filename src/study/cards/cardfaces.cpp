/*
 * Builds, fills and paints the faces of a flashcard. Front and back are thrown away and built anew
 * when contentKey() changes, while the spelling face is built once in the constructor and then
 * updated in place, so its text field survives every refresh. refresh() is the way in for both: it
 * reads the session and changes widgets to match. Clicks and typing go the other way, straight to
 * FlashcardSession, and a face shows their result at its next refresh(). The painted card behind
 * the widgets comes from paintFace(), which keeps finished pictures shared by all faces.
 */
#include "study/cards/cardfaces.h"

#include "study/cards/cardtext.h"
#include "study/cards/flashcardsession.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/clampedtext.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/shapeshadow.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/wordlistmeaning.h"
#include "ui/pages/mnemonicpartsview.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace CardFaces {

namespace {

QColor rgb(double r, double g, double b, double a = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Multiplies the alpha the colour already has instead of replacing it, so a half-transparent
// colour faded by 0.5 ends at a quarter.
QColor faded(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

// Channels go out as 0 to 255 and alpha as a fraction with three decimals: rgb(0.08, 0.72, 0.48,
// 0.14) becomes rgba(20,184,122,0.140).
QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// A QSS box: fill, outline, corner radius and padding, for chips and panels.
QString boxStyle(const QColor &fill, const QColor &outline, int radius, int padV, int padH,
                 const QColor &text = QColor())
{
    // An invalid QColor means no outline. The isValid() test is needed beside the alpha test,
    // because a default QColor reports full alpha and would otherwise draw a black line.
    QString style = QStringLiteral("background:%1;border:%2;border-radius:%3px;padding:%4px %5px;")
                        .arg(css(fill),
                             outline.isValid() && outline.alpha() > 0 ? QStringLiteral("1px solid ") + css(outline)
                                                                      : QStringLiteral("none"))
                        .arg(radius)
                        .arg(padV)
                        .arg(padH);
    // Without a text colour the sheet leaves it out, which suits rich text that carries its own
    // colours in its HTML.
    if (text.isValid())
        style += QStringLiteral("color:%1;").arg(css(text));
    return QStringLiteral("QLabel{%1}").arg(style);
}

// Sizes are in pixels, not points, so text keeps its proportion to the pixel paddings and fixed
// sizes used across the faces.
QFont fontOf(int px, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

// Cuts a wrapped rich-text label after `lines` lines: its text starts at
// the top, so the cut falls between two lines, not through one.
void clampLines(QLabel *label, int lines)
{
    // Swaps the vertical alignment for the top and keeps the horizontal one, so a centred label
    // stays centred.
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    // The limit is measured from the label's present font, so the font has to be set before this
    // call. With a line spacing of 19, two lines give 38 pixels.
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines);
}

// Centred plain text cut after `lines` whole lines.
ClampedText *clampedText(int lines, qreal spacing, int px, QFont::Weight weight, QWidget *parent)
{
    auto *text = new ClampedText(lines, spacing, parent);
    text->setFont(fontOf(px, weight));
    text->setAlignment(Qt::AlignHCenter);
    return text;
}

// A capsule: the corner radius is half the height, and the height is the text's plus the 4-pixel
// padding above and below. A 16-pixel text gives 24 and a radius of 12. The new style sheet
// replaces the one label() set, so the text colour is passed again.
QLabel *chipLabel(const QString &text, QWidget *parent)
{
    QLabel *chip = label(text, 12, QFont::DemiBold, Palette::deep(), parent);
    const int height = QFontMetrics(chip->font()).height() + 8;
    chip->setStyleSheet(boxStyle(faded(Palette::paper(), 0.88), Palette::border(), height / 2, 4, 11, Palette::deep()));
    return chip;
}

// The hint capsule with the turning arrow.
QWidget *hintCapsule(const QString &text, QWidget *parent)
{
    auto *capsule = new QLabel(parent);
    const QFont font = fontOf(13, QFont::DemiBold);
    const int icon = QFontMetrics(font).height();
    const QPixmap arrow = Icons::pixmap(QStringLiteral("arrow.clockwise"), QSize(icon, icon), Palette::deep(),
                                        capsule->devicePixelRatioF());
    capsule->setTextFormat(Qt::RichText);
    capsule->setFont(font);
    QString html;
    if (!arrow.isNull())
        html += QStringLiteral("<span>&#8635;</span>&nbsp;");
    // The label shows rich text, so the caller's text is escaped to keep a "<" or "&" in it from
    // being read as markup.
    html += text.toHtmlEscaped();
    capsule->setText(html);
    // The 12 is the 6-pixel padding above and below, which makes the radius half of the capsule's
    // height.
    capsule->setStyleSheet(boxStyle(faded(Palette::paper(), 0.88), QColor(), (icon + 12) / 2, 6, 13, Palette::deep()));
    return capsule;
}

// A rounded panel of a face: fill, a 1-pixel outline and a corner radius.
QWidget *framedBox(const QColor &fill, const QColor &outline, int radius, QWidget *parent)
{
    auto *box = new QWidget(parent);
    // The #box selector ties the sheet to this one widget. A bare rule would pass down to the
    // labels inside and frame each of them too.
    box->setObjectName(QStringLiteral("box"));
    // A plain QWidget needs this attribute to draw the background and border of its style sheet.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#box{background:%1;border:1px solid %2;border-radius:%3px;}")
                           .arg(css(fill), css(outline))
                           .arg(radius));
    return box;
}

// A saved sentence with the word marked, wrapped, at `px` pixels.
QLabel *sentenceLabel(const J &item, const QString &word, int px, QWidget *parent)
{
    auto *sentence = new QLabel(parent);
    sentence->setTextFormat(Qt::RichText);
    sentence->setWordWrap(true);
    sentence->setFont(fontOf(px, QFont::Normal));
    // The size is passed on as well as set in the font, because the marked word states its own
    // size in the HTML and must match the text around it.
    sentence->setText(highlightedSentence(item["sentence"].text(), word, item["matchedForm"].text(), px));
    return sentence;
}

// Style sheets re-polish on every set: only when the style changes.
void setStyleOnce(QWidget *widget, const QString &style)
{
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

// The stretches on both sides keep the widget at its preferred width in the middle instead of
// letting it fill the column. The row has no parent yet: the caller must add it to a layout, which
// takes it over.
QHBoxLayout *centredRow(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

void paintCardBase(QPainter &painter, const QRectF &rect)
{
    // One shadow object serves all calls. Its parameters are repeated in paintFace(), which works
    // out the picture's margin from them, so the two sets must change together.
    static RoundedShadow shadow;
    shadow.paint(painter, rect, {cornerRadius, rgb(0.06, 0.25, 0.40, 0.09), 12, QPointF(0, 4)}, true);
    // The fill runs corner to corner from paper to wash and goes down after the shadow, so it
    // covers the part of the shadow under the card.
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, Palette::paper());
    gradient.setColorAt(1, Palette::wash());
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(path, gradient);
}

namespace {

void paintFaceOnce(QPainter &painter, const QRectF &rect, bool back)
{
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardBase(painter, rect);
    const qreal width = back ? 1.1 : 0.9;
    painter.setPen(QPen(back ? faded(Palette::accent(), 0.65) : Palette::border(), width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline moves in by half its width and the radius
    // shrinks by as much. For the back that is 0.55 of 1.1, which puts the stroke's outer edge
    // exactly on the card's edge.
    const qreal half = width / 2;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), cornerRadius - half, cornerRadius - half);
}

} // namespace

// Looks up the finished picture for this size and look, makes it with paintFaceOnce() if there is
// none, and copies it so that the card lands on `rect`. The shadow is painted outside `rect`.
void paintFace(QPainter &painter, const QRectF &rect, bool back)
{
    // A face is painted whole each time a motion grabs it: the base and
    // outline come from a picture made once per size and look, which a
    // copy puts down faster than the antialiased fills that make it.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
    // How far the picture must extend past the card to hold the whole shadow, rounded up, with two
    // spare pixels. A value too small would cut the shadow off in a straight line.
    const int reach = int(std::ceil(RoundedShadow::reach({cornerRadius, rgb(0.06, 0.25, 0.40, 0.09), 12, QPointF(0, 4)}))) + 2;
    const QPointF origin = rect.topLeft() - QPointF(reach, reach);
    // Holds the size, the screen's pixel ratio, the side, the horizontal part of a pixel the card
    // is offset by, and the four palette colours a face is drawn with. A theme change or a move to
    // a screen of another density therefore misses the old pictures. A new colour or parameter in
    // the painting has to be added here too.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(ratio)
                            .arg(back)
                            .arg(origin.x() - std::floor(origin.x()))
                            .arg(Palette::paper().name() + Palette::wash().name() + Palette::accent().name()
                                 + Palette::border().name(QColor::HexArgb));
    static QHash<QString, QImage> pictures;
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd()) {
        // Resizing a window makes a new key at each step, so the store is emptied when it holds
        // eight pictures. Clearing invalidates `found`, which is set again from insert() before it
        // is used.
        if (pictures.size() >= 8)
            pictures.clear();
        // Moves the card into the picture's own coordinates but keeps any fraction of a pixel.
        // With a card at (2, 1) and a reach of 30, the origin is (-28, -29) and the card sits at
        // (30, 30) in the picture; drawing the picture at (-28, -29) puts it back at (2, 1).
        const QRectF local = rect.translated(-std::floor(origin.x()), -std::floor(origin.y()));
        // The reach is added on each side plus two pixels for rounding, then scaled to device
        // pixels. A 400 by 300 card with a reach of 30 gives 462 by 362, or 924 by 724 at a ratio
        // of 2.
        QImage picture((local.adjusted(-reach, -reach, reach, reach).size() + QSizeF(2, 2)).toSize() * ratio,
                       QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that painting uses logical coordinates while filling
        // device pixels.
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter into(&picture);
        paintFaceOnce(into, local, back);
        // The painter has to let go before the image is stored: a QImage copied while it is being
        // painted on is copied in full instead of shared.
        into.end();
        found = pictures.insert(key, picture);
    }
    // Drawn at whole coordinates, since the fraction of a pixel is already inside the picture.
    painter.drawImage(QPointF(std::floor(origin.x()), std::floor(origin.y())), *found);
}

// Gives the colours of the clue label and of the outline round the spelling field. A tone other
// than "success" and "warn", the empty one included, gets the neutral look with no field outline.
ClueColours clueColours(const QString &tone, bool clueEmpty)
{
    ClueColours colours;
    if (tone == QLatin1String("success")) {
        colours = {rgb(0.06, 0.72, 0.51), rgb(0.06, 0.54, 0.36), rgb(0.08, 0.72, 0.48, 0.14),
                   rgb(0.08, 0.72, 0.48, 0.35)};
    } else if (tone == QLatin1String("warn")) {
        colours = {rgb(0.96, 0.62, 0.04), rgb(0.71, 0.34, 0.04), rgb(0.98, 0.62, 0.09, 0.14),
                   rgb(0.95, 0.62, 0.14, 0.42)};
    } else {
        colours = {Qt::transparent, Palette::deep(), faded(Palette::paper(), 0.9), faded(Palette::border(), 0.9)};
    }
    // With no clue to show, the field loses its coloured outline even if the session still reports
    // a tone. FieldShell skips an outline of zero alpha.
    if (clueEmpty)
        colours.border = Qt::transparent;
    return colours;
}

// Text is shown as plain text, so words and notes with markup characters appear literally.
// Wrapping is on by default, and one-line badges turn it off. The colour sits in the style sheet,
// so a caller that sets another sheet must give the colour again.
QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(fontOf(px, weight));
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(css(colour)));
    label->setWordWrap(true);
    return label;
}

// Returns HTML for a rich-text label, with each found range in bold on a coloured ground. Every
// piece of the sentence is escaped separately, because escaping it first would shift the positions
// that the ranges refer to.
QString highlightedSentence(const QString &sentence, const QString &word, const QString &matchedForm, int px)
{
    QString html = QStringLiteral("<span style=\"color:%1\">").arg(Palette::ink().name());
    qsizetype last = 0;
    for (const auto &[start, length] : CardText::highlightRanges(sentence, word, matchedForm)) {
        html += sentence.mid(last, start - last).toHtmlEscaped();
        // The sentence's text is filled in last, so a "%1" inside it is not taken for a
        // placeholder.
        html += QStringLiteral("<span style=\"background-color:%1;color:%2;font-weight:700;font-size:%3px\">%4</span>")
                    .arg(Palette::wash().name(), Palette::deep().name())
                    .arg(px)
                    .arg(sentence.mid(start, length).toHtmlEscaped());
        last = start + length;
    }
    html += sentence.mid(last).toHtmlEscaped() + QStringLiteral("</span>");
    return html;
}

} // namespace CardFaces

using namespace CardFaces;

namespace {

// The spelling field's shell: the control surface, and over it the tone's
// coloured outline while a clue is shown.
class FieldShell final : public QWidget
{
public:
    explicit FieldShell(QWidget *parent) : QWidget(parent) {}
    // A plain value: whoever changes it must also call update(), as refreshSpelling() does.
    QColor outline = Qt::transparent;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintControlSurface(painter, rect());
        if (outline.alpha() > 0) {
            // Half of the 1.4-pixel pen is 0.7, and the inset by that much keeps the whole stroke
            // inside the widget.
            painter.setPen(QPen(outline, 1.4));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 8.3, 8.3);
        }
    }
};

// A micro-drill choice: its number in a small circle and the option.
class ChoiceButton final : public QAbstractButton
{
public:
    ChoiceButton(int number, const QString &option, QWidget *parent) : QAbstractButton(parent), m_number(number)
    {
        setText(option);
        setAccessibleName(QStringLiteral("选项 %1：%2").arg(number).arg(option));
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab but not focused by a click, so picking an option with the mouse leaves
        // the focus where it was.
        setFocusPolicy(Qt::TabFocus);
    }
    // The width is side padding 18, circle 20, gap 8, text, and padding 18, but at least 120. A
    // text 60 wide gives 124, and one 50 wide gives 114, raised to 120. paintEvent() uses the same
    // font, circle and gap, so changes belong in both.
    QSize sizeHint() const override
    {
        const int text = QFontMetrics(fontOf(19, QFont::Bold)).horizontalAdvance(text_());
        return {std::max(120, 18 + 20 + 8 + text + 18), 20 + std::max(20, QFontMetrics(fontOf(19, QFont::Bold)).height())};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedPanel(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10,
                          isDown() ? Palette::wash() : Palette::paper(), Palette::border(), 1);
        const QFont big = fontOf(19, QFont::Bold);
        const int textWidth = QFontMetrics(big).horizontalAdvance(text_());
        const int total = 20 + 8 + textWidth;
        // Circle, gap and text are centred as one block. In a button 124 wide with a text 60 wide
        // the block is 88, so the circle starts at 18 and the text at 46.
        const int x = (width() - total) / 2;
        const QRectF circle(x, (height() - 20) / 2.0, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::wash());
        painter.drawEllipse(circle);
        painter.setPen(Palette::deep());
        painter.setFont(fontOf(11, QFont::Bold));
        painter.drawText(circle, Qt::AlignCenter, QString::number(m_number));
        painter.setPen(Palette::ink());
        painter.setFont(big);
        // The offset of 28 is the circle's 20 plus the gap of 8. Two pixels beyond the measured
        // width leave room for rounding.
        painter.drawText(QRectF(x + 28, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text_());
        if (showsKeyboardFocus(this))
            paintFocusRing(painter, rect(), 10);
    }

private:
    QString text_() const { return text(); }
    int m_number;
};

StyledButton *kitButton(const QString &text, bool accent, QWidget *parent)
{
    auto *button = new StyledButton(text, QuivButtonStyle{accent, true}, parent);
    button->setAccessibleName(text);
    return button;
}

} // namespace

// The session is kept by reference and has to outlive the face. Front and back start empty and get
// their content at the first refresh().
CardFace::CardFace(Kind kind, FlashcardSession &session, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind), m_session(session)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    // The front is one large button, so it takes keyboard focus itself. The other two leave the
    // focus to the controls inside them.
    setFocusPolicy(kind == Kind::front ? Qt::TabFocus : Qt::NoFocus);
    if (kind == Kind::front)
        connect(this, &QAbstractButton::clicked, &session, &FlashcardSession::flip);
    Palette::watch(this);
    // Needs the layout made above, since buildSpelling() adds its pages to it.
    if (kind == Kind::spelling)
        buildSpelling();
}

// Refusing the hit on the back and the spelling face stops a press on their empty area from acting
// as a button click. Their child buttons and the text field get their own mouse events and are not
// affected.
bool CardFace::hitButton(const QPoint &pos) const
{
    return m_kind == Kind::front && QAbstractButton::hitButton(pos);
}

void CardFace::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margins leave room for the shadow inside the widget, with the largest one below because
    // the shadow is shifted 4 pixels down. The focus ring uses the same rectangle and must follow
    // if this one changes.
    paintFace(painter, QRectF(rect()).adjusted(2, 1, -2, -6), m_kind == Kind::back);
    if (m_kind == Kind::front && showsKeyboardFocus(this))
        paintFocusRing(painter, QRectF(rect()).adjusted(2, 1, -2, -6), cornerRadius);
}

// A fingerprint of the session state that makes front and back rebuild. Session state newly shown
// by buildFront() or buildBack() has to be added here, or the face will keep its old content.
// Light or dark is part of it because the colours are written into the style sheets at build time.
// Whether the answer is revealed is left out, since refresh() applies that without a rebuild.
QString CardFace::contentKey() const
{
    const std::optional<QString> word = m_session.currentWord();
    const std::optional<J> data = m_session.cardData();
    // Missing data is written as "-" and so differs from data that encodes to nothing. The fields
    // are joined with a control character not expected in ordinary text, which keeps neighbours
    // apart: "ab" and "c" differ from "a" and "bc".
    return QStringList{word.value_or(QString()), data ? QString::fromUtf8(data->encode().value_or("null")) : QStringLiteral("-"),
                       QString::number(m_session.practice().groupNumber), m_session.spellingFeedback(),
                       m_session.spellingCorrect() ? QStringLiteral("1") : QStringLiteral("0"),
                       Palette::appearance() == Appearance::Dark ? QStringLiteral("d") : QStringLiteral("l")}
        .join(QChar(0x1f));
}

// Cheap to call when nothing has changed: front and back compare a key, and the spelling face sets
// its styles through setStyleOnce().
void CardFace::refresh()
{
    const std::optional<QString> word = m_session.currentWord();
    if (m_kind == Kind::spelling) {
        refreshSpelling();
        return;
    }
    setAccessibleName((m_kind == Kind::front ? QStringLiteral("卡片正面：") : QStringLiteral("卡片背面：")) + word.value_or(QString()));
    const QString key = contentKey();
    if (key != m_key) {
        m_key = key;
        rebuild();
    }
    // Hiding or showing the meaning happens in place, so a reveal does not cost a rebuild or lose
    // the scroll position. The front has no meaning widget and skips this.
    if (m_meaning)
        m_meaning->setConcealed(!m_session.revealed());
}

void CardFace::rebuild()
{
    // Deleting the content removes it from the layout and destroys everything inside, so pointers
    // to widgets of the previous build are no longer valid after this.
    delete m_content;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    const std::optional<QString> word = m_session.currentWord();
    // With no current word the face keeps an empty content widget, which the next rebuild()
    // removes like any other.
    if (!word)
        return;
    if (m_kind == Kind::front)
        buildFront(*word, m_session.cardData());
    else
        buildBack(*word, m_session.cardData());
}

void CardFace::buildFront(const QString &word, const std::optional<J> &data)
{
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // This stretch and the one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch();
    const QString phonetic = CardText::phoneticForm(data ? (*data)["entry"]["phonetic"].text() : QString());
    const std::optional<J> item = CardText::contextItem(m_session.options().contextItemsByWord, word);
    const QString group = QString::number(m_session.practice().groupNumber);

    // The sentence quiz needs both the option and a saved sentence for this word. If either is
    // missing, the face shows the large headword, with the sentence, when there is one, as a small
    // preview.
    if (m_session.options().contextMode && item) {
        column->addLayout(centredRow(chipLabel(
            QStringLiteral("第 ") + group + QStringLiteral(" 组 · 例句自测（") + (*item)["source"].text() + QStringLiteral("）"),
            m_content)));
        QLabel *question = label(QStringLiteral("这里的「") + word + QStringLiteral("」是什么意思？"), 15, QFont::DemiBold,
                                 Palette::deep(), m_content);
        question->setAlignment(Qt::AlignCenter);
        column->addWidget(question);
        QLabel *sentence = sentenceLabel(*item, word, 18, m_content);
        sentence->setAlignment(Qt::AlignCenter);
        sentence->setStyleSheet(boxStyle(faded(Palette::paper(), 0.92), faded(Palette::accent(), 0.32), 11, 14, 14));
        column->addWidget(sentence);
        if (!phonetic.isEmpty()) {
            QLabel *line = label(phonetic, 15, QFont::Normal, Palette::muted(), m_content);
            line->setAlignment(Qt::AlignCenter);
            column->addWidget(line);
        }
        column->addLayout(centredRow(hintCapsule(QStringLiteral("点击翻卡核对释义与整句译文"), m_content)));
    } else {
        column->addLayout(centredRow(chipLabel(QStringLiteral("第 ") + group + QStringLiteral(" 组 · 点击翻面"), m_content)));
        QLabel *headword = label(word, 42, QFont::Bold, Palette::ink(), m_content);
        headword->setAlignment(Qt::AlignCenter);
        headword->setAccessibleName(word);
        column->addWidget(headword);
        if (!phonetic.isEmpty()) {
            QLabel *line = label(phonetic, 16, QFont::Normal, Palette::muted(), m_content);
            line->setAlignment(Qt::AlignCenter);
            column->addWidget(line);
        }
        if (item) {
            QWidget *preview = framedBox(faded(Palette::paper(), 0.88), Palette::border(), 9, m_content);
            auto *stack = new QVBoxLayout(preview);
            stack->setContentsMargins(12, 8, 12, 8);
            stack->setSpacing(4);
            stack->addWidget(label(QStringLiteral("收藏例句 · ") + (*item)["source"].text(), 11, QFont::DemiBold,
                                   Palette::deep(), preview));
            QLabel *sentence = sentenceLabel(*item, word, 14, preview);
            // Comes after sentenceLabel() has set the font, because the cut is measured from it.
            clampLines(sentence, 2);
            stack->addWidget(sentence);
            column->addWidget(preview);
        }
        column->addSpacing(6);
        column->addLayout(centredRow(hintCapsule(QStringLiteral("点击翻卡核对释义"), m_content)));
    }
    column->addStretch();
}

void CardFace::buildBack(const QString &word, const std::optional<J> &data)
{
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    const QString phonetic = CardText::phoneticForm(data ? (*data)["entry"]["phonetic"].text() : QString());
    const std::optional<J> item = CardText::contextItem(m_session.options().contextItemsByWord, word);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // Word and phonetic have different sizes, so they are aligned on their baselines, not on their
    // centres.
    header->addWidget(label(word, 28, QFont::Bold, Palette::ink(), m_content), 0, Qt::AlignBaseline);
    if (!phonetic.isEmpty())
        header->addWidget(label(phonetic, 15, QFont::Normal, Palette::muted(), m_content), 0, Qt::AlignBaseline);
    // There is a verdict when the session holds feedback on a typed spelling. Its wrapping is
    // turned off so that it stays a one-line badge beside the word.
    if (!m_session.spellingFeedback().isEmpty()) {
        const bool right = m_session.spellingCorrect();
        QLabel *verdict = label(m_session.spellingFeedback(), 12, QFont::DemiBold,
                                right ? QColor::fromRgbF(0.06f, 0.54f, 0.36f) : QColor::fromRgbF(0.78f, 0.16f, 0.26f),
                                m_content);
        verdict->setWordWrap(false);
        verdict->setStyleSheet(boxStyle(right ? QColor::fromRgbF(0.08f, 0.72f, 0.48f, 0.14f)
                                              : QColor::fromRgbF(0.96f, 0.25f, 0.37f, 0.14f),
                                        QColor(), 9, 2, 8,
                                        right ? QColor::fromRgbF(0.06f, 0.54f, 0.36f) : QColor::fromRgbF(0.78f, 0.16f, 0.26f)));
        header->addWidget(verdict, 0, Qt::AlignVCenter);
    }
    header->addStretch(1);
    header->addSpacing(6);
    // The way back to the front needs a button of its own, because hitButton() refuses clicks on
    // the back itself.
    auto *turnBack = new QPushButton(QStringLiteral("点击翻回"), m_content);
    turnBack->setAccessibleName(QStringLiteral("点击翻回"));
    turnBack->setCursor(Qt::PointingHandCursor);
    turnBack->setFont(fontOf(11, QFont::DemiBold));
    turnBack->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:10px;padding:3px 9px;color:%3;}")
                                .arg(css(faded(Palette::paper(), 0.88)), css(Palette::border()), css(Palette::deep())));
    connect(turnBack, &QPushButton::clicked, &m_session, &FlashcardSession::flip);
    header->addWidget(turnBack, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *divider = new QWidget(m_content);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(css(faded(Palette::border(), 0.85))));
    column->addWidget(divider);

    // Made without a parent because it is handed to verticalScroller() once filled. Header and
    // divider stay outside it and do not scroll away.
    auto *body = new QWidget;
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 6, 0);
    stack->setSpacing(9);
    stack->addWidget(label(QStringLiteral("中文释义"), 12, QFont::DemiBold, Palette::deep(), body));
    m_meaning = new WordListMeaning(m_session.request(), body);
    WordListMeaning::Fields fields;
    fields.word = word;
    // The dictionary keeps line breaks as the two characters "\n".
    if (data)
        fields.local = (*data)["entry"]["translation"].text().replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // The meaning starts in the state the session is in now, and refresh() keeps it up to date
    // from then on.
    fields.concealed = !m_session.revealed();
    fields.fontSize = 16.5;
    m_meaning->setFields(fields);
    m_meaning->setAccessibleName(QStringLiteral("中文释义"));
    stack->addWidget(m_meaning);

    if (item) {
        stack->addSpacing(4);
        QWidget *box = framedBox(faded(Palette::paper(), 0.92), faded(Palette::accent(), 0.35), 10, body);
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(11, 11, 11, 11);
        lines->setSpacing(5);
        lines->addWidget(label(QStringLiteral("收藏例句 · ") + (*item)["source"].text(), 12, QFont::DemiBold,
                               Palette::deep(), box));
        lines->addWidget(sentenceLabel(*item, word, 15, box));
        const QString translation = (*item)["translation"].text();
        // A translation of nothing but spaces counts as missing, so no empty line is added under
        // the sentence.
        if (!translation.trimmed().isEmpty())
            lines->addWidget(label(translation, 13, QFont::Normal, Palette::muted(), box));
        stack->addWidget(box);
    }

    // Takes the first note, or an empty value when there is no data or no note. The const
    // reference keeps that temporary alive to the end of the function.
    const J &note = data ? (*data)["notes"].arrayValue().value(0) : J();
    if (note.isObject()) {
        const J::Array &breakdowns = note["breakdowns"].arrayValue();
        if (!breakdowns.isEmpty()) {
            QWidget *box = framedBox(faded(Palette::paper(), 0.92), faded(Palette::border(), 0.85), 10, body);
            auto *inner = new QVBoxLayout(box);
            inner->setContentsMargins(10, 10, 10, 10);
            // The view takes a list, so the first breakdown is wrapped in a list of one; further
            // ones are not shown.
            inner->addWidget(new MnemonicPartsView(J::Array{breakdowns.first()}, {}, box));
            stack->addSpacing(4);
            stack->addWidget(box);
        } else if (!note["text"].text().isEmpty()) {
            // The note's plain text is the fallback for a note without breakdowns. With neither,
            // no box is added.
            QWidget *box = framedBox(faded(Palette::paper(), 0.9), faded(Palette::border(), 0.85), 10, body);
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(11, 11, 11, 11);
            row->setSpacing(9);
            QLabel *badge = label(QStringLiteral("记"), 11, QFont::Bold, Palette::deep(), box);
            badge->setFixedSize(22, 22);
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:6px;color:%2;}")
                                     .arg(css(faded(Palette::accent(), 0.2)), css(Palette::deep())));
            // Aligned to the top so that the badge stays beside the first line when the note
            // wraps.
            row->addWidget(badge, 0, Qt::AlignTop);
            row->addWidget(label(note["text"].text(), 15, QFont::Normal, faded(Palette::ink(), 0.9), box), 1);
            stack->addSpacing(4);
            stack->addWidget(box);
        }
    }
    // Takes the spare height when the content is shorter than the scroller, so the sections stay
    // together at the top.
    stack->addStretch();
    QScrollArea *scroller = verticalScroller(m_content, body);
    column->addWidget(scroller, 1);
}

// Creates both pages with empty texts; refreshSpelling() fills them and decides which one shows.
// Widgets that change later are kept in members, the others are left to their parents.
void CardFace::buildSpelling()
{
    auto *column = qobject_cast<QVBoxLayout *>(layout());
    // Both pages share one column. As refreshSpelling() hides one of them, the other gets the
    // whole face.
    m_drillPage = new QWidget(this);
    m_spellPage = new QWidget(this);
    column->addWidget(m_drillPage);
    column->addWidget(m_spellPage);

    auto *drill = new QVBoxLayout(m_drillPage);
    drill->setContentsMargins(0, 0, 0, 0);
    drill->setSpacing(12);
    drill->addStretch();
    m_badge = label({}, 12, QFont::DemiBold, QColor::fromRgbF(0.65f, 0.34f, 0.03f), m_drillPage);
    m_badge->setWordWrap(false);
    drill->addLayout(centredRow(m_badge));
    m_reminder = clampedText(2, 0, 13, QFont::Normal, m_drillPage);
    m_reminder->setContentsMargins(12, 0, 12, 0);
    drill->addWidget(m_reminder);
    m_mask = label({}, 30, QFont::Bold, Palette::ink(), m_drillPage);
    m_mask->setAlignment(Qt::AlignCenter);
    m_mask->setContentsMargins(0, 2, 0, 0);
    drill->addWidget(m_mask);
    m_question = label({}, 16, QFont::DemiBold, Palette::deep(), m_drillPage);
    m_question->setAlignment(Qt::AlignCenter);
    drill->addWidget(m_question);
    auto *choices = new QHBoxLayout;
    choices->setSpacing(12);
    choices->setContentsMargins(0, 4, 0, 0);
    choices->addStretch();
    for (int i = 0; i < 2; ++i) {
        auto *choice = new ChoiceButton(i + 1, {}, m_drillPage);
        // The option is read from the button at the moment of the click, so the connection stays
        // right when refreshSpelling() puts new options on the same two buttons.
        connect(choice, &QAbstractButton::clicked, this, [this, choice] { m_session.pickMicroOption(choice->text()); });
        m_choices.append(choice);
        choices->addWidget(choice);
    }
    choices->addStretch();
    drill->addLayout(choices);
    auto *skip = new QPushButton(QStringLiteral("跳过，直接默写"), m_drillPage);
    skip->setAccessibleName(skip->text());
    skip->setFlat(true);
    skip->setCursor(Qt::PointingHandCursor);
    skip->setFont(fontOf(12, QFont::Normal));
    skip->setObjectName(QStringLiteral("skip"));
    connect(skip, &QPushButton::clicked, &m_session, &FlashcardSession::skipMicroDrill);
    drill->addLayout(centredRow(skip));
    drill->addStretch();

    auto *spell = new QVBoxLayout(m_spellPage);
    spell->setContentsMargins(0, 0, 0, 0);
    spell->setSpacing(12);
    spell->addStretch();
    m_chip = label({}, 12, QFont::DemiBold, Palette::deep(), m_spellPage);
    m_chip->setWordWrap(false);
    spell->addLayout(centredRow(m_chip));
    m_microResult = label({}, 12, QFont::DemiBold, Palette::ink(), m_spellPage);
    m_microResult->setAlignment(Qt::AlignCenter);
    spell->addWidget(m_microResult);
    m_prompt = clampedText(3, 4, 18, QFont::DemiBold, m_spellPage);
    m_prompt->setContentsMargins(12, 0, 12, 0);
    spell->addWidget(m_prompt);
    m_sentenceBox = new QWidget(m_spellPage);
    // The name is what the #box style set later in refreshSpelling() refers to.
    m_sentenceBox->setObjectName(QStringLiteral("box"));
    m_sentenceBox->setAttribute(Qt::WA_StyledBackground);
    auto *sentenceLines = new QVBoxLayout(m_sentenceBox);
    sentenceLines->setContentsMargins(12, 7, 12, 7);
    m_sentence = clampedText(3, 0, 14, QFont::Normal, m_sentenceBox);
    sentenceLines->addWidget(m_sentence);
    spell->addWidget(m_sentenceBox);
    m_phonetic = label({}, 15, QFont::Normal, Palette::muted(), m_spellPage);
    m_phonetic->setAlignment(Qt::AlignCenter);
    spell->addWidget(m_phonetic);

    auto *shell = new FieldShell(m_spellPage);
    shell->setFixedSize(330, 44);
    m_field = new QLineEdit(shell);
    // The field is placed by hand, 2 pixels in on every side: 2 + 326 + 2 = 330 and 2 + 40 + 2 =
    // 44. The rim left free is where the shell's outline shows, so both sizes must change
    // together.
    m_field->setGeometry(2, 2, 326, 40);
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(fontOf(20, QFont::Medium));
    m_field->setTextMargins(12, 0, 12, 0);
    m_field->setPlaceholderText(QStringLiteral("输入英文拼写…"));
    m_field->setAccessibleName(QStringLiteral("输入英文拼写"));
    plainFieldColours(m_field);
    noFocusRing(m_field);
    // textEdited fires for the user's typing but not for setText(), so the text written by
    // refreshSpelling() does not come back to the session as input.
    connect(m_field, &QLineEdit::textEdited, &m_session, &FlashcardSession::setTypedSpelling);
    // Enter does the same as the check button below.
    connect(m_field, &QLineEdit::returnPressed, &m_session, &FlashcardSession::submitSpelling);
    spell->addLayout(centredRow(shell));

    m_clue = label({}, 13, QFont::Medium, Palette::deep(), m_spellPage);
    m_clue->setAlignment(Qt::AlignCenter);
    spell->addLayout(centredRow(m_clue));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    StyledButton *check = kitButton(QStringLiteral("核对拼写"), true, m_spellPage);
    StyledButton *hint = kitButton(QStringLiteral("提示字母"), false, m_spellPage);
    StyledButton *answer = kitButton(QStringLiteral("直接看答案"), false, m_spellPage);
    connect(check, &QAbstractButton::clicked, &m_session, &FlashcardSession::submitSpelling);
    connect(hint, &QAbstractButton::clicked, &m_session, &FlashcardSession::showLetterHint);
    connect(answer, &QAbstractButton::clicked, &m_session, &FlashcardSession::revealAnswer);
    buttons->addWidget(check);
    buttons->addWidget(hint);
    buttons->addWidget(answer);
    buttons->addStretch();
    spell->addLayout(buttons);
    spell->addStretch();
}

// Copies the session's state into the widgets already there. While a micro-drill is pending only
// its page is filled; the spelling page is brought up to date at the first refresh after the
// drill.
void CardFace::refreshSpelling()
{
    const QString word = m_session.currentWord().value_or(QString());
    const std::optional<J> data = m_session.cardData();
    const QString meaning = data ? CardText::testMeaning(*data) : QString();
    const bool drill = m_session.microDrillPending();
    setAccessibleName(QStringLiteral("拼写卡片"));
    m_drillPage->setVisible(drill);
    m_spellPage->setVisible(!drill);

    if (drill) {
        // Relies on the session having an active drill whenever microDrillPending() is true; there
        // is no check here.
        const J &active = *m_session.activeDrill();
        m_badge->setText(QStringLiteral("拼写易错点 · 曾错 %1 次").arg(active["mistakeCount"].intValue()));
        const int badgeHeight = QFontMetrics(m_badge->font()).height() + 8;
        setStyleOnce(m_badge, boxStyle(QColor::fromRgbF(0.96f, 0.62f, 0.04f, 0.15f), QColor::fromRgbF(0.96f, 0.62f, 0.04f, 0.38f),
                                        badgeHeight / 2, 4, 12, QColor::fromRgbF(0.65f, 0.34f, 0.03f)));
        const QString last = active["lastWrongInput"].text();
        // The last wrong input follows the meaning in brackets, or stands in a sentence of its own
        // when the word has no meaning to show.
        m_reminder->setText(!meaning.isEmpty() ? meaning + QStringLiteral("（上次写成了 ") + last + QStringLiteral("）")
                                               : QStringLiteral("上次你写成了「") + last + QStringLiteral("」"));
        m_reminder->setAccessibleName(m_reminder->text());
        m_reminder->setColor(Palette::muted());
        m_mask->setText(active["contextMask"].text());
        m_question->setText(active["question"].text());
        for (int i = 0; i < m_choices.size(); ++i) {
            // value() gives an empty string when the session has fewer than two choices, where an
            // index would run out of range.
            const QString option = m_session.microChoices().value(i);
            m_choices[i]->setText(option);
            m_choices[i]->setAccessibleName(QStringLiteral("选项 %1：%2").arg(i + 1).arg(option));
            m_choices[i]->updateGeometry();
        }
        return;
    }

    m_chip->setText(QStringLiteral("第 %1 组 · 拼写默写").arg(m_session.practice().groupNumber));
    const int chipHeight = QFontMetrics(m_chip->font()).height() + 8;
    // The colours come from the palette on each refresh, so the string changes with the theme and
    // the style is then set again.
    setStyleOnce(m_chip, boxStyle(faded(Palette::paper(), 0.88), Palette::border(), chipHeight / 2, 4, 11, Palette::deep()));

    const QString feedback = m_session.microDrillFeedback();
    // The drill's outcome appears above the prompt once there is some, green for a right choice
    // and amber for a wrong one.
    m_microResult->setVisible(!feedback.isEmpty());
    m_microResult->setText(feedback);
    const bool right = m_session.microDrillWasCorrect();
    setStyleOnce(m_microResult, boxStyle(right ? QColor::fromRgbF(0.08f, 0.72f, 0.48f, 0.14f) : QColor::fromRgbF(0.98f, 0.62f, 0.09f, 0.14f),
                                          QColor(), 9, 5, 12,
                                          right ? QColor::fromRgbF(0.06f, 0.54f, 0.36f) : QColor::fromRgbF(0.71f, 0.34f, 0.04f)));

    // Without a meaning there is nothing to translate from, so the prompt asks the user to listen
    // and spell instead.
    m_prompt->setText(meaning.isEmpty() ? QStringLiteral("请听发音并拼写该单词") : meaning);
    m_prompt->setAccessibleName(m_prompt->text());
    m_prompt->setColor(Palette::ink());

    const std::optional<J> item = CardText::contextItem(m_session.options().contextItemsByWord, word);
    m_sentenceBox->setVisible(item.has_value());
    if (item) {
        // The word is blanked out in the sentence, in the form it takes there, so that the
        // sentence does not give the answer away.
        m_sentence->setText(CardText::blankOutWord((*item)["sentence"].text(), word, (*item)["matchedForm"].text()));
        m_sentence->setAccessibleName(m_sentence->text());
        m_sentence->setColor(Palette::muted());
        setStyleOnce(m_sentenceBox, QStringLiteral("#box{background:%1;border:1px solid %2;border-radius:9px;}")
                                        .arg(css(faded(Palette::paper(), 0.85)), css(Palette::border())));
    }
    const QString phonetic = CardText::phoneticForm(data ? (*data)["entry"]["phonetic"].text() : QString());
    m_phonetic->setVisible(!phonetic.isEmpty());
    m_phonetic->setText(phonetic);

    // setText() moves the cursor to the end and clears the undo history. While the user types,
    // both texts already agree and the field is left alone, so a correction in the middle of the
    // word keeps its place.
    if (m_field->text() != m_session.typedSpelling())
        m_field->setText(m_session.typedSpelling());
    const ClueColours colours = clueColours(m_session.spellingClueTone(), m_session.spellingClue().isEmpty());
    // The field's parent is the FieldShell made in buildSpelling(), which the cast relies on. The
    // outline is a bare value, so the repaint is asked for separately.
    static_cast<FieldShell *>(m_field->parentWidget())->outline = colours.border;
    m_field->parentWidget()->update();

    m_clue->setVisible(!m_session.spellingClue().isEmpty());
    m_clue->setText(m_session.spellingClue());
    setStyleOnce(m_clue, boxStyle(colours.background, colours.outline, 9, 5, 12, colours.foreground));
}

void CardFace::focusField()
{
    // Front and back have no field, so the call does nothing there.
    if (!m_field)
        return;
    // While a turn paints snapshots the face is hidden: the field takes the
    // focus when the face shows again.
    m_focusPending = !isVisible();
    // Visibility is tested relative to the face, which tells whether the spelling page is the one
    // in use. During a micro-drill the field is hidden and the request is dropped.
    if (!m_focusPending && m_field->isVisibleTo(this))
        m_field->setFocus(Qt::OtherFocusReason);
}

void CardFace::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // Carries out a request focusField() received while the face was hidden. The flag is cleared
    // first, so one request gives the focus once and later shows leave it alone.
    if (m_focusPending) {
        m_focusPending = false;
        if (m_field->isVisibleTo(this))
            m_field->setFocus(Qt::OtherFocusReason);
    }
}
