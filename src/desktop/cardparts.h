#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

class QLabel;

// Small pieces the hover card and the quick-lookup bar are built from.

// A borderless text button: its label in one font and colour, no chrome.
class CardTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    CardTextButton(const QString &text, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    // A second, muted text after the label on the same baseline.
    void setTrailing(const QString &text, const QFont &font, const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_trailing;
    QFont m_trailingFont;
    QColor m_trailingColor;
};

// A symbol drawn in a square, optionally on a filled circle.
class CardSymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    CardSymbolButton(const QString &symbol, int side, qreal symbolSize, QWidget *parent = nullptr);
    void setCircle(bool circle) { m_circle = circle; update(); }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_side;
    qreal m_symbolSize;
    bool m_circle = false;
};

// A rounded panel filled and outlined in colours read at every paint, so it
// follows the appearance.
class RoundedPanel final : public QWidget
{
    Q_OBJECT
public:
    RoundedPanel(qreal radius, std::function<QColor()> fill, std::function<QColor()> border, qreal borderWidth,
                 QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    std::function<QColor()> m_fill;
    std::function<QColor()> m_border;
    qreal m_borderWidth;
};

namespace CardParts {
// The engine writes line breaks in translations as backslash and "n".
QString lineBreaks(QString text);
QColor withAlpha(QColor color, qreal alpha);
// A plain-text label (never rich text) in a font and colour.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
} // namespace CardParts
