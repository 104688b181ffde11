/*
 * Provides a rounded panel with a box layout, and helpers that make a filled-in capsule label and
 * a fixed colour function. The panel stores functions rather than colours and calls them at each
 * paint, so a repaint is enough to pick up a changed palette.
 */
#include "study/sentences/studywidgets.h"

#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>


StudyPanel::StudyPanel(Qt::Orientation orientation, qreal radius, ColourFn fill, ColourFn border,
                           qreal borderWidth, QMargins padding, int spacing, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth)
{
    m_box = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    m_box->setContentsMargins(padding);
    m_box->setSpacing(spacing);
    Palette::watch(this);
}

void StudyPanel::setColours(ColourFn fill, ColourFn border, qreal borderWidth)
{
    m_fill = std::move(fill);
    m_border = std::move(border);
    m_borderWidth = borderWidth;
    update();
}

void StudyPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A missing colour function is drawn as transparent, so a panel can go without a fill or an
    // outline.
    paintRoundedPanel(painter, QRectF(rect()), m_radius, m_fill ? m_fill() : QColor(Qt::transparent),
                      m_border ? m_border() : QColor(Qt::transparent), m_borderWidth);
}

CapsuleLabel *capsule(const QString &text, CapsuleLabel::Look look, QWidget *parent)
{
    auto *label = new CapsuleLabel(std::move(look), parent);
    label->setPlainText(text);
    return label;
}

ColourFn srgb(qreal red, qreal green, qreal blue, qreal opacity)
{
    // The components are captured by value because the returned function outlives this call.
    return [=] { return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity)); };
}

