/*
 * Holds a row that changes its arrangement with its width, and the settings page that uses it
 * twice. In the row, places() alone decides the geometry: heightForWidth() measures its rectangles
 * and place() applies them, so the height asked of the parent matches what is laid out. The page
 * fills its controls from the preferences when it is built and connects each one to a setter, so
 * edits go straight to the preferences. Signals from the preferences come back to enable the exam
 * fields and to end recall mode.
 */
#include "settings/generalsettings.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "settings/examdateentry.h"
#include "settings/settingscard.h"
#include "settings/settingswidgets.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QBoxLayout>
#include <QRect>
#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QResizeEvent>

using namespace SettingsWidgets;

namespace {

constexpr int fieldHeight = 34;

// A column of a caption over its control.
QWidget *captioned(const QString &caption, QWidget *control, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(sectionLabel(caption, column));
    // The control may arrive without a parent, as the exam name and date do; this gives it an
    // owner.
    control->setParent(column);
    // Aligned left, the control keeps its own width instead of being stretched to the column's.
    layout->addWidget(control, 0, Qt::AlignLeft);
    return column;
}

// Makes a new effect on each call because the widget owns the one it is given and deletes it when
// another, or null, is set.
QGraphicsOpacityEffect *fade(QWidget *widget)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.55);
    return effect;
}

} // namespace

// ---- ReflowRow ----

// The row places its widgets itself: a layout of its own would answer for
// its height, and a box layout cannot switch between the two arrangements
// by the width it is given.
ReflowRow::ReflowRow(int sideSpacing, int stackSpacing, Qt::Alignment stackAlignment, QWidget *parent)
    : QWidget(parent)
    , m_sideSpacing(sideSpacing)
    , m_stackSpacing(stackSpacing)
    , m_stackAlignment(stackAlignment)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for heightForWidth(), and the row would not
    // get the extra height it needs when stacked.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Order of calls is order of display. The widget gets its place only at the next resize or layout
// request, which updateGeometry() helps bring about by telling the parent layout that the hints
// changed.
void ReflowRow::addWidget(QWidget *widget)
{
    if (widget->parentWidget() != this)
        widget->setParent(this);
    m_widgets.append(widget);
    updateGeometry();
}

namespace {

// minimumSizeHint() knows nothing of a minimum set by hand, such as the cards' 195, so the larger
// of the two counts.
int narrowest(const QWidget *widget)
{
    return std::max(widget->minimumSizeHint().width(), widget->minimumWidth());
}

int heightAt(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// True for the Expanding and MinimumExpanding policies; Preferred and Fixed lack the flag.
bool stretches(const QWidget *widget)
{
    return widget->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
}

} // namespace

// Two widgets that need 164 and 200 with a gap of 16 give 380. The lower bound of 0 keeps an empty
// row from counting a negative gap.
int ReflowRow::sideBySideWidth() const
{
    int width = 0;
    for (const QWidget *widget : m_widgets)
        width += std::max(narrowest(widget), widget->sizeHint().width());
    return width + m_sideSpacing * std::max<int>(0, int(m_widgets.size()) - 1);
}

// Returns one rectangle for each widget, in the order of m_widgets; place() relies on that to
// match them by index.
QList<QRect> ReflowRow::places(int width) const
{
    QList<QRect> places;
    if (width >= sideBySideWidth()) {
        // Those that do not stretch at their widths; those that do share
        // the rest evenly, none below its own width.
        QList<int> widths;
        // What remains for the stretching widgets. At width 500 with a gap of 12, a fixed widget
        // of 200 leaves 500 - 12 - 200 = 288, which a single stretching neighbour gets whole.
        int left = width - m_sideSpacing * std::max<int>(0, int(m_widgets.size()) - 1);
        int stretching = 0;
        for (const QWidget *widget : m_widgets) {
            widths.append(std::max(narrowest(widget), widget->sizeHint().width()));
            if (stretches(widget))
                ++stretching;
            else
                left -= widths.back();
        }
        for (qsizetype i = 0; i < m_widgets.size(); ++i) {
            if (stretches(m_widgets.at(i)))
                widths[i] = std::max(widths.at(i), left / std::max(1, stretching));
        }
        int x = 0;
        for (qsizetype i = 0; i < m_widgets.size(); ++i) {
            places.append(QRect(x, 0, widths.at(i), heightAt(m_widgets.at(i), widths.at(i))));
            x += widths.at(i) + m_sideSpacing;
        }
        return places;
    }
    // Too narrow for one line, so the widgets are stacked from the top.
    int y = 0;
    for (const QWidget *widget : m_widgets) {
        // A widget that does not stretch keeps its width but is cut to the row's. Centred in a row
        // of 300, one of 195 starts at (300 - 195) / 2 = 52.
        const int w = stretches(widget) ? width : std::min(width, std::max(narrowest(widget), widget->sizeHint().width()));
        const int x = m_stackAlignment & Qt::AlignHCenter ? (width - w) / 2 : 0;
        const int h = heightAt(widget, w);
        places.append(QRect(x, y, w, h));
        y += h + m_stackSpacing;
    }
    return places;
}

// The same comparison as in places(); the two must change together, or this would report an
// arrangement that is not on screen.
bool ReflowRow::isSideBySide() const
{
    return width() >= sideBySideWidth();
}

int ReflowRow::heightForWidth(int width) const
{
    int height = 0;
    // QRect::bottom() is the last row inside the rectangle, hence the 1. Stacked heights of 60 and
    // 80 with a gap of 12 put the second at 72 with its bottom at 151, so the height is 152. Side
    // by side, the tallest widget decides.
    for (const QRect &place : places(width))
        height = std::max(height, place.bottom() + 1);
    return height;
}

// The height belongs to this narrow width, so for two widgets it is the stacked height, not that
// of the single line.
QSize ReflowRow::minimumSizeHint() const
{
    int width = 0;
    for (const QWidget *widget : m_widgets)
        width = std::max(width, narrowest(widget));
    return {width, heightForWidth(width)};
}

// Prefers the single line: the width is just enough for places() to choose it.
QSize ReflowRow::sizeHint() const
{
    const int width = sideBySideWidth();
    return {width, heightForWidth(width)};
}

void ReflowRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width());
}

bool ReflowRow::event(QEvent *event)
{
    // The row has no layout, so a child's updateGeometry() arrives here as this event. The widgets
    // are placed at once because no resize event follows if the row's own size stays the same.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place(width());
    }
    return QWidget::event(event);
}

void ReflowRow::place(int width)
{
    const QList<QRect> rects = places(width);
    for (qsizetype i = 0; i < m_widgets.size(); ++i)
        m_widgets.at(i)->setGeometry(rects.at(i));
}

// ---- GeneralSettings ----

GeneralSettings::GeneralSettings(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    // The lambdas below keep this reference, so the preferences must outlive the page's controls.
    Preferences &preferences = model.preferences();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(15);

    // The exam countdown.
    auto *countdownCard = new SettingsCard(QStringLiteral("考试倒计时"), this);
    m_countdown = toggle(QStringLiteral("在标题栏显示考试倒计时"), preferences.showCountdown(),
                         [&preferences](bool on) { preferences.setShowCountdown(on); }, countdownCard);
    countdownCard->addContent(m_countdown);
    m_name = new QLineEdit(preferences.examName());
    m_name->setPlaceholderText(QStringLiteral("考试"));
    m_name->setAccessibleName(QStringLiteral("考试名称"));
    inputFrame(m_name, fieldHeight);
    m_name->setFixedWidth(nameWidth);
    // textEdited fires only for the user's typing, so setting the text from code would not write
    // the preference.
    connect(m_name, &QLineEdit::textEdited, &preferences, &Preferences::setExamName);
    m_date = new ExamDateEntry(preferences.examDate());
    connect(m_date, &ExamDateEntry::dateChanged, &preferences, &Preferences::setExamDate);
    m_examColumns = new ReflowRow(16, 12, Qt::AlignLeft, countdownCard);
    QWidget *nameColumn = captioned(QStringLiteral("考试名称"), m_name, m_examColumns);
    nameColumn->setFixedWidth(nameWidth);
    m_examColumns->addWidget(nameColumn);
    m_examColumns->addWidget(captioned(QStringLiteral("考试日期"), m_date, m_examColumns));
    countdownCard->addContent(m_examColumns);
    // Disabled, the name fades like the date's boxes.
    const auto enableExam = [this, &preferences] {
        const bool on = preferences.showCountdown();
        m_examColumns->setEnabled(on);
        // Passing null removes the effect and deletes it, which restores full opacity.
        m_name->setGraphicsEffect(on ? nullptr : fade(m_name));
    };
    // Run once for the stored state; the signal covers only later changes.
    enableExam();
    connect(&preferences, &Preferences::showCountdownChanged, this, enableExam);
    page->addWidget(countdownCard);

    // Closing and launching.
    m_cards = new ReflowRow(12, 12, Qt::AlignHCenter, this);
    auto *closeCard = new SettingsCard(QStringLiteral("关闭窗口"), m_cards);
    closeCard->setMinimumWidth(cardMinimumWidth);
    // The group makes the choices exclusive whatever parent each button ends up with.
    auto *group = new QButtonGroup(closeCard);
    const std::pair<QString, bool> choices[] = {{QStringLiteral("收起到系统托盘"), true},
                                                {QStringLiteral("退出软件"), false}};
    for (const auto &[text, toTray] : choices) {
        auto *choice = new QRadioButton(text, closeCard);
        choice->setAccessibleName(text);
        // Checked before the connection is made, so showing the stored choice does not write it
        // back.
        choice->setChecked(preferences.closeToTray() == toTray);
        group->addButton(choice);
        // Changing the choice toggles both buttons, one off and one on; only the one turned on
        // writes. The capture is spelled `toTray = toTray` because C++17 does not let a lambda
        // capture a structured binding directly.
        connect(choice, &QRadioButton::toggled, &preferences, [&preferences, toTray = toTray](bool on) {
            if (on)
                preferences.setCloseToTray(toTray);
        });
        closeCard->addContent(choice);
    }
    closeCard->addContent(toggle(QStringLiteral("记住关闭方式，下次不再询问"), preferences.rememberClose(),
                                 [&preferences](bool on) { preferences.setRememberClose(on); }, closeCard));
    m_cards->addWidget(closeCard);

    auto *launchCard = new SettingsCard(QStringLiteral("启动与快捷查词"), m_cards);
    launchCard->setMinimumWidth(cardMinimumWidth);
    launchCard->addContent(toggle(QStringLiteral("登录电脑时自动启动"), preferences.startAtLogin(),
                                  [&preferences](bool on) { preferences.setStartAtLogin(on); }, launchCard));
    launchCard->addContent(toggle(QStringLiteral("连按两次 Ctrl+C 查词或翻译"), preferences.doubleCopy(),
                                  [&preferences](bool on) { preferences.setDoubleCopy(on); }, launchCard));
    launchCard->addContent(note(QStringLiteral("选中文字后，在 750 毫秒内连按两次 Ctrl+C。"), 11, launchCard));
    launchCard->addContent(toggle(QStringLiteral("再次查词时开启「先回想」模式"), preferences.recallModeEnabled(),
                                  [&preferences](bool on) { preferences.setRecallModeEnabled(on); }, launchCard));
    launchCard->addContent(
        note(QStringLiteral("开启后，再次查询已查过的单词会先遮住释义 2 秒，按空格或回车随时揭晓。"), 11, launchCard));
    m_cards->addWidget(launchCard);
    page->addWidget(m_cards);

    // Switching recall mode off ends it on the word shown now.
    connect(&preferences, &Preferences::recallModeEnabledChanged, this, [this](bool on) {
        if (!on && m_model.recallMode())
            m_model.stopRecallMode();
    });

    auto *tour = new StyledButton(QStringLiteral("查看新手引导"), QuivButtonStyle{false, false}, this);
    tour->setAccessibleName(QStringLiteral("查看新手引导"));
    connect(tour, &QAbstractButton::clicked, this, [this] { m_model.startTour(); });
    page->addWidget(tour, 0, Qt::AlignLeft);
}
