/*
 * Writes start-up milestones to standard error when the environment asks for them. traceStartup()
 * picks the mode, puts an event filter on the widget to be painted and listens to the model's
 * change signals for the other lines. The filter and both connections hang on the delegate and end
 * with it.
 */
#include "app/startuptrace.h"

#include "app/appdelegate.h"
#include "app/quiverawindow.h"
#include "model/appmodel.h"

#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

void trace(const char *event)
{
    std::fprintf(stderr, "quivera-trace %s\n", event);
    // std::_Exit() flushes no stdio buffers, so the line has to be out before the caller may end
    // the process.
    std::fflush(stderr);
}

// Reports the first paint of the window once it has been drawn.
class FirstPaint final : public QObject
{
public:
    FirstPaint(bool quit, QObject *parent) : QObject(parent), m_quit(quit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
            // The filter sees the event before the widget handles it. The zero timer runs once
            // control is back in the event loop, when the drawing is done.
            QTimer::singleShot(0, this, [quit = m_quit] {
                trace("painted");
                // Straight out, without the shutdown's work.
                if (quit)
                    std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool m_quit = false;
    bool m_seen = false;
};

} // namespace

void traceStartup(AppDelegate &delegate)
{
    const QString mode = qEnvironmentVariable("QUIVERA_TRACE_STARTUP");
    const bool quit = mode == QLatin1String("painted");
    if (mode != QLatin1String("1") && !quit)
        return;
    if (QMainWindow *window = delegate.window()) {
        QWidget *painted = window->centralWidget() ? window->centralWidget() : window;
        painted->installEventFilter(new FirstPaint(quit, &delegate));
    }
    AppModel &model = delegate.model();
    QObject::connect(&model, &AppModel::readyChanged, &delegate, [&model] {
        if (model.ready())
            trace("ready");
    });
    QObject::connect(&model, &AppModel::entryChanged, &delegate, [&model] {
        if (!model.entry().isNull())
            trace("entry");
    });
}
