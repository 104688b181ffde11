// The window bench_hover points at: one line of known English text at a
// known place, readable over the accessibility bus (a line edit) and on the
// screen. Prints "word X Y" (the global centre of the word "example") once
// it is painted, then runs until its input ends.
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLineEdit line;
    line.setWindowFlags(Qt::FramelessWindowHint);
    line.setAccessibleName(QStringLiteral("sample text"));
    QFont font = line.font();
    font.setPixelSize(30);
    line.setFont(font);
    line.setText(QStringLiteral("hover example words"));
    line.setReadOnly(true);
    line.setFrame(false);
    line.setGeometry(60, 60, 560, 60);
    line.setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
    line.show();
    QTimer::singleShot(600, &line, [&line] {
        const QFontMetrics metrics(line.font());
        // The text starts a few pixels inside the frameless field.
        const QPoint origin = line.mapToGlobal(QPoint(2, line.height() / 2));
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
