// The start-up baseline: an empty Qt window that says when it first painted,
// in the same words as the application's start-up trace.
#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

class EmptyWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_painted)
            return;
        m_painted = true;
        std::fputs("quivera-trace painted\n", stderr);
        std::fflush(stderr);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setWindowTitle(QStringLiteral("QtBaseline"));
    window.resize(1160, 800);
    window.show();
    return app.exec();
}
