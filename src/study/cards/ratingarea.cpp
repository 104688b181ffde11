/*
 * Swaps a rating row and a hint in one place by a single spring value from 0 (hint) to 1 (row).
 * Changes of the target, text, size or buttons, and steps of the spring, all end in place(), which
 * works out position, fade and visibility afresh from that value. The two children sit in no
 * layout of the area, so place() is what positions them.
 */
#include "study/cards/ratingarea.h"

#include "ui/kit/palette.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int areaHeight = 38;
constexpr int buttonRowHeight = 35;

} // namespace

RatingHint::RatingHint(QWidget *parent) : QLabel(parent)
{
    QFont font = this->font();
    font.setPixelSize(13);
    setFont(font);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(14, 7, 14, 7);
    Palette::watch(this);
}

// Clamped because a spring can run past its ends; repeated values past an end then cost no
// repaint.
void RatingHint::setFade(double fade)
{
    fade = std::clamp(fade, 0.0, 1.0);
    if (fade == m_fade)
        return;
    m_fade = fade;
    update();
}

// Paints capsule and text itself, without QLabel's own painting, so that one opacity covers both.
void RatingHint::paintEvent(QPaintEvent *)
{
    if (m_fade <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_fade);
    QColor capsule = Palette::wash();
    capsule.setAlphaF(capsule.alphaF() * 0.7f);
    const QRectF shape = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(capsule);
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.setPen(Palette::muted());
    painter.drawText(contentsRect(), Qt::AlignCenter, text());
}

RatingArea::RatingArea(QWidget *parent)
    : QWidget(parent), m_row(new QWidget(this)), m_hint(new RatingHint(this)), m_shown(0.28, 0.82, 0, this)
{
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_row->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&m_shown, &SpringValue::valueChanged, this, &RatingArea::place);
}

void RatingArea::addButton(FlashcardRatingButton *button)
{
    button->setParent(m_row);
    m_row->layout()->addWidget(button);
    m_buttons.append(button);
    place();
}

void RatingArea::setHintText(const QString &text)
{
    if (m_hint->text() == text)
        return;
    m_hint->setText(text);
    // The text can change the height in sizeHint(), so the parent layout has to ask again.
    updateGeometry();
    place();
}

QSize RatingArea::sizeHint() const
{
    return {m_row->sizeHint().width(), std::max({areaHeight, buttonRowHeight, m_hint->sizeHint().height()})};
}

QSize RatingArea::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void RatingArea::setRevealed(bool revealed, bool animate)
{
    // Out of sight there is nothing to animate, so the value goes straight to its end.
    m_shown.setTarget(revealed ? 1 : 0, animate && isVisible());
    place();
}

void RatingArea::resizeEvent(QResizeEvent *)
{
    place();
}

// Example with the area 38 high: rowTop is (38 - 35) / 2 = 1; at a value of 0.5 the row lies
// lround(17.5) = 18 pixels lower, at 19, and both children are drawn at half strength.
void RatingArea::place()
{
    const double shown = m_shown.value();
    const bool settled = !m_shown.running();
    // The row is there while it shows at all or is on its way in; at rest
    // only one of the two is, for the pointer and for assistive tools.
    const bool rowThere = shown > 0 || (!settled && m_shown.target() == 1);
    const bool hintThere = shown < 1 || (!settled && m_shown.target() == 0);
    const int rowTop = (height() - buttonRowHeight) / 2;
    // Out of place by the row's own height at 0, which the area's bottom
    // edge clips: it rises from there.
    m_row->setGeometry(0, rowTop + int(std::lround((1 - shown) * buttonRowHeight)), width(), buttonRowHeight);
    for (FlashcardRatingButton *button : m_buttons)
        button->setFade(shown);
    const QSize hint = m_hint->sizeHint().boundedTo(size());
    m_hint->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    m_hint->setFade(1 - shown);
    // isVisibleTo() leaves the area's own visibility out, so this also compares rightly while the
    // whole area is hidden.
    if (m_row->isVisibleTo(this) != rowThere)
        m_row->setVisible(rowThere);
    if (m_hint->isVisibleTo(this) != hintThere)
        m_hint->setVisible(hintThere);
    m_row->raise();
}
