#include "app/startuptrace.h"

#include "app/appdelegate.h"
#include "app/quiverawindow.h"
#include "model/appmodel.h"

#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

void trace(const char *event)
{
    std::fprintf(stderr, "quivera-trace %s\n", event);
    std::fflush(stderr);
}

// Reports the first paint of the window once it has been drawn.
class FirstPaint final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] { trace("painted"); });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

void traceStartup(AppDelegate &delegate)
{
    if (qEnvironmentVariable("QUIVERA_TRACE_STARTUP") != QLatin1String("1"))
        return;
    if (QMainWindow *window = delegate.window()) {
        QWidget *painted = window->centralWidget() ? window->centralWidget() : window;
        painted->installEventFilter(new FirstPaint(&delegate));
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
