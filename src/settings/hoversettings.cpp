/*
 * Builds the page for looking up words under the mouse: a card of switches, a card for trigger and
 * appearance, and two notes. Controls start from the preferences and write each change back
 * through a setter. The modifier keys share one integer, a bit for each key, which withModifier()
 * updates one bit at a time. The delay and font size are read back from the preferences after a
 * change, so those controls show the value that was kept rather than the one entered.
 */
#include "settings/hoversettings.h"

#include "base/preferences.h"
#include "settings/settingscard.h"
#include "settings/settingswidgets.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

using namespace SettingsWidgets;

namespace {

constexpr int fieldHeight = 34;

// Gives back two things: the holder to put in a card, and through `layout` the grid to fill. The
// holder owns the grid.
QWidget *grid(int columnGap, int rowGap, QWidget *parent, QGridLayout **layout)
{
    auto *holder = new QWidget(parent);
    *layout = new QGridLayout(holder);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setHorizontalSpacing(columnGap);
    (*layout)->setVerticalSpacing(rowGap);
    (*layout)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return holder;
}

QLabel *mutedLabel(const QString &text, qreal size, QWidget *parent)
{
    QLabel *line = label(text, size, parent);
    tintText(line, [] { return Palette::muted(); });
    return line;
}

} // namespace

// Each flag is a single bit, so a set of keys is their sum: Ctrl with Shift is 1 | 4 = 5. The list
// is built on the first call and lives until the program ends, so the reference stays valid.
const QList<HoverSettings::Modifier> &HoverSettings::modifiers()
{
    static const QList<Modifier> list{{QStringLiteral("Ctrl"), 1}, {QStringLiteral("Alt"), 2}, {QStringLiteral("Shift"), 4}};
    return list;
}

// Changes only the bit of `flag`: 5 with flag 4 off gives 1, and 1 with flag 4 on gives 5. Setting
// a bit that is already set changes nothing.
int HoverSettings::withModifier(int modifiers, int flag, bool on)
{
    return on ? (modifiers | flag) : (modifiers & ~flag);
}

HoverSettings::HoverSettings(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);

    auto *switches = new SettingsCard(QStringLiteral("取词开关"), this);
    QGridLayout *switchGrid = nullptr;
    // grid() sets switchGrid here, which has to happen before the first call of `place` uses it.
    switches->addContent(grid(25, 10, switches, &switchGrid));
    const auto place = [&](int row, int column, const QString &text, bool on, std::function<void(bool)> changed) {
        // A layout's parentWidget() is the widget it is installed on, so the switch becomes a
        // child of the holder.
        switchGrid->addWidget(toggle(text, on, std::move(changed), switchGrid->parentWidget()), row, column);
    };
    place(0, 0, QStringLiteral("开启鼠标自动取词"), preferences.hoverEnabled(),
          [&preferences](bool on) { preferences.setHoverEnabled(on); });
    place(0, 1, QStringLiteral("取词浮窗半透明"), preferences.hoverTranslucent(),
          [&preferences](bool on) { preferences.setHoverTranslucent(on); });
    place(1, 0, QStringLiteral("未找到释义时显示相近单词"), preferences.hoverNearest(),
          [&preferences](bool on) { preferences.setHoverNearest(on); });
    place(1, 1, QStringLiteral("找到单词后自动加入云词本"), preferences.hoverAutoAdd(),
          [&preferences](bool on) { preferences.setHoverAutoAdd(on); });
    page->addWidget(switches);

    auto *trigger = new SettingsCard(QStringLiteral("触发与外观"), this);
    QGridLayout *triggerGrid = nullptr;
    QWidget *holder = grid(20, 14, trigger, &triggerGrid);
    trigger->addContent(holder);

    triggerGrid->addWidget(mutedLabel(QStringLiteral("取词方式"), 13, holder), 0, 0, Qt::AlignVCenter);
    auto *keys = new QWidget(holder);
    keys->setFixedHeight(36);
    auto *keyRow = new QHBoxLayout(keys);
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->setSpacing(12);
    keyRow->addWidget(mutedLabel(QStringLiteral("鼠标悬停 ＋"), 13, keys));
    for (const Modifier &modifier : modifiers()) {
        // The bit test gives 0 or the flag itself, which converts to unchecked or checked.
        QCheckBox *key = toggle(modifier.label, preferences.hoverModifiers() & modifier.flag,
                                [&preferences, flag = modifier.flag](bool on) {
                                    // Reads the stored keys at the time of the click, not when the
                                    // page was built; otherwise one switch would undo what another
                                    // had changed since.
                                    preferences.setHoverModifiers(withModifier(preferences.hoverModifiers(), flag, on));
                                },
                                keys);
        // Lets modifierSwitch() find the box by its flag instead of its label or position.
        key->setProperty("flag", modifier.flag);
        m_modifiers.append(key);
        keyRow->addWidget(key);
    }
    keyRow->addStretch(1);
    triggerGrid->addWidget(keys, 0, 1);

    triggerGrid->addWidget(mutedLabel(QStringLiteral("取词延迟"), 13, holder), 1, 0, Qt::AlignVCenter);
    // Made without a parent; addLayout() below hands it to the grid.
    auto *delayRow = new QHBoxLayout;
    delayRow->setSpacing(8);
    m_delay = new QLineEdit(holder);
    m_delay->setPlaceholderText(QStringLiteral("750"));
    m_delay->setAccessibleName(QStringLiteral("取词延迟"));
    inputFrame(m_delay, fieldHeight);
    m_delay->setFixedWidth(100);
    // The value as entered: the preferences clamp it when they are saved.
    connect(m_delay, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        // Empty or non-numeric text leaves `ok` false, so the stored delay stays as it was while
        // the user clears the field to type anew.
        const int value = QLocale().toInt(text.trimmed(), &ok);
        if (ok)
            m_preferences.setHoverDelay(value);
    });
    // When editing ends, the field shows the stored delay again, also after text that was not a
    // number. setText() does not emit textEdited, so this writes nothing back.
    connect(m_delay, &QLineEdit::editingFinished, this, &HoverSettings::showDelay);
    delayRow->addWidget(m_delay);
    delayRow->addWidget(mutedLabel(QStringLiteral("毫秒（100–3000）"), 13, holder));
    delayRow->addStretch(1);
    triggerGrid->addLayout(delayRow, 1, 1);

    triggerGrid->addWidget(mutedLabel(QStringLiteral("浮窗字体大小"), 13, holder), 2, 0, Qt::AlignVCenter);
    const DropdownOptionList sizes{{QStringLiteral("small"), QStringLiteral("较小")},
                                   {QStringLiteral("standard"), QStringLiteral("标准")},
                                   {QStringLiteral("large"), QStringLiteral("较大")}};
    m_font = new QuivPicker(QStringLiteral("浮窗字体大小"), sizes, QVariant(preferences.hoverFontSize()), std::nullopt,
                            fieldHeight, holder);
    m_font->setAccessibleName(QStringLiteral("浮窗字体大小"));
    m_font->setFixedWidth(160);
    connect(m_font->dropdown(), &DropdownOptions::picked, this, [this](const QVariant &value) {
        m_preferences.setHoverFontSize(value.toString());
        // Selects the value read back from the preferences, so the picker follows what they hold
        // even if that differs from the pick.
        m_font->setSelection(QVariant(m_preferences.hoverFontSize()));
    });
    triggerGrid->addWidget(m_font, 2, 1, Qt::AlignLeft);
    page->addWidget(trigger);

    page->addWidget(note(QStringLiteral("将鼠标停在英文单词上即可取词，移开后浮窗自动收起。开启组合键后，取词时需同时按住。图片在本机识别。"),
                         12, this));
    page->addWidget(note(QStringLiteral("自动收藏前，请先登录并选择云词本。仅收藏准确匹配的单词。"), 12, this));
    // The first fill of the delay field; it needs m_delay to exist.
    showDelay();
}

// Matches a single flag exactly; a combination such as 3, or an unknown flag, gives null, so
// callers must check.
QCheckBox *HoverSettings::modifierSwitch(int flag) const
{
    for (QCheckBox *key : m_modifiers) {
        if (key->property("flag").toInt() == flag)
            return key;
    }
    return nullptr;
}

void HoverSettings::showDelay()
{
    // Uses the same default locale as the parser above, so text with group separators, such as
    // "1,000" in English, can be read back as 1000.
    m_delay->setText(QLocale().toString(m_preferences.hoverDelay()));
}
