#pragma once

#include "ui/kit/styledbutton.h"

#include <QFont>
#include <QRectF>

#include <functional>

class QPainter;

// A kit button whose label is drawn by `paintLabel` inside the chrome's
// content rectangle (padding and selection bar taken off), with the look's
// text colour, font and fade. The width it asks for is the chrome's plus
// `labelWidth`.
class DecoratedButton : public StyledButton
{
    Q_OBJECT
public:
    using LabelPainter = std::function<void(QPainter &painter, const QRectF &content, const ChromeLook &look)>;

    DecoratedButton(ButtonStyle style, QWidget *parent = nullptr);

    void setLabelPainter(LabelPainter paintLabel) { m_paintLabel = std::move(paintLabel); update(); }
    void setLabelWidth(std::function<int(const QFont &labelFont)> width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LabelPainter m_paintLabel;
    std::function<int(const QFont &)> m_labelWidth;
};
