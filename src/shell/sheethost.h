#pragma once

#include "base/records.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <optional>

class AppModel;
class QWidget;

// Shows AppModel::sheet over the main window: a window-modal dialog holding
// the sheet's screen, replaced when the sheet changes and closed when it
// goes. Closing the dialog by the window manager or Escape writes absent
// back. The settings sheet has a window of its own: while it is set nothing
// shows here and no dismissal here clears it.
class SheetHost final : public QObject
{
    Q_OBJECT
public:
    // `anchor` is the main view; dialogs open over its window, once that
    // window is shown.
    SheetHost(AppModel &model, QWidget *anchor);
    ~SheetHost() override;

    // What the main window presents for the model's sheet.
    static std::optional<AppSheet> presented(std::optional<AppSheet> sheet);

    // The sheet shown now and its dialog (null when none).
    std::optional<AppSheet> shown() const { return m_shown; }
    QDialog *dialog() const { return m_dialog; }

    // Closes the sheet as a dismissal does: absent into AppModel::sheet,
    // unless the sheet is settings.
    void dismiss();
    // Brings the dialog in line with the model (the main view calls it when
    // its window appears).
    void sync();

private:
    QWidget *buildContent(AppSheet sheet);
    void closeDialog();

    AppModel &m_model;
    QWidget *m_anchor;
    std::optional<AppSheet> m_shown;
    bool m_shownWithGroup = false;
    QPointer<QDialog> m_dialog;
};
