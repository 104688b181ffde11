#pragma once

#include "ui/kit/applicationfont.h"
#include "ui/kit/decoratedbutton.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/tintedtext.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

// Small buttons of the main window's chrome that have no kit look of their
// own: a plain text or symbol button, and a kit button whose label the
// caller draws (a dot beside the text, a trailing badge).

// A button with no chrome: its text, or one of the kit's symbols, in a
// given font and colour. Pressed it dims; disabled it fades.
class PlainButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PlainButton(QWidget *parent = nullptr);

    // The text colour, asked at every paint so it follows the appearance.
    void setColor(std::function<QColor()> color);
    void setTextFont(qreal size, QFont::Weight weight);
    // Leading (the default) or centred text; the text is cut with "…" when
    // the button is narrower than it.
    void setAlignment(Qt::Alignment alignment);
    // A symbol drawn `size` pixels square instead of the text.
    void setSymbolName(const QString &name, qreal size);
    QString symbolName() const { return m_symbol; }
    // A fixed frame the whole of which is clickable.
    void setFrame(QSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_symbol;
    qreal m_symbolSize = 0;
    QSize m_frame;
};

