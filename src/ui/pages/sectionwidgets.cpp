/*
 * Implements small text widgets and a spinner, mostly with painting of their own. Colours come
 * from callbacks: the capsule and the plain button call theirs while painting, and the two labels
 * also copy the text colour into their palette in restyle(), which runs again when the appearance
 * changes. Size hints use the same font and paddings as the painting, so the two have to be
 * changed together. The spinner's timer just asks for repaints; its step comes from a clock shared
 * by the wheels.
 */
#include "ui/pages/sectionwidgets.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

// One full turn takes 12 steps of 85 ms, so 1020 ms.
constexpr int wheelSteps = 12;
constexpr int wheelStepMs = 85;


} // namespace

// The result calls the given function anew each time, so it follows the palette: alpha 0.5 faded
// by 0.4 gives 0.2. The given function must not be empty, as the returned one never is and the
// fallbacks for empty callbacks would not catch it.
ColourFn faded(ColourFn colour, qreal alpha)
{
    return [colour = std::move(colour), alpha] {
        QColor c = colour();
        c.setAlphaF(float(c.alphaF() * alpha));
        return c;
    };
}

CapsuleLabel::CapsuleLabel(Look look, QWidget *parent) : QLabel(parent), m_look(std::move(look))
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    restyle();
    connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { restyle(); });
}

void CapsuleLabel::setLook(Look look)
{
    m_look = std::move(look);
    restyle();
}

void CapsuleLabel::setPlainText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    setAccessibleName(text);
    updateGeometry();
}

void CapsuleLabel::restyle()
{
    // Maximum lets a layout squeeze the capsule down to minimumSizeHint(); Fixed holds it at
    // sizeHint().
    setSizePolicy(m_look.elides ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(pixelFont(font(), m_look.pixelSize, m_look.weight));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_look.text ? m_look.text() : Palette::ink());
    setPalette(palette);
    updateGeometry();
    update();
}

QSize CapsuleLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The text of a one-line label never wraps, so its own width is its size.
    const qreal width = metrics.horizontalAdvance(text()) + 2 * m_look.horizontalPadding;
    const qreal height = metrics.height() + 2 * m_look.verticalPadding;
    // Rounded up so the text is not cut: 30.2 of text and 8 of padding on each side give 46.2, so
    // 47.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize CapsuleLabel::minimumSizeHint() const
{
    if (!m_look.elides)
        return sizeHint();
    const QFontMetricsF metrics(font());
    // Room for three ellipses, or for the text if that is narrower. With an 11 pixel ellipsis and
    // 8 of padding, a 60 pixel text can shrink to 33 + 16 = 49, while a 20 pixel one keeps its 36.
    const qreal least = std::min(metrics.horizontalAdvance(text()), metrics.horizontalAdvance(QStringLiteral("…")) * 3);
    return {int(std::ceil(least + 2 * m_look.horizontalPadding)), sizeHint().height()};
}

void CapsuleLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // A pen is centred on its path, so half its width is taken off each side to keep the outline
    // inside the widget.
    const qreal inset = m_look.borderWidth / 2;
    const QRectF shape = bounds.adjusted(inset, inset, -inset, -inset);
    const qreal radius = shape.height() / 2;
    painter.setPen(m_look.border ? QPen(m_look.border(), m_look.borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(m_look.fill ? QBrush(m_look.fill()) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(shape, radius, radius);
    painter.setPen(m_look.text ? m_look.text() : Palette::ink());
    painter.setFont(font());
    const QRectF content = bounds.adjusted(m_look.horizontalPadding, 0, -m_look.horizontalPadding, 0);
    // The half pixel of slack keeps a text that just fits from being elided over a rounding
    // difference.
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, content.width() + 0.5));
}

SpacedTextLabel::SpacedTextLabel(qreal pixelSize, ColourFn colour, qreal lineGap, QWidget *parent)
    : QLabel(parent), m_colour(std::move(colour)), m_lineGap(lineGap)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With its width hint ignored, the label takes the width its layout gives and wraps the text
    // to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFont(pixelFont(font(), pixelSize, QFont::Normal));
    restyle();
    connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { restyle(); });
}

void SpacedTextLabel::setPlainText(const QString &text)
{
    // An empty text on a new label equals m_text but still goes through, so that the markup is
    // set; after that text() is not empty.
    if (text == m_text && !this->text().isEmpty())
        return;
    m_text = text;
    setAccessibleName(text);
    // Rich text only for the line spacing: the text itself is escaped, so
    // nothing in it is read as markup.
    const qreal natural = QFontMetricsF(font()).lineSpacing();
    // A natural spacing of 20 and a gap of 5 give 125%.
    const int percent = int(std::lround(100 * (natural + m_lineGap) / natural));
    // The text is put in last, so a %1 inside it is not taken for a place marker.
    setText(QStringLiteral("<div style=\"white-space: pre-wrap; line-height: %1%;\">%2</div>")
                .arg(percent)
                .arg(text.toHtmlEscaped()));
}

void SpacedTextLabel::restyle()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_colour ? m_colour() : Palette::muted());
    palette.setColor(QPalette::Text, m_colour ? m_colour() : Palette::muted());
    setPalette(palette);
}

PlainTextButton::PlainTextButton(const QString &text, qreal pixelSize, QFont::Weight weight, ColourFn colour,
                                 QWidget *parent)
    : QAbstractButton(parent), m_colour(std::move(colour))
{
    setText(text);
    setAccessibleName(text);
    setFont(pixelFont(font(), pixelSize, weight));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Palette::watch(this);
}

QSize PlainTextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 4, int(std::ceil(metrics.height())) + 4};
}

QSize PlainTextButton::minimumSizeHint() const
{
    return sizeHint();
}

void PlainTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    qreal opacity = isEnabled() ? 1.0 : 0.42;
    if (isDown())
        opacity *= 0.6;
    painter.setOpacity(opacity);
    painter.setFont(font());
    painter.setPen(m_colour ? m_colour() : Palette::deep());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

BusyIndicator::BusyIndicator(int size, QWidget *parent) : QWidget(parent), m_size(size), m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("正在加载"));
    m_timer->setInterval(wheelStepMs);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    Palette::watch(this);
}

// The clock starts at the first call, and wheels made at different times read the same step from
// it: 11 after 1000 ms, 0 again after 1020 ms.
int BusyIndicator::currentStep()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return int((clock.elapsed() / wheelStepMs) % wheelSteps);
}

void BusyIndicator::paintWheel(QPainter &painter, const QRectF &rect, int step, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(rect.width(), rect.height());
    const qreal outer = side / 2;
    const qreal inner = outer * 0.48;
    // In an 18 pixel square the spokes are 2 thick and run from 4.32 to 8 pixels from the centre;
    // the round cap fills the last pixel up to 9.
    const qreal thickness = std::max(1.2, side / 9);
    painter.translate(rect.center());
    for (int spoke = 0; spoke < wheelSteps; ++spoke) {
        // The spoke at the current step is darkest; the ones behind it fade.
        const int age = (step - spoke + wheelSteps) % wheelSteps;
        // Age 0 keeps the full alpha, age 11 a quarter of it. At step 2, spoke 11 has age (2 - 11
        // + 12) % 12 = 3. The step must not be negative, or the age could be too.
        QColor c = colour;
        c.setAlphaF(float(colour.alphaF() * (1.0 - 0.75 * age / (wheelSteps - 1))));
        painter.setPen(QPen(c, thickness, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * spoke / wheelSteps;
        // Spoke 0 points up and the angle grows clockwise, because y runs downwards: spoke 3 is
        // (1, 0).
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * inner, direction * (outer - thickness / 2));
    }
    painter.restore();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintWheel(painter, QRectF(rect()), currentStep(), Palette::muted());
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

