#include "desktop/quicklookupcontroller.h"

#include "desktop/quicklookupview.h"
#include "model/appmodel.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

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
                                             Scheduler *scheduler)
    : QObject(parent), m_model(model), m_engine(std::move(engine)), m_scheduler(scheduler),
      m_state(std::make_unique<QuickLookupState>())
{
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
    }
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_panel->move(placement(screen ? screen->availableGeometry() : QRect()));
    m_state->raiseFocusNonce();
    m_state->setStatus(QString());
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    removeMonitors();
    installMonitors();
}

void QuickLookupController::hide()
{
    removeMonitors();
    if (m_panel)
        m_panel->hide();
}

void QuickLookupController::installMonitors()
{
    // Clicks in this application's own windows; a click in another
    // application takes the keyboard from the bar, which hides it too.
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void QuickLookupController::removeMonitors()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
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
    if (watched == m_panel.get() && event->type() == QEvent::WindowDeactivate && !m_state->suppressDismiss
        && isVisible())
        hide();
    return QObject::eventFilter(watched, event);
}
