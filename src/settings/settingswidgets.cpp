/*
 * Creates the labels and switches that settings pages share, each owned by the given parent:
 * label() sets plain text and the font size, and sectionLabel() and note() build on it with a
 * muted tint.
 */
#include "settings/settingswidgets.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/tintedtext.h"

#include <QCheckBox>
#include <QLabel>

QLabel *SettingsWidgets::label(const QString &text, qreal size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(label->font(), size));
    return label;
}

QLabel *SettingsWidgets::sectionLabel(const QString &text, QWidget *parent)
{
    QLabel *caption = label(text, 11, parent);
    caption->setFont(pixelFont(caption->font(), 11, QFont::DemiBold));
    tintText(caption, [] { return Palette::muted(); });
    return caption;
}

QLabel *SettingsWidgets::note(const QString &text, qreal size, QWidget *parent)
{
    QLabel *line = label(text, size, parent);
    line->setWordWrap(true);
    tintText(line, [] { return Palette::muted(); });
    return line;
}

QCheckBox *SettingsWidgets::toggle(const QString &text, bool on, std::function<void(bool)> changed, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setAccessibleName(text);
    // Set before the connection is made, so the starting value is not reported as a change and
    // opening a page does not call `changed`.
    box->setChecked(on);
    QObject::connect(box, &QCheckBox::toggled, box, std::move(changed));
    return box;
}

QColor SettingsWidgets::errorColour()
{
    return Palette::adaptive(0xD93025, 0xFF6B61);
}
