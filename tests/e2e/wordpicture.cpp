// Another program for the hover tests: a window showing a picture of one
// printed word, with no text an assistive tool could read, so a word there
// can only be found by reading the screen. Prints "word X Y" (the global
// centre of the word) and "ready" once it is on screen; changes the picture
// when a line "change" comes on its input, and quits when its input ends.

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

const QSize pictureSize(420, 120);

QPixmap picture(const QString &word, const QFont &font)
{
    QPixmap pixmap(pictureSize);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(0, 0), pictureSize), Qt::AlignCenter, word);
    return pixmap;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString word = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("garden");
    QFont font;
    font.setPixelSize(30);

    QLabel label;
    // Not a single word: a small window's title would be read as the word.
    label.setWindowTitle(QStringLiteral("Word picture (hover test)"));
    label.setPixmap(picture(word, font));
    label.setFixedSize(pictureSize);
    label.move(300, 300);
    label.show();

    QTimer::singleShot(800, &label, [&] {
        const QPoint centre = label.mapToGlobal(QPoint(pictureSize.width() / 2, pictureSize.height() / 2));
        std::printf("word %d %d\nready\n", centre.x(), centre.y());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        // Another picture in the same place: what a page that scrolled shows.
        if (QByteArray(buffer, int(got)).contains("change"))
            label.setPixmap(picture(QStringLiteral("orchard pond"), font));
    });
    return app.exec();
}
