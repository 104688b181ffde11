/*
 * Joins a clickable field to a dropdown that holds the options and the open state, while the field
 * keeps the selection, title, placeholder and height. Clicks toggle the dropdown, and its signals
 * come back to turn the chevron and to store a picked value. Changes to the field's data end in
 * refresh(), which brings the dropdown, chevron, button text and accessibility texts back in step.
 * Painting works out the label and the usable state again from the same data.
 */
#include "ui/kit/quivpicker.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>

namespace {

constexpr int horizontalPadding = 11;
constexpr int chevronGap = 8;
constexpr int chevronSize = 14;

} // namespace

QuivPicker::QuivPicker(QString title, DropdownOptionList options, QVariant selection,
                       std::optional<QString> placeholder, int height, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_selection(std::move(selection))
    , m_placeholder(std::move(placeholder))
    , m_height(height)
    , m_dropdown(new DropdownOptions(this))
    , m_chevron(new DropdownChevron(this))
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_dropdown->setOptions(std::move(options));
    m_dropdown->setMinimumWidth(listMinimumWidth);
    noFocusRing(this);

    connect(this, &QAbstractButton::clicked, this, [this] {
        // Opening needs a usable field, but an open list can be closed by a click in any case.
        if (isUsable() || expanded())
            setExpanded(!expanded());
    });
    // The chevron follows the dropdown's own signal, not the click, so it also turns when
    // setExpanded() is called from code.
    connect(m_dropdown, &DropdownOptions::expandedChanged, this, [this](bool open) {
        m_chevron->setExpanded(open);
        update();
    });
    // A pick takes the same path as a selection set by code, so picking the current value again
    // emits nothing.
    connect(m_dropdown, &DropdownOptions::picked, this, [this](const QVariant &value) { setSelection(value); });
    Palette::watch(this);
    // Comes last because it uses both the dropdown and the chevron.
    refresh();
}

QString QuivPicker::selectedLabel(const QString &title, const QVariant &selection,
                                  const DropdownOptionList &options, const std::optional<QString> &placeholder)
{
    for (const auto &option : options) {
        if (option.value == selection)
            return option.label;
    }
    // A placeholder that is set but empty still wins over the title.
    return placeholder ? *placeholder : title;
}

QString QuivPicker::selectedLabel() const
{
    return selectedLabel(m_title, m_selection, options(), m_placeholder);
}

bool QuivPicker::matchesOption() const
{
    return std::any_of(options().begin(), options().end(),
                       [this](const DropdownOption &option) { return option.value == m_selection; });
}

void QuivPicker::setTitle(const QString &title)
{
    m_title = title;
    refresh();
}

void QuivPicker::setSelection(const QVariant &selection)
{
    // QVariant compares numbers by value across types, so int 1 equals double 1.0. The type check
    // lets such a change through, and listeners get the value in its new type.
    if (selection == m_selection && selection.metaType() == m_selection.metaType())
        return;
    m_selection = selection;
    refresh();
    // Emitted after the refresh, so a slot that reads the picker sees the new selection and label.
    emit selectionChanged(m_selection);
}

void QuivPicker::setOptions(DropdownOptionList options)
{
    // An empty list is closed first. The selection is left alone even when no new option matches
    // it: the label then falls back and selectionChanged is not emitted.
    if (options.isEmpty())
        setExpanded(false);
    m_dropdown->setOptions(std::move(options));
    refresh();
}

void QuivPicker::setPlaceholder(std::optional<QString> placeholder)
{
    m_placeholder = std::move(placeholder);
    refresh();
}

void QuivPicker::setFieldHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
    refresh();
}

bool QuivPicker::expanded() const
{
    return m_dropdown->expanded();
}

void QuivPicker::setExpanded(bool expanded)
{
    m_dropdown->setExpanded(expanded);
}

bool QuivPicker::isUsable() const
{
    return isEnabled() && !options().isEmpty();
}

void QuivPicker::refresh()
{
    m_dropdown->setSelection(m_selection);
    const QString label = selectedLabel();
    setText(label);
    setToolTip(plainToolTip(label));
    setAccessibleName(m_title);
    setAccessibleDescription(label);
    // The chevron is a widget of its own, so the opacity set in paintEvent() does not reach it and
    // the same dimming is repeated here.
    m_chevron->setOpacity(isUsable() ? 1.0 : 0.55);
    updateGeometry();
    update();
}

QFont QuivPicker::labelFont() const
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setWeight(faceWeight(font, QFont::Medium));
    return font;
}

QSize QuivPicker::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const int text = metrics.horizontalAdvance(selectedLabel());
    // A label 60 pixels wide gives 11 + 60 + 8 + 14 + 11 = 104. The minimum leaves the text out
    // and comes to 44, as painting can elide the label.
    return {horizontalPadding + text + chevronGap + chevronSize + horizontalPadding, m_height};
}

QSize QuivPicker::minimumSizeHint() const
{
    return {horizontalPadding + chevronGap + chevronSize + horizontalPadding, m_height};
}

void QuivPicker::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // In a field of 200 by 30 the chevron lands at x = 200 - 11 - 14 = 175 and y = (30 - 14) / 2 =
    // 8.
    m_chevron->move(width() - horizontalPadding - chevronSize, (height() - chevronSize) / 2);
}

void QuivPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isUsable() ? 1.0 : 0.55);
    paintDropdownSurface(painter, QRectF(rect()), expanded(), m_hovered && isUsable());

    // The text stops short of the chevron: at width 200 it gets 200 - 22 - 8 - 14 = 156 pixels,
    // from 11 to 167, which leaves the gap of 8 before 175.
    const QRect text(horizontalPadding, 0, width() - 2 * horizontalPadding - chevronGap - chevronSize, height());
    painter.setFont(labelFont());
    // Muted ink marks a label that is only the placeholder or title.
    painter.setPen(matchesOption() ? Palette::ink() : Palette::muted());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(selectedLabel(), Qt::ElideRight, text.width()));
    if (showsKeyboardFocus(this))
        paintFocusRing(painter, QRectF(rect()), 8);
}

void QuivPicker::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void QuivPicker::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void QuivPicker::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled field must not leave its list open. The refresh then applies the new dimming
        // in both directions.
        if (!isEnabled())
            setExpanded(false);
        refresh();
    }
}
