#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>

// The segment switch of the today's-study sheet: one button per title on a
// washed rounded bar; the selected one raised on the paper colour.
class SegmentControl final : public QWidget
{
    Q_OBJECT
public:
    SegmentControl(const QStringList &titles, const QString &accessibleName, QWidget *parent = nullptr);

    int selection() const { return m_selection; }
    void setSelection(int index);
    QAbstractButton *button(int index) const { return m_buttons.value(index); }

    std::function<void(int index)> onSelect;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QAbstractButton *> m_buttons;
    int m_selection = 0;
};
