#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>

#include <functional>

// Small pieces the sentence editor and the mistake book share: the
// selectable tab or chip button.

using ColourSource = std::function<QColor()>;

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
