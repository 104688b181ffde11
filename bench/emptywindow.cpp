// The start-up baseline: an empty Qt window that says when it first painted,
// in the same words as the application's start-up trace. With --text it
// shows one line of Chinese and Latin text in the application's typeface,
// which measures what the first text costs a Qt program (the font
// configuration, the font database, one face opened and its glyphs drawn).
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class EmptyWindow : public QWidget
{
public:
    explicit EmptyWindow(bool withText) : m_withText(withText) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_withText) {
            QPainter painter(this);
            QFont font = painter.font();
            font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC")});
            font.setPixelSize(13);
            painter.setFont(font);
            painter.drawText(QPointF(20, 40), QStringLiteral("在左侧输入英文或中文查词。Type a word to look it up."));
        }
        if (m_painted)
            return;
        m_painted = true;
        std::fputs("quivera-trace painted\n", stderr);
        std::fflush(stderr);
    }

private:
    bool m_withText = false;
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    EmptyWindow window(app.arguments().contains(QStringLiteral("--text")));
    window.setWindowTitle(QStringLiteral("QtBaseline"));
    window.resize(1160, 800);
    window.show();
    return app.exec();
}
