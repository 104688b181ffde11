/*
 * Builds the cloud word book block and keeps it in step with the model. Clicks and picks go out as
 * calls on AppModel; its signals, and the preference's, come back into refresh(), which reads the
 * selection, login state and hint afresh. applyMetrics() sets the sizes for short or taller
 * windows. Both end in refreshHint(), which chooses between the full and the cut text, so a change
 * of either content or size leaves the hint right.
 */
#include "shell/cloudcard.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "shell/mainbuttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal cornerRadius = 12;
constexpr qreal borderWidth = 0.6;
constexpr qreal refreshSymbolSize = 16;
// The caption style, as the status line has it.
constexpr qreal captionSize = 11;

// Tests the type before reading the text, so a missing or numeric member gives an empty string:
// {"id": 7} yields "" and not "7".
QString memberText(const J &object, const char *key)
{
    const J &value = object[QString::fromLatin1(key)];
    return value.isString() ? value.text() : QString();
}

} // namespace

DropdownOptionList CloudCard::options(const J::Array &notepads)
{
    DropdownOptionList list;
    list.reserve(notepads.size());
    for (const J &pad : notepads) {
        // Reading a member of anything but an object gives null, so a stray
        // element becomes an empty choice.
        list.append({QVariant(memberText(pad, "id")), memberText(pad, "title")});
    }
    return list;
}

CloudCard::CloudCard(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    Preferences &preferences = model.preferences();
    m_layout = new QVBoxLayout(this);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("我的云词本"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(pixelFont(font(), 12, QFont::DemiBold));
    tintText(title, &Palette::ink);
    heading->addWidget(title);
    heading->addStretch(1);
    auto *refreshButton = new PlainButton(this);
    refreshButton->setSymbolName(QStringLiteral("arrow.clockwise"), refreshSymbolSize);
    refreshButton->setFrame(QSize(22, 20));
    refreshButton->setAccessibleName(QStringLiteral("刷新云词本"));
    connect(refreshButton, &QAbstractButton::clicked, this, [this] { m_model.refreshNotepads(); });
    m_refresh = refreshButton;
    heading->addWidget(refreshButton);
    m_layout->addLayout(heading);

    m_picker = new QuivPicker(QStringLiteral("选择云词本"), options(model.notepads()),
                              QVariant(preferences.selectedNotepad()), std::nullopt, 34, this);
    m_picker->setAccessibleName(QStringLiteral("选择云词本"));
    // The card stores nothing: a choice goes to the model, and the picker
    // shows the preference the model keeps.
    connect(m_picker->dropdown(), &DropdownOptions::picked, this, [this](const QVariant &value) {
        m_model.selectNotepad(value.toString());
        // Read back rather than kept from `value`: if the model leaves the preference as it was,
        // no change signal need come, and the picker would go on showing the refused choice.
        m_picker->setSelection(QVariant(m_model.preferences().selectedNotepad()));
    });
    m_layout->addWidget(m_picker);

    m_hint = new QLabel(this);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setFont(pixelFont(font(), captionSize, QFont::Normal));
    // With the width ignored, a long unwrapped hint cannot widen the card; the label takes the
    // width the layout gives it, and refreshHint() cuts to that.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tintText(m_hint, &Palette::muted);
    m_layout->addWidget(m_hint);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_open = new StyledButton(QStringLiteral("查看 / 编辑"), QuivButtonStyle{false, true}, this);
    m_open->setAccessibleName(QStringLiteral("查看 / 编辑"));
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_model.setSheet(AppSheet::notepad); });
    buttons->addWidget(m_open);
    m_create = new StyledButton(QStringLiteral("新建"), QuivButtonStyle{false, true}, this);
    m_create->setAccessibleName(QStringLiteral("新建"));
    connect(m_create, &QAbstractButton::clicked, this, [this] { m_model.createNotebook(); });
    buttons->addWidget(m_create);
    m_layout->addLayout(buttons);

    // The options change only with the list, so an open list is not
    // disturbed by a change of the account's state.
    connect(&model, &AppModel::notepadsChanged, this, [this] {
        // The new list goes in before refresh() sets the selection, so the selection is applied to
        // the current choices and not the old ones.
        m_picker->setOptions(options(m_model.notepads()));
        refresh();
    });
    connect(&model, &AppModel::selectedPadChanged, this, &CloudCard::refresh);
    connect(&model, &AppModel::loggedInChanged, this, &CloudCard::refresh);
    // The hint follows the account.
    connect(&model, &AppModel::accountStatusChanged, this, &CloudCard::refresh);
    connect(&model, &AppModel::accountsChanged, this, &CloudCard::refresh);
    connect(&model, &AppModel::activeAccountIDChanged, this, &CloudCard::refresh);
    connect(&preferences, &Preferences::selectedNotepadChanged, this, &CloudCard::refresh);

    Palette::watch(this);
    // Called directly because setShort(false) returns early while m_short is still false. It needs
    // the layout, picker and hint made above; the hint text is still empty here, and refresh()
    // fills it.
    applyMetrics();
    refresh();
}

void CloudCard::setShort(bool isShort)
{
    if (m_short == isShort)
        return;
    m_short = isShort;
    applyMetrics();
}

void CloudCard::applyMetrics()
{
    const int inset = m_short ? 8 : 12;
    m_layout->setContentsMargins(inset, inset, inset, inset);
    m_layout->setSpacing(m_short ? 5 : 10);
    m_picker->setFieldHeight(m_short ? 30 : 34);
    // Wrapping is off in short windows, where the hint must stay on one line. The text is then set
    // again, since the other mode needs the full or the cut version.
    m_hint->setWordWrap(!m_short);
    refreshHint();
}

void CloudCard::refresh()
{
    m_picker->setSelection(QVariant(m_model.preferences().selectedNotepad()));
    m_picker->setEnabled(m_model.loggedIn());
    m_open->setEnabled(!m_model.selectedPad().isNull());
    // No value hides the label, while an empty string would leave it shown. m_hintText holds the
    // uncut text, so a later widening can bring back what was cut.
    const std::optional<QString> hint = m_model.notepadConnectionHint();
    m_hintText = hint.value_or(QString());
    m_hint->setVisible(hint.has_value());
    refreshHint();
}

// Short windows give the hint one line, cut at the end.
void CloudCard::refreshHint()
{
    if (!m_short) {
        m_hint->setText(m_hintText);
        return;
    }
    // A hint 200 pixels wide in a label of 150 is cut to fit 150 with an ellipsis; once the label
    // is 220 wide, the whole text shows.
    const int room = std::max(0, m_hint->width());
    m_hint->setText(m_hint->fontMetrics().elidedText(m_hintText, Qt::ElideRight, room));
}

void CloudCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the cut text depends on a width measured here; wrapped text flows anew by itself.
    if (m_short)
        refreshHint();
}

void CloudCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRoundedPanel(painter, QRectF(rect()), cornerRadius, Palette::wash(), Palette::border(), borderWidth);
}
