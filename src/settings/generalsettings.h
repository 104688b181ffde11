#pragma once

#include <QWidget>

class AppModel;
class ExamDateEntry;
class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// Two or more widgets side by side while the row's width holds them all at
// their widths, otherwise one above the other.
class ReflowRow final : public QWidget
{
    Q_OBJECT
public:
    // `sideSpacing` between them side by side, `stackSpacing` stacked;
    // `stackAlignment` places them when stacked.
    ReflowRow(int sideSpacing, int stackSpacing, Qt::Alignment stackAlignment, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    bool isSideBySide() const;
    // The width needed side by side.
    int sideBySideWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Stacked, it needs only its widest widget.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A widget's size changed (a message shown under the date boxes): the
    // row asks its parent for the new height and places its widgets again.
    bool event(QEvent *event) override;

private:
    // Where each widget goes at `width`.
    QList<QRect> places(int width) const;
    void place(int width);

    QList<QWidget *> m_widgets;
    int m_sideSpacing;
    int m_stackSpacing;
    Qt::Alignment m_stackAlignment;
};

// The page "常规" of the settings window: the exam countdown of the title
// bar (its switch, the exam's name and date), what closing the main window
// does, start at login, the double Ctrl+C lookup, recall mode, and the
// button that replays the guided tour. Every control writes its preference
// at once; the page keeps nothing of its own.
class GeneralSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralSettings(AppModel &model, QWidget *parent = nullptr);

    static constexpr int nameWidth = 164;
    static constexpr int cardMinimumWidth = 195;

    QCheckBox *countdownSwitch() const { return m_countdown; }
    QLineEdit *examName() const { return m_name; }
    ExamDateEntry *examDate() const { return m_date; }
    ReflowRow *examColumns() const { return m_examColumns; }
    ReflowRow *cards() const { return m_cards; }

private:
    AppModel &m_model;
    QCheckBox *m_countdown;
    QLineEdit *m_name;
    ExamDateEntry *m_date;
    ReflowRow *m_examColumns;
    ReflowRow *m_cards;
};
