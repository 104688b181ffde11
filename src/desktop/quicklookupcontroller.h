#pragma once

#include "desktop/hovercontroller.h"
#include "desktop/platform/clickwatch.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class AppModel;
class QuickLookupState;
class QuickLookupView;
class QWidget;

// The floating quick-lookup bar: a borderless 610 × 320 window near the top
// centre of the screen under the pointer that takes the keyboard at once.
// It hides on Escape, on opening a word in the main window, on a click
// outside it (in one of this application's windows or anywhere else on the
// desktop) and when it loses the keyboard to another window, except while a
// bookmark save runs.
class QuickLookupController final : public QObject
{
    Q_OBJECT
public:
    // `clicks` watches clicks in other applications; null: the desktop's own.
    explicit QuickLookupController(AppModel &model, QObject *parent = nullptr,
                                   HoverController::EngineRequest engine = {}, Scheduler *scheduler = nullptr,
                                   std::unique_ptr<ClickWatch> clicks = {});
    ~QuickLookupController() override;

    void show();
    // Hides the bar when it is showing, otherwise shows it.
    void toggle();
    void hide();
    bool isVisible() const;

    QuickLookupState &state() const { return *m_state; }
    // Null until the first show().
    QWidget *panel() const;
    QuickLookupView *view() const { return m_view; }
    bool monitoring() const { return m_monitoring; }

    // Where the bar's top-left corner goes on a screen with work area
    // `visible` (null: 1280 × 800 at the origin).
    static QPoint placement(QRect visible);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dismissIfClickOutside(QPoint globalPosition);
    void installMonitors();
    void removeMonitors();

    AppModel &m_model;
    HoverController::EngineRequest m_engine;
    Scheduler *m_scheduler;
    std::unique_ptr<QuickLookupState> m_state;
    std::unique_ptr<ClickWatch> m_clicks;
    std::unique_ptr<QWidget> m_panel;
    QuickLookupView *m_view = nullptr;
    bool m_monitoring = false;
    // The hot key's time, handed to the window manager once the bar is mapped.
    quint32 m_activationTime = 0;
};
