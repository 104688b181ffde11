// The start-up baseline: an empty Qt window that says when it first painted,
// in the same words and at the same moment as the application's start-up
// trace (once the first frame has been drawn and handed to the display).
// With --text it shows one line of Chinese and Latin text in the
// application's typeface, which measures what the first text costs a Qt
// program (the font configuration, the font database, one face opened and
// its glyphs drawn).
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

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
        QTimer::singleShot(0, this, [] {
            std::fputs("quivera-trace painted\n", stderr);
            std::fflush(stderr);
            // Like the application under QUIVERA_TRACE_STARTUP=painted, for profiling.
            if (qEnvironmentVariable("QUIVERA_TRACE_STARTUP") == QLatin1String("painted"))
                std::_Exit(0);
        });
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
