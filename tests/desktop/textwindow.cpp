// A small application for the accessibility tests: shows a few text widgets
// and prints, one per line, a name and the global point of a character in
// it ("name x y"), then "ready". It quits when its standard input ends.

#include <QApplication>
#include <QLabel>
#include <QTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

namespace {

// A line edit that tells where its cursor is drawn.
struct Edit final : QLineEdit
{
    using QLineEdit::QLineEdit;
    using QLineEdit::cursorRect;
};

QPoint charPoint(Edit *edit, int index)
{
    // The middle between the cursor positions before and after the character.
    edit->setCursorPosition(index);
    const int left = edit->cursorRect().center().x();
    edit->setCursorPosition(index + 1);
    const int right = edit->cursorRect().center().x();
    edit->setCursorPosition(0);
    return edit->mapToGlobal(QPoint((left + right) / 2, edit->height() / 2));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Text window"));
    auto *layout = new QVBoxLayout(&window);
    QFont font = window.font();
    font.setPixelSize(20);
    window.setFont(font);
    auto *plain = new Edit(QStringLiteral("Hello, wonderful world"));
    plain->setAccessibleName(QStringLiteral("plain"));
    auto *wide = new Edit(QString::fromUtf8("😀😀 naïve hello"));
    wide->setAccessibleName(QStringLiteral("wide"));
    auto *secret = new Edit(QStringLiteral("secretword"));
    secret->setEchoMode(QLineEdit::Password);
    secret->setAccessibleName(QStringLiteral("secret"));
    auto *button = new QPushButton(QStringLiteral("Save"));
    layout->addWidget(plain);
    layout->addWidget(wide);
    layout->addWidget(secret);
    layout->addWidget(button);
    auto *label = new QLabel(QStringLiteral("Read the manual here"));
    layout->addWidget(label, 0, Qt::AlignLeft);
    auto *view = new QTextEdit;
    view->setReadOnly(true);
    view->setPlainText(QStringLiteral("First line of text\nsecond paragraph here"));
    layout->addWidget(view);
    window.resize(420, 360);
    window.move(200, 150);
    window.show();

    QTimer::singleShot(800, &window, [&] {
        QTextStream out(stdout);
        const auto print = [&](const char *name, QPoint p) { out << name << ' ' << p.x() << ' ' << p.y() << '\n'; };
        print("wonderful", charPoint(plain, 10));
        print("hello", charPoint(wide, 12));
        print("secret", charPoint(secret, 3));
        print("Save", button->mapToGlobal(button->rect().center() + QPoint(0, 0)));
        print("edge", button->mapToGlobal(QPoint(2, 2)));
        // The label's text starts at its left edge; "manual" is its 10th-15th characters.
        const QFontMetrics metrics(label->font());
        print("manual", label->mapToGlobal(QPoint(metrics.horizontalAdvance(QStringLiteral("Read the ma")), label->height() / 2)));
        QTextCursor cursor(view->document());
        cursor.setPosition(QStringLiteral("First line of text\nsecond para").size());
        print("paragraph", view->viewport()->mapToGlobal(view->cursorRect(cursor).center()));
        out << "ready\n";
        out.flush();
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
