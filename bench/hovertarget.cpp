// The window bench_hover points at: one line of known English text at a
// known place, readable over the accessibility bus (a line edit) and on the
// screen; with --picture the same line painted into a picture, which only
// the screen shows (the capture road). Prints "word X Y" (the global centre
// of the word "example") once it is painted, then runs until its input ends.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool picture = app.arguments().contains(QStringLiteral("--picture"));
    const QString text = QStringLiteral("hover example words");
    const QRect geometry(60, 60, 560, 60);
    QFont font = app.font();
    font.setPixelSize(30);
    // The text starts this far inside the window, as in a frameless field.
    const int indent = 2;

    std::unique_ptr<QWidget> window;
    if (picture) {
        QPixmap pixmap(geometry.size());
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(indent, 0, geometry.width(), geometry.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.end();
        auto *label = new QLabel;
        label->setPixmap(pixmap);
        window.reset(label);
    } else {
        auto *line = new QLineEdit;
        line->setAccessibleName(QStringLiteral("sample text"));
        line->setText(text);
        line->setReadOnly(true);
        line->setFrame(false);
        line->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
        window.reset(line);
    }
    window->setWindowFlags(Qt::FramelessWindowHint);
    window->setFont(font);
    window->setGeometry(geometry);
    window->show();
    QTimer::singleShot(600, window.get(), [&window, font, indent] {
        const QFontMetrics metrics(font);
        const QPoint origin = window->mapToGlobal(QPoint(indent, window->height() / 2));
        const int x = origin.x() + metrics.horizontalAdvance(QStringLiteral("hover ")) +
                      metrics.horizontalAdvance(QStringLiteral("example")) / 2;
        std::printf("word %d %d\n", x, origin.y());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
