#include "ui/kit/webmodule.h"

#include "base/modules.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPluginLoader>

#include <unistd.h>

// Qt's GUI library offers these to modules like the web engine, which
// composites through a GL context shared with the application's.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// Qt makes the shared context at start when asked to; that would load the GL
// drivers at every start (tens of megabytes with a software renderer), so it
// is created here, just before the web engine is first loaded.
void shareGlContext()
{
    QOpenGLContext *context = qt_gl_global_share_context();
    if (context && context->isValid())
        return;
    if (!context) {
        // A program that did not prepare before its application object.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        context = new QOpenGLContext(QCoreApplication::instance());
        qt_gl_set_global_share_context(context);
    }
    // One installed before the application existed has no screen yet.
    if (!context->screen())
        context->setScreen(QGuiApplication::primaryScreen());
    if (!context->create())
        qWarning("Web modules: no OpenGL context to share with the web engine");
}

// Chromium will not start its sandbox for root and then refuses to run at
// all; as root (containers, CI) it runs without one.
void allowRunningAsRoot()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace

void WebModules::prepareApplication()
{
    if (qt_gl_global_share_context())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Lives as long as the process: Qt does not own a context it found.
    qt_gl_set_global_share_context(new QOpenGLContext);
}

QString WebModules::path(const QString &fileName)
{
    return Modules::path(fileName);
}

std::unique_ptr<QPluginLoader> WebModules::load(const QString &fileName)
{
    shareGlContext();
    allowRunningAsRoot();
    return Modules::load(fileName);
}
