#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QWidget;

// Small pieces the settings pages share.
namespace SettingsWidgets {

// A plain-text label at `size` pixels.
QLabel *label(const QString &text, qreal size, QWidget *parent);
// The caption over a control: 11 pixels, semibold, muted.
QLabel *sectionLabel(const QString &text, QWidget *parent);
// A note under a control: `size` pixels, muted, wrapped.
QLabel *note(const QString &text, qreal size, QWidget *parent);
// The red of error messages under a control.
QColor errorColour();
// A switch (check box) named by its label, showing `on`, that reports each
// change to `changed`.
QCheckBox *toggle(const QString &text, bool on, std::function<void(bool)> changed, QWidget *parent);

} // namespace SettingsWidgets
