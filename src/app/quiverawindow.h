#pragma once

#include <QMainWindow>
#include <QRect>
#include <QTimer>

#include <functional>

// The main window. Closing it asks its owner first; F11 toggles full screen
// (the window manager offers no button for it); and it reports its frame,
// settled, whenever the user moves or resizes it.
class QuiveraWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit QuiveraWindow(QWidget *parent = nullptr);

    // Asked on every close request; the window closes only when it says so.
    // Without it the window closes.
    std::function<bool()> shouldClose;

    // Enters full screen as an ordinary window (never floating), or leaves
    // it for the state it came from.
    void toggleFullScreen();

    // The content frame of the window as a normal window: what it returns
    // to from maximised or full screen.
    QRect normalFrame() const { return m_normalFrame; }

signals:
    // The window entered or left full screen, or was minimised, maximised or
    // restored.
    void windowStateChanged();
    // The normal frame changed and then stayed put for a moment.
    void frameSettled();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void noteFrame();

    QRect m_normalFrame;
    QTimer m_frameTimer;
    bool m_maximizedBeforeFullScreen = false;
};

// Sets or clears Qt::WindowStaysOnTopHint on a top-level window, only when it
// differs: on X11 the change re-creates the window, which hides it, so a
// window that was shown is shown again.
void setStaysOnTop(QWidget *window, bool onTop);
