/*
 * Lets a date be typed, stepped or picked from lists in three boxes for year, month and day. Their
 * texts are kept in m_year, m_month and m_day, apart from the stored m_date, because they may be
 * incomplete or wrong while someone types. A change goes through edit(), which takes the text
 * over, lets saveDate() store it if the three make a whole date, and has refresh() write texts,
 * lists and error back. finishEditing() ends an entry by falling back to the stored date for
 * whatever couldn't be saved.
 */
#include "settings/examdateentry.h"

#include "settings/settingswidgets.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/dropdownlist.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QAbstractButton>
#include <QCalendar>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int boxHeight = 34;
constexpr int fieldHeight = 20;
constexpr double disabledOpacity = 0.55;

// The decimal value of a digit in any script: what QChar knows as a digit
// (ASCII, full-width, other scripts), and the Chinese numerals.
int digitValue(QChar c)
{
    // The position is the value, so 三 gives 3; indexOf() answers -1 for a character not listed,
    // which digitsOf() takes as no digit.
    static const QString chinese = QStringLiteral("〇一二三四五六七八九");
    if (const int value = c.digitValue(); value >= 0 && value <= 9)
        return value;
    return int(chinese.indexOf(c));
}

// The text read as a decimal number; none when empty or not a number.
std::optional<int> number(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QLabel *plainLabel(qreal size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(label->font(), size));
    return label;
}

// The chevron's click area: 26 × 34, the chevron centred in it.
class ChevronButton final : public QAbstractButton
{
public:
    ChevronButton(const QString &name, QWidget *parent) : QAbstractButton(parent)
    {
        setAccessibleName(name);
        setFixedSize(26, boxHeight);
        // The field keeps the focus when the chevron is clicked; losing it to the click would end
        // the editing.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // QAbstractButton leaves this pure virtual; the visible chevron is a child widget laid over
    // the button.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

// ---- DateNumberField ----

DateNumberField::DateNumberField(const QString &title, int digits, QWidget *parent)
    : QLineEdit(parent)
    , m_digits(digits)
{
    setAccessibleName(title);
    setToolTip(QStringLiteral("可直接输入，也可以按 ↑ ↓ 调整"));
    setFrame(false);
    setFixedHeight(fieldHeight);
    QFont font = pixelFont(this->font(), 13, QFont::Medium);
    setFont(font);
    plainFieldColours(this);
    noFocusRing(this);
    // textEdited comes from the user's input alone, so the setText() below causes no further
    // round. It is called only when something was dropped or converted, because it moves the
    // cursor to the end.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &typed) {
        const QString kept = digitsOf(typed, m_digits);
        if (kept != typed)
            setText(kept);
        emit edited(kept);
    });
    connect(this, &QLineEdit::returnPressed, this, &DateNumberField::finished);
}

void DateNumberField::setRange(int low, int high)
{
    m_low = low;
    // std::clamp() in step() is undefined when the upper bound lies below the lower one.
    m_high = std::max(low, high);
}

QString DateNumberField::digitsOf(const QString &text, int digits)
{
    QString kept;
    for (const QChar c : text) {
        // With four digits allowed, 2０2五年9 becomes 2025: the full-width zero and 五 are converted,
        // 年 is dropped and the 9 comes too late.
        const int value = digitValue(c);
        if (value >= 0 && kept.size() < digits)
            kept.append(QChar(u'0' + value));
    }
    return kept;
}

QString DateNumberField::format(int value, int digits)
{
    // Only a four-digit field is padded: 5 becomes 0005 there but stays 5 with two digits.
    // saveDate() counts on the four places of the year.
    return digits == 4 ? QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0')) : QString::number(value);
}

void DateNumberField::step(int by)
{
    // An empty field counts as the lowest value, so Up in an empty month gives 2 and Down gives 1.
    // There is no wrapping: Up at 12 stays at 12.
    const int start = number(text()).value_or(m_low);
    const int value = std::clamp(start + by, m_low, m_high);
    const QString shown = format(value, m_digits);
    setText(shown);
    // setText() doesn't emit textEdited, so the change has to be announced here.
    emit edited(shown);
}

void DateNumberField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        step(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateNumberField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Opening the box's own list is not the end of editing.
    if (event->reason() != Qt::PopupFocusReason)
        emit finished();
}

// ---- DateNumberBox ----

DateNumberBox::DateNumberBox(const QString &title, int digits, int width, QWidget *parent)
    : QWidget(parent)
    , m_field(new DateNumberField(title, digits, this))
    , m_button(new ChevronButton(QStringLiteral("选择") + title, this))
    , m_chevron(new DropdownChevron(m_button))
    , m_dropdown(new DropdownOptions(this))
{
    setFixedSize(width, boxHeight);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_field, 1);
    row->addWidget(m_button);
    // The chevron isn't in a layout, so it is centred by hand; it lets the mouse through so that a
    // click on it reaches the button.
    m_chevron->move((m_button->width() - m_chevron->sizeHint().width()) / 2,
                    (m_button->height() - m_chevron->sizeHint().height()) / 2);
    m_chevron->resize(m_chevron->sizeHint());
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropdown->setMinimumWidth(80);
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_dropdown->setExpanded(!m_dropdown->expanded()); });
    connect(m_dropdown, &DropdownOptions::expandedChanged, this, [this](bool expanded) {
        m_chevron->setExpanded(expanded);
        update();
    });
    connect(m_dropdown, &DropdownOptions::picked, this, [this](const QVariant &value) {
        // The text has to be set before picked() goes out, since the entry reads it back from the
        // field.
        m_field->setText(DateNumberField::format(value.toInt(), m_field->digits()));
        emit picked();
    });
    m_field->installEventFilter(this);
    Palette::watch(this);
}

void DateNumberBox::setValues(const QList<int> &values, int low, int high)
{
    m_field->setRange(low, high);
    DropdownOptionList options;
    for (const int value : values)
        options.append({QVariant(value), QString::number(value)});
    m_dropdown->setOptions(options);
    // The field's text has to be current by now. Parsing turns 0005 into 5, the form in which the
    // options hold it.
    const std::optional<int> shown = number(m_field->text());
    m_dropdown->setSelection(shown ? std::optional<QVariant>(*shown) : std::nullopt);
}

void DateNumberBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintDropdownSurface(painter, QRectF(rect()), m_dropdown->expanded() || m_field->hasFocus(),
                         m_hovered && isEnabled());
}

void DateNumberBox::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void DateNumberBox::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void DateNumberBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            setGraphicsEffect(nullptr);
        } else {
            auto *fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(disabledOpacity);
            setGraphicsEffect(fade);
            m_dropdown->setExpanded(false);
        }
    }
    QWidget::changeEvent(event);
}

bool DateNumberBox::eventFilter(QObject *watched, QEvent *event)
{
    // The surface shows the field's focus.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// ---- ExamDateEntry ----

ExamDateEntry::ExamDateEntry(const QDateTime &date, QWidget *parent)
    : QWidget(parent)
    , m_date(date)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto *row = new QHBoxLayout;
    row->setSpacing(9);
    struct Spec
    {
        Part part;
        QString title;
        int width;
        int digits;
    };
    const Spec specs[] = {{year, QStringLiteral("年"), 96, 4}, {month, QStringLiteral("月"), 62, 2},
                          {day, QStringLiteral("日"), 62, 2}};
    for (const Spec &spec : specs) {
        auto *part = new QHBoxLayout;
        part->setSpacing(5);
        auto *box = new DateNumberBox(spec.title, spec.digits, spec.width, this);
        // refresh() walks the boxes by 0, 1 and 2 for year, month and day, so the values of Part
        // have to keep that order.
        m_boxes[spec.part] = box;
        // The day box alone takes a day beyond the month as typed (and
        // refuses it); the others clamp the day to the new month.
        const bool clampDay = spec.part != day;
        connect(box->field(), &DateNumberField::edited, this,
                [this, part = spec.part](const QString &text) { edit(part, text); });
        connect(box->field(), &DateNumberField::finished, this, [this, clampDay] { finishEditing(clampDay); });
        connect(box, &DateNumberBox::picked, this, [this, box, part = spec.part, clampDay] {
            edit(part, box->field()->text());
            finishEditing(clampDay);
        });
        part->addWidget(box);
        auto *unit = plainLabel(14, this);
        unit->setText(spec.title);
        unit->setAccessibleName(QString());
        tintText(unit, [] { return Palette::muted(); });
        part->addWidget(unit);
        row->addLayout(part);
    }
    row->addStretch(1);
    column->addLayout(row);
    m_error = plainLabel(11, this);
    m_error->setObjectName(QStringLiteral("examDateError"));
    tintText(m_error, SettingsWidgets::errorColour);
    column->addWidget(m_error);
    fillFromDate();
    refresh();
}

void ExamDateEntry::setDate(const QDateTime &date)
{
    m_date = date;
    for (DateNumberBox *box : m_boxes) {
        // The date is taken over, but the texts stay while a field has the focus; otherwise a call
        // made in answer to dateChanged could rewrite what is being typed.
        if (box->field()->hasFocus())
            return;
    }
    fillFromDate();
    refresh();
}

int ExamDateEntry::days(int year, int month)
{
    // While year or month is missing or out of range, 31 leaves every possible day open.
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        return 31;
    const int count = QCalendar(QCalendar::System::Gregorian).daysInMonth(month, year);
    return count > 0 ? count : 31;
}

QList<int> ExamDateEntry::years(int current, int bound)
{
    QList<int> list;
    for (int year = current - 2; year <= current + 25; ++year)
        list.append(year);
    // A year outside the span is added so that the list holds it too: with 2025 as the current
    // year the span is 2023 to 2050, and 2020 is sorted in at the front.
    if (bound < current - 2 || bound > current + 25) {
        list.append(bound);
        std::sort(list.begin(), list.end());
    }
    return list;
}

QString ExamDateEntry::error() const
{
    // Of the four-digit years only 0000 is wrong; fewer digits count as still being typed and
    // bring no message.
    if (m_year.size() == 4 && number(m_year) == 0)
        return QStringLiteral("年份应在 1 到 9999 之间。");
    if (const std::optional<int> value = number(m_month); value && (*value < 1 || *value > 12))
        return QStringLiteral("月份应在 1 到 12 之间。");
    const int count = days(number(m_year).value_or(0), number(m_month).value_or(0));
    if (const std::optional<int> value = number(m_day); value && (*value < 1 || *value > count))
        return QStringLiteral("日期应在 1 到 %1 之间。").arg(count);
    return {};
}

void ExamDateEntry::edit(Part part, const QString &text)
{
    (part == year ? m_year : part == month ? m_month : m_day) = text;
    saveDate(part != day);
    refresh();
}

void ExamDateEntry::saveDate(bool clampDay)
{
    const std::optional<int> y = number(m_year);
    const std::optional<int> m = number(m_month);
    const std::optional<int> d = number(m_day);
    // A year needs four digits here, so 202 on the way to 2026 is not stored as a date of its own.
    if (m_year.size() != 4 || !y || *y < 1 || *y > 9999 || !m || *m < 1 || *m > 12 || !d || *d < 1)
        return;
    const int count = days(*y, *m);
    // From 31 January 2025, a 2 in the month box gives 28 days and stores 28 February. In the day
    // box a 30 for that February is refused instead: the stored date stays and error() explains.
    const int used = clampDay && *d > count ? count : *d;
    if (used > count)
        return;
    const QDate chosen(*y, *m, used);
    // Midnight may not exist on every day in every zone: the day's start.
    const QDateTime start = chosen.startOfDay();
    if (!start.isValid())
        return;
    // Comes before the comparison below, so the text shows the clamped day even when the stored
    // date is that day already.
    if (used != *d)
        m_day = QString::number(used);
    // The same day keeps the stored time of day.
    if (m_date.isValid() && m_date.toLocalTime().date() == chosen)
        return;
    m_date = start;
    emit dateChanged(m_date);
}

void ExamDateEntry::finishEditing(bool clampDay)
{
    // Padding makes a short year acceptable to saveDate(), so 25 is stored as the year 25.
    if (const std::optional<int> y = number(m_year); y && *y >= 1 && *y <= 9999)
        m_year = DateNumberField::format(*y, 4);
    saveDate(clampDay);
    // Puts the stored date into all three texts: what was saved stays, and anything refused or
    // incomplete goes back.
    fillFromDate();
    refresh();
}

void ExamDateEntry::fillFromDate()
{
    const QDate date = m_date.toLocalTime().date();
    // Without a valid date the texts become 0001, 1 and 1; m_date itself stays as it is.
    m_year = DateNumberField::format(date.isValid() ? date.year() : 1, 4);
    m_month = QString::number(date.isValid() ? date.month() : 1);
    m_day = QString::number(date.isValid() ? date.day() : 1);
}

void ExamDateEntry::refresh()
{
    const QString texts[] = {m_year, m_month, m_day};
    for (int i = 0; i < 3; ++i) {
        DateNumberField *field = m_boxes[i]->field();
        // An equal text is left alone; otherwise the cursor is put back, because setText() moves
        // it to the end, and kept within the text if that became shorter.
        if (field->text() != texts[i]) {
            const int cursor = field->cursorPosition();
            field->setText(texts[i]);
            field->setCursorPosition(std::min(cursor, int(texts[i].size())));
        }
    }
    const int bound = m_date.toLocalTime().date().year();
    m_boxes[year]->setValues(years(now().date().year(), bound), 1, 9999);
    QList<int> months;
    for (int i = 1; i <= 12; ++i)
        months.append(i);
    m_boxes[month]->setValues(months, 1, 12);
    // Taken from the typed texts, not the stored date: 2024 and 2 give 29 entries, and stepping
    // stops at 29.
    const int count = days(number(m_year).value_or(0), number(m_month).value_or(0));
    QList<int> dayList;
    for (int i = 1; i <= count; ++i)
        dayList.append(i);
    m_boxes[day]->setValues(dayList, 1, count);
    const QString message = error();
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}
