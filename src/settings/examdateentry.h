#pragma once

#include <QDateTime>
#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class DropdownOptions;
class QAbstractButton;
class DropdownChevron;
class QLabel;

// The editable text of one date box: keeps only digits (of any script,
// full-width and Chinese numerals included), at most `digits` of them, and
// steps the value with ↑ and ↓ inside `range`.
class DateNumberField final : public QLineEdit
{
    Q_OBJECT
public:
    DateNumberField(const QString &title, int digits, QWidget *parent = nullptr);

    void setRange(int low, int high);
    int digits() const { return m_digits; }
    // `text` reduced to its first `digits` digits, each as its decimal digit.
    static QString digitsOf(const QString &text, int digits);
    // The value as the box shows it: four digits zero-padded for a year.
    static QString format(int value, int digits);

signals:
    // The text became `text` by typing or stepping.
    void edited(const QString &text);
    // Editing ended (focus left, or Return).
    void finished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void step(int by);

    int m_digits;
    int m_low = 1;
    int m_high = 1;
};

// One box of the date: the field, then a chevron that opens the list of
// allowed values, on the drop-down surface; faded while disabled.
class DateNumberBox final : public QWidget
{
    Q_OBJECT
public:
    DateNumberBox(const QString &title, int digits, int width, QWidget *parent = nullptr);

    DateNumberField *field() const { return m_field; }
    DropdownOptions *dropdown() const { return m_dropdown; }
    QAbstractButton *chevronButton() const { return m_button; }
    void setValues(const QList<int> &values, int low, int high);

signals:
    // A value was picked from the list (the text is already set).
    void picked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DateNumberField *m_field;
    QAbstractButton *m_button;
    DropdownChevron *m_chevron;
    DropdownOptions *m_dropdown;
    bool m_hovered = false;
};

// The exam date: year, month and day boxes with their units, and a message
// under them while the typed values make no date. Each change after which
// the boxes hold a whole date with a four-digit year is written at once
// (dateChanged); the rest is held back, and when editing of a box ends all
// three show the stored date again. Dates are midnight local time.
class ExamDateEntry final : public QWidget
{
    Q_OBJECT
public:
    explicit ExamDateEntry(const QDateTime &date, QWidget *parent = nullptr);

    QDateTime date() const { return m_date; }
    // A date stored elsewhere: the boxes show it unless one is being edited.
    void setDate(const QDateTime &date);

    // The days of that month; 31 for a year outside 1…9999 or a month
    // outside 1…12.
    static int days(int year, int month);
    // The years offered: two before `current` to 25 after it, with `bound`
    // added when outside that span.
    static QList<int> years(int current, int bound);
    // What is wrong with the typed values, or empty.
    QString error() const;

    QString yearText() const { return m_year; }
    QString monthText() const { return m_month; }
    QString dayText() const { return m_day; }
    DateNumberBox *yearBox() const { return m_boxes[0]; }
    DateNumberBox *monthBox() const { return m_boxes[1]; }
    DateNumberBox *dayBox() const { return m_boxes[2]; }

    // The clock of the year list.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

signals:
    void dateChanged(const QDateTime &date);

private:
    enum Part { year, month, day };

    void edit(Part part, const QString &text);
    void saveDate(bool clampDay);
    void finishEditing(bool clampDay);
    void fillFromDate();
    void refresh();

    QDateTime m_date;
    QString m_year;
    QString m_month;
    QString m_day;
    DateNumberBox *m_boxes[3];
    QLabel *m_error;
};
