// ClampedText: text limited to n lines shows n whole lines, the last one
// saying that more follows; it is as tall as those lines (and its margins),
// and short of room it draws fewer whole lines, never part of one.
#include "ui/kit/clampedtext.h"

#include <QImage>
#include <QTest>

namespace {

QFont font13()
{
    QFont font;
    font.setPixelSize(13);
    return font;
}

// The rows and columns of `image` that hold ink: (first row, last row,
// first column, last column), or all -1 when it is blank.
struct Ink
{
    int top = -1;
    int bottom = -1;
    int left = -1;
    int right = -1;
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 128)
                continue;
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

QImage rendered(ClampedText &text, QSize size)
{
    text.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    text.render(&image);
    return image;
}

} // namespace

class TestClampedText : public QObject
{
    Q_OBJECT

private slots:
    void cutAfterTheLastLineAllowed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("cut");
        const QString three = QStringLiteral("adj. 热心的\nadj. 敏锐的\nv. 恸哭");
        QTest::newRow("three lines in two") << three + QStringLiteral("（上次写成了 kean）") << 2 << 2 << true;
        QTest::newRow("three lines in three") << three << 3 << 3 << false;
        QTest::newRow("one line in two") << QStringLiteral("上次你写成了「kean」") << 2 << 1 << false;
        QTest::newRow("a long line wraps and is cut")
            << QStringLiteral("the committee decided to abandon the project after many months of debate") << 2 << 2
            << true;
        QTest::newRow("an empty last paragraph counts") << QStringLiteral("one\n\nthree") << 2 << 2 << true;
    }

    void cutAfterTheLastLineAllowed()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, shown);
        QFETCH(bool, cut);
        ClampedText label(maxLines, 0);
        label.setFont(font13());
        label.setText(text);
        const QStringList lines = label.shownLines(200);
        QCOMPARE(lines.size(), shown);
        QCOMPARE(lines.last().endsWith(QStringLiteral("…")), cut);
        const QFontMetricsF metrics(label.font());
        for (const QString &line : lines)
            QVERIFY(metrics.horizontalAdvance(line) <= 200);
        // As tall as the lines shown, margins included.
        label.setContentsMargins(12, 3, 12, 5);
        QCOMPARE(label.heightForWidth(224), int(std::ceil(shown * metrics.height())) + 8);
    }

    // Given less room than its lines need, only whole lines are drawn: no ink
    // below the last line that fits.
    void shortOfRoomDrawsWholeLines()
    {
        ClampedText label(3, 4);
        label.setFont(font13());
        label.setText(QStringLiteral("第一行\n第二行\n第三行"));
        const QFontMetricsF metrics(label.font());
        const int oneAndAHalf = int(metrics.height() * 1.5 + 4);
        const Ink ink = inkOf(rendered(label, QSize(200, oneAndAHalf)));
        QVERIFY(ink.top >= 0);
        QVERIFY2(ink.bottom < metrics.height(), qPrintable(QString::number(ink.bottom)));
        const Ink full = inkOf(rendered(label, QSize(200, label.heightForWidth(200))));
        QVERIFY(full.bottom > 2 * metrics.height() + 8);
    }

    void centredLinesStandInTheMiddle_data()
    {
        QTest::addColumn<Qt::Alignment>("alignment");
        QTest::addColumn<bool>("centred");
        QTest::newRow("leading") << Qt::Alignment(Qt::AlignLeading) << false;
        QTest::newRow("centred") << Qt::Alignment(Qt::AlignHCenter) << true;
    }

    void centredLinesStandInTheMiddle()
    {
        QFETCH(Qt::Alignment, alignment);
        QFETCH(bool, centred);
        ClampedText label(2, 0);
        label.setFont(font13());
        label.setText(QStringLiteral("kean"));
        label.setAlignment(alignment);
        label.setContentsMargins(12, 0, 12, 0);
        const Ink ink = inkOf(rendered(label, QSize(300, label.heightForWidth(300))));
        QVERIFY(ink.left >= 12);
        const int leftGap = ink.left;
        const int rightGap = 300 - 1 - ink.right;
        QCOMPARE(std::abs(leftGap - rightGap) <= 3, centred);
    }
};

QTEST_MAIN(TestClampedText)
#include "tst_clampedtext.moc"
