/*
 * Adds three things to a plain main window: a full-screen toggle, a veto on closing and a
 * debounced report of its normal frame. Move and resize events both end in noteFrame(), which
 * stores the geometry and restarts a timer whose timeout is the frameSettled() signal.
 * normalFrame() is therefore current before that signal arrives.
 */
#include "app/quiverawindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>

namespace {

// How long the frame must stay put before it counts as settled (a drag
// sends many moves).
constexpr int frameSettleMs = 500;

} // namespace

QuiveraWindow::QuiveraWindow(QWidget *parent) : QMainWindow(parent)
{
    auto *fullScreen = new QAction(QStringLiteral("全屏"), this);
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::FullScreen);
    // The platform's own bindings may already hold F11; adding it twice is avoided.
    if (!keys.contains(QKeySequence(Qt::Key_F11)))
        keys.prepend(QKeySequence(Qt::Key_F11));
    fullScreen->setShortcuts(keys);
    fullScreen->setShortcutContext(Qt::WindowShortcut);
    connect(fullScreen, &QAction::triggered, this, &QuiveraWindow::toggleFullScreen);
    addAction(fullScreen);

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(frameSettleMs);
    connect(&m_frameTimer, &QTimer::timeout, this, &QuiveraWindow::frameSettled);
}

void QuiveraWindow::toggleFullScreen()
{
    if (isFullScreen()) {
        if (m_maximizedBeforeFullScreen)
            showMaximized();
        else
            showNormal();
        return;
    }
    // Noted before the window is changed, since leaving full screen relies on it to choose between
    // maximised and normal.
    m_maximizedBeforeFullScreen = isMaximized();
    // Done before entering full screen, because changing the flag can hide the window and show it
    // again.
    setStaysOnTop(this, false);
    showFullScreen();
}

void QuiveraWindow::closeEvent(QCloseEvent *event)
{
    if (shouldClose && !shouldClose())
        event->ignore();
    else
        event->accept();
}

void QuiveraWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        emit windowStateChanged();
}

void QuiveraWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    noteFrame();
}

void QuiveraWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    noteFrame();
}

void QuiveraWindow::noteFrame()
{
    // Only a normal window's frame is kept; maximised and full screen are
    // states of the moment.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // An event that leaves the geometry unchanged must not put off a pending report.
    if (geometry() == m_normalFrame)
        return;
    m_normalFrame = geometry();
    // Restarts a running timer: moves at 0, 100 and 200 ms give one signal, at about 700 ms.
    m_frameTimer.start();
}

void setStaysOnTop(QWidget *window, bool onTop)
{
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Read first, because setWindowFlag() hides the window; one that was hidden stays so.
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        window->show();
}
