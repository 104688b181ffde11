#include "settings/generalsettings.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "settings/examdateentry.h"
#include "settings/settingscard.h"
#include "settings/settingswidgets.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QBoxLayout>
#include <QButtonGroup>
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
    control->setParent(column);
    layout->addWidget(control, 0, Qt::AlignLeft);
    return column;
}

} // namespace

// ---- ReflowRow ----

ReflowRow::ReflowRow(int sideSpacing, int stackSpacing, Qt::Alignment stackAlignment, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    , m_sideSpacing(sideSpacing)
    , m_stackSpacing(stackSpacing)
    , m_stackAlignment(stackAlignment)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(sideSpacing);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

void ReflowRow::addWidget(QWidget *widget)
{
    widget->setParent(this);
    m_widgets.append(widget);
    m_layout->addWidget(widget, 0, Qt::AlignTop);
}

int ReflowRow::sideBySideWidth() const
{
    int width = 0;
    for (QWidget *widget : m_widgets)
        width += std::max(widget->minimumSizeHint().width(), widget->minimumWidth());
    return width + m_sideSpacing * std::max<int>(0, int(m_widgets.size()) - 1);
}

QSize ReflowRow::minimumSizeHint() const
{
    int width = 0;
    for (QWidget *widget : m_widgets)
        width = std::max({width, widget->minimumSizeHint().width(), widget->minimumWidth()});
    return {width, heightForWidth(width)};
}

QSize ReflowRow::sizeHint() const
{
    const int width = sideBySideWidth();
    return {width, heightForWidth(width)};
}

bool ReflowRow::isSideBySide() const
{
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

int ReflowRow::heightForWidth(int width) const
{
    if (width >= sideBySideWidth()) {
        int height = 0;
        for (QWidget *widget : m_widgets)
            height = std::max(height, widget->hasHeightForWidth() ? widget->heightForWidth(width / int(m_widgets.size()))
                                                                  : widget->sizeHint().height());
        return height;
    }
    int height = m_stackSpacing * std::max<int>(0, int(m_widgets.size()) - 1);
    for (QWidget *widget : m_widgets)
        height += widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return height;
}

void ReflowRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void ReflowRow::arrange(int width)
{
    const bool side = width >= sideBySideWidth();
    if (side == isSideBySide() && m_layout->count() == m_widgets.size())
        return;
    m_layout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(side ? m_sideSpacing : m_stackSpacing);
    for (QWidget *widget : m_widgets)
        m_layout->setAlignment(widget, side ? Qt::AlignTop : m_stackAlignment);
    updateGeometry();
}

// ---- GeneralSettings ----

GeneralSettings::GeneralSettings(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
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
    connect(m_name, &QLineEdit::textEdited, &preferences, &Preferences::setExamName);
    m_date = new ExamDateEntry(preferences.examDate());
    connect(m_date, &ExamDateEntry::dateChanged, &preferences, &Preferences::setExamDate);
    m_examColumns = new ReflowRow(16, 12, Qt::AlignLeft, countdownCard);
    QWidget *nameColumn = captioned(QStringLiteral("考试名称"), m_name, m_examColumns);
    nameColumn->setFixedWidth(nameWidth);
    m_examColumns->addWidget(nameColumn);
    m_examColumns->addWidget(captioned(QStringLiteral("考试日期"), m_date, m_examColumns));
    countdownCard->addContent(m_examColumns);
    const auto enableExam = [this, &preferences] { m_examColumns->setEnabled(preferences.showCountdown()); };
    enableExam();
    connect(&preferences, &Preferences::showCountdownChanged, this, enableExam);
    page->addWidget(countdownCard);

    // Closing and launching.
    m_cards = new ReflowRow(12, 12, Qt::AlignHCenter, this);
    auto *closeCard = new SettingsCard(QStringLiteral("关闭窗口"), m_cards);
    closeCard->setMinimumWidth(cardMinimumWidth);
    auto *group = new QButtonGroup(closeCard);
    const std::pair<QString, bool> choices[] = {{QStringLiteral("收起到系统托盘"), true},
                                                {QStringLiteral("退出软件"), false}};
    for (const auto &[text, toTray] : choices) {
        auto *choice = new QRadioButton(text, closeCard);
        choice->setAccessibleName(text);
        choice->setChecked(preferences.closeToTray() == toTray);
        group->addButton(choice);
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
