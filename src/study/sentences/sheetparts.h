#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>

#include <functional>

// Small pieces the sentence editor and the mistake book share: a tinted
// symbol and the selectable tab or chip button.

using ColourSource = std::function<QColor()>;

// One of the kit's symbols, tinted, at a fixed size.
class SymbolIcon : public QWidget
{
    Q_OBJECT
public:
    SymbolIcon(const QString &name, int size, ColourSource colour, QWidget *parent = nullptr);

    void setSymbol(const QString &name);
    QString symbol() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    ColourSource m_colour;
};

// A flat button that is on or off: a book tab (rounded) or a filter chip
// (capsule), drawn washed with an accent outline and a heavier title when
// selected.
class SelectChip : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        qreal pixelSize = 12;
        int horizontalPadding = 10;
        int verticalPadding = 5;
        qreal radius = -1; // negative: a capsule
        ColourSource idleFill;
        qreal selectedBorderWidth = 0.9;
        qreal idleBorderWidth = 0.9;
    };

    SelectChip(const QString &title, Look look, QWidget *parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    void setTitle(const QString &title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    QFont titleFont() const;

    Look m_look;
};
