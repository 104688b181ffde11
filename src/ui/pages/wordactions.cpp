/*
 * Turns the model's state into the titles and enabled states of two buttons, and sends their
 * clicks back to the model. Plain functions work out the title and whether a press is allowed from
 * the values they are given; refresh() reads those values from AppModel and applies the answers. A
 * click calls the model and leaves the button as it is: the new title comes when a model signal
 * runs refresh(). setCompact() changes just direction, spacing and style, so it can be called
 * without a refresh.
 */
#include "ui/pages/wordactions.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/styledbutton.h"

#include <QBoxLayout>

namespace {

constexpr int compactWidth = 118;
constexpr int compactSpacing = 5;
constexpr int wideSpacing = 7;

LookupButtonStyle actionStyle(bool primary, bool compact)
{
    // The width stays unset unless compact, where both stacked buttons get the same one and line
    // up whatever their titles.
    LookupButtonStyle style{primary, false, false, std::nullopt};
    if (compact)
        style.fixedWidth = compactWidth;
    return style;
}

void setTitle(StyledButton *button, const QString &title)
{
    // Both are set together so that a screen reader hears the current state, not the first title.
    button->setText(title);
    button->setAccessibleName(title);
}

} // namespace

QString cloudButtonTitle(bool saving, bool member)
{
    // Saving is tested first: a word that is already a member still reads "正在保存…" while its write
    // runs.
    if (saving)
        return QStringLiteral("正在保存…");
    return member ? QStringLiteral("✓ 已加入云词本") : QStringLiteral("＋ 加入云词本");
}

bool cloudButtonEnabled(const QString &word, bool writing, bool selectingNotepad, bool saving)
{
    return !word.isEmpty() && !writing && !selectingNotepad && !saving;
}

QString todayLabel(const QString &todayStatus)
{
    if (todayStatus == QStringLiteral("AlreadyLearned"))
        return QStringLiteral("已学过");
    if (todayStatus == QStringLiteral("AlreadyToday") || todayStatus == QStringLiteral("Planned")
        || todayStatus == QStringLiteral("Added"))
        return QStringLiteral("已计划新学");
    if (todayStatus == QStringLiteral("Loading"))
        return QStringLiteral("正在获取学习状态…");
    if (todayStatus == QStringLiteral("Missing"))
        return QStringLiteral("墨墨未收录");
    if (todayStatus == QStringLiteral("Failed"))
        return QStringLiteral("重新获取学习状态");
    if (todayStatus == QStringLiteral("SyncRequired"))
        return QStringLiteral("核对学习记录");
    if (todayStatus == QStringLiteral("PendingVerification"))
        return QStringLiteral("核对今日新学");
    // An empty or unknown status ends here too. todayStatusSettled() does not list it either, so
    // the button can be pressed.
    return QStringLiteral("＋ 今日新学");
}

bool todayStatusSettled(const QString &todayStatus)
{
    // "Failed", "SyncRequired" and "PendingVerification" are not listed: their titles offer a
    // retry or a check, and the press that starts it goes through the same addToday().
    static const QStringList settled{QStringLiteral("AlreadyLearned"), QStringLiteral("AlreadyToday"),
                                     QStringLiteral("Planned"),        QStringLiteral("Added"),
                                     QStringLiteral("Loading"),        QStringLiteral("Missing")};
    return settled.contains(todayStatus);
}

bool todayButtonEnabled(const QString &word, bool writing, const QString &todayStatus)
{
    return !word.isEmpty() && !writing && !todayStatusSettled(todayStatus);
}

WordActions::WordActions(AppModel &model, bool compact, QWidget *parent)
    : QWidget(parent), m_model(model), m_compact(compact)
{
    m_layout = new QBoxLayout(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(compact ? compactSpacing : wideSpacing);
    m_cloud = new StyledButton(actionStyle(true, compact), this);
    m_today = new StyledButton(actionStyle(false, compact), this);
    m_layout->addWidget(m_cloud, 0, Qt::AlignCenter);
    m_layout->addWidget(m_today, 0, Qt::AlignCenter);

    connect(m_cloud, &QAbstractButton::clicked, this, [this] { m_model.toggleMembership(); });
    connect(m_today, &QAbstractButton::clicked, this, [this] { m_model.addToday(); });

    // savingCurrentNotepadWord follows the pending writes, the selected book
    // and the word.
    for (auto signal : {&AppModel::wordChanged, &AppModel::membershipChanged, &AppModel::writingChanged,
                        &AppModel::selectingNotepadChanged, &AppModel::pendingNotepadWordsChanged,
                        &AppModel::selectedPadChanged, &AppModel::todayStatusChanged,
                        &AppModel::todayStatusErrorChanged})
        connect(&model, signal, this, &WordActions::refresh);
    // The selected notepad is announced by Preferences rather than the model, so it needs its own
    // connection.
    connect(&model.preferences(), &Preferences::selectedNotepadChanged, this, &WordActions::refresh);
    // No signal has come yet, so the first titles are set here.
    refresh();
}

void WordActions::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(compact ? compactSpacing : wideSpacing);
    // A whole new style is built each time, so leaving the compact layout also drops the fixed
    // width.
    m_cloud->setButtonStyle(actionStyle(true, compact));
    m_today->setButtonStyle(actionStyle(false, compact));
}

void WordActions::refresh()
{
    const QString word = m_model.word();
    // Read once, so that the title and the enabled state below agree.
    const bool saving = m_model.savingCurrentNotepadWord();
    setTitle(m_cloud, cloudButtonTitle(saving, m_model.membership()));
    m_cloud->setEnabled(cloudButtonEnabled(word, m_model.writing(), m_model.selectingNotepad(), saving));

    const QString status = m_model.todayStatus();
    setTitle(m_today, todayLabel(status));
    m_today->setEnabled(todayButtonEnabled(word, m_model.writing(), status));
    const QString error = m_model.todayStatusError();
    // An empty error clears the tooltip left by an earlier failure.
    m_today->setToolTip(error.isEmpty() ? QString() : plainToolTip(error));
}
