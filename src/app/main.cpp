#include "engine/corebridge.h"
#include "base/apppaths.h"
#include "base/records.h"
#include "base/scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

// Until the main window lands, the application opens a small window that
// starts the engine and shows what it reports about the dictionary.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quivera"));
    QApplication::setApplicationName(QStringLiteral("Quivera"));
    QApplication::setApplicationDisplayName(QStringLiteral("奎薇查词"));
    QApplication::setApplicationVersion(AppPaths::version());

    QtScheduler scheduler;
    CoreBridge bridge({AppPaths::resources(), AppPaths::profile()}, scheduler);

    QWidget window;
    window.setWindowTitle(QStringLiteral("奎薇查词"));
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel(QStringLiteral("你的桌面英汉词典"), &window);
    auto *status = new QLabel(QStringLiteral("正在准备词典…"), &window);
    status->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addWidget(status);
    window.resize(420, 160);
    window.show();

    bridge.request(QStringLiteral("initialize"), {}, 240, [status](const J &reply, const std::optional<CoreFailure> &failure) {
        if (failure) {
            status->setText(statusMessage(failure->message));
            return;
        }
        const QString warning = reply["warning"].text();
        status->setText(!warning.isEmpty() ? warning
                                           : QStringLiteral("词库已就绪。内置词库 · %1 词")
                                                 .arg(QLocale(QLocale::English).toString(reply["wordCount"].intValue())));
    });

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &bridge, &CoreBridge::stop);
    return app.exec();
}
