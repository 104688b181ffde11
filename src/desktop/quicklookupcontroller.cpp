#include "desktop/quicklookupcontroller.h"

#include "desktop/platform/clickwatch.h"
#include "desktop/platform/windowactivation.h"
#include "desktop/quicklookupview.h"
#include "model/appmodel.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The bar's window: frameless, above other windows, able to take the keyboard.
class QuickLookupPanel final : public QWidget
{
public:
    QuickLookupPanel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(QStringLiteral("悬浮快查条"));
        setWindowTitle(QStringLiteral("悬浮快查条"));
    }
};

} // namespace

QuickLookupController::QuickLookupController(AppModel &model, QObject *parent, HoverController::EngineRequest engine,
                                             Scheduler *scheduler, std::unique_ptr<ClickWatch> clicks)
    : QObject(parent), m_model(model), m_engine(std::move(engine)), m_scheduler(scheduler),
      m_state(std::make_unique<QuickLookupState>()), m_clicks(clicks ? std::move(clicks) : ClickWatch::create())
{
    // A click elsewhere on the desktop is looked at on a later turn, where
    // the pointer is then.
    connect(
        m_clicks.get(), &ClickWatch::pressed, this,
        [this] {
            if (m_monitoring)
                dismissIfClickOutside(QCursor::pos());
        },
        Qt::QueuedConnection);
}

QuickLookupController::~QuickLookupController()
{
    removeMonitors();
    m_view = nullptr;
    m_panel.reset();
}

QWidget *QuickLookupController::panel() const
{
    return m_panel.get();
}

bool QuickLookupController::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

void QuickLookupController::toggle()
{
    if (isVisible())
        hide();
    else
        show();
}

QPoint QuickLookupController::placement(QRect visible)
{
    const QRect v = visible.isEmpty() ? QRect(0, 0, 1280, 800) : visible;
    const QSize size = QuickLookupView::panelSize;
    const int x = int(v.x() + v.width() / 2.0 - size.width() / 2.0);
    int top = int(v.y() + std::min(0.22 * v.height(), 180.0));
    // Never closer than 40 to the bottom of the work area.
    top = std::min(top, v.y() + v.height() - 40 - size.height());
    return {x, top};
}

void QuickLookupController::show()
{
    if (!m_panel) {
        m_panel = std::make_unique<QuickLookupPanel>();
        QPointer<QuickLookupController> self(this);
        auto dismiss = [self] {
            if (self)
                self->hide();
        };
        auto openMain = [self](const QString &word) {
            if (!self)
                return;
            self->hide();
            self->m_model.lookup(word, true, false, false, false);
        };
        m_view = new QuickLookupView(m_model, *m_state, dismiss, openMain, m_engine, m_scheduler, m_panel.get());
        m_panel->setFixedSize(QuickLookupView::panelSize);
        m_panel->installEventFilter(this);
        m_panel->winId();
        m_panel->windowHandle()->installEventFilter(this);
    }
    const bool mapped = m_panel->windowHandle()->isExposed();
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_panel->move(placement(screen ? screen->availableGeometry() : QRect()));
    m_state->raiseFocusNonce();
    m_state->setStatus(QString());
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    // Raised by a global hot key: the window manager learns the key's time,
    // so it does not take the bar for a window stealing the focus.
    if (const quint32 time = WindowActivation::InputTime::current()) {
        m_activationTime = mapped ? 0 : time;
        if (mapped)
            WindowActivation::activate(m_panel.get(), time);
    }
    removeMonitors();
    installMonitors();
}

void QuickLookupController::hide()
{
    removeMonitors();
    m_activationTime = 0;
    if (m_panel)
        m_panel->hide();
}

void QuickLookupController::installMonitors()
{
    // Clicks in this application's own windows, checked before they arrive,
    // and clicks anywhere on the desktop, checked a turn later.
    qApp->installEventFilter(this);
    m_clicks->start();
    m_monitoring = true;
}

void QuickLookupController::removeMonitors()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    m_clicks->stop();
    m_monitoring = false;
}

void QuickLookupController::dismissIfClickOutside(QPoint globalPosition)
{
    if (m_state->suppressDismiss || !isVisible())
        return;
    if (!m_panel->frameGeometry().contains(globalPosition))
        hide();
}

bool QuickLookupController::eventFilter(QObject *watched, QEvent *event)
{
    // A press may pass the filter again as it travels up to a parent; once
    // the bar is hidden the later passes do nothing.
    if (m_monitoring && event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
        dismissIfClickOutside(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    if (m_activationTime && m_panel && watched == m_panel->windowHandle() && event->type() == QEvent::Expose
        && m_panel->windowHandle()->isExposed())
        WindowActivation::activate(m_panel.get(), std::exchange(m_activationTime, 0));
    if (watched == m_panel.get() && event->type() == QEvent::WindowDeactivate && !m_state->suppressDismiss
        && isVisible())
        hide();
    return QObject::eventFilter(watched, event);
}
