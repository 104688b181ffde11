// The button looks as pure rules: colours, sizes, opacity and scale per state.
#include "ui/kit/buttonstyles.h"
#include "ui/kit/palette.h"

#include <QTest>

namespace {

// Replaces the alpha of the colour instead of multiplying it, so alpha(white, 0.18) has an alpha
// of exactly that share whatever it had before. The colour is taken by value, which leaves the
// caller's copy as it was.
QColor alpha(QColor colour, qreal a)
{
    colour.setAlphaF(float(a));
    return colour;
}

// Compares all four channels with a tolerance a little above one 8-bit step (1/255 is about
// 0.0039): a channel off by one step passes, one off by two (0.0078) fails. Alpha does not excuse
// the rest, so two fully clear colours with different red, green or blue are not near.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.redF() - b.redF()) < 0.005 && std::abs(a.greenF() - b.greenF()) < 0.005
        && std::abs(a.blueF() - b.blueF()) < 0.005 && std::abs(a.alphaF() - b.alphaF()) < 0.005;
}

// The expected fillStart of an accent button, at rest and, below, hovered.
const QColor accentTop = QColor::fromRgbF(0.17f, 0.72f, 0.97f);
const QColor accentTopHovered = QColor::fromRgbF(0.24f, 0.76f, 1.0f);

} // namespace

// QTest keeps table cells by meta type, so both types must be declared before addColumn and QFETCH
// name them. The macro specialises a Qt template and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ButtonStyle)
Q_DECLARE_METATYPE(ChromeState)

class TestButtonStyles : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the data functions, which read Palette to build their expected colours.
    // Fixing the appearance here keeps those colours and the ones chromeLook returns on the same
    // palette, whatever the desktop is set to.
    void initTestCase() { Palette::setAppearanceOverride(Appearance::Light); }

    void sizes_data()
    {
        QTest::addColumn<ButtonStyle>("style");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("minimumHeight");
        QTest::addColumn<bool>("exactHeight");

        // Held as int because a cell must have exactly the type of its column; a bare
        // QFont::Weight would not match.
        const int medium = QFont::Medium, semibold = QFont::DemiBold, regular = QFont::Normal;
        // The explicit ButtonStyle is needed for the same reason: the streamed type must be that
        // of the column, not of the single style.
        QTest::newRow("quiv") << ButtonStyle(QuivButtonStyle{}) << 13 << medium << 15 << 34 << false;
        QTest::newRow("quiv compact accent") << ButtonStyle(QuivButtonStyle{true, true}) << 12 << semibold << 11 << 28 << false;
        QTest::newRow("pill") << ButtonStyle(PillButtonStyle{}) << 13 << semibold << 14 << 31 << false;
        QTest::newRow("pill compact") << ButtonStyle(PillButtonStyle{true}) << 12 << semibold << 11 << 27 << false;
        QTest::newRow("lookup secondary") << ButtonStyle(LookupButtonStyle{}) << 12 << medium << 10 << 34 << true;
        QTest::newRow("lookup small") << ButtonStyle(LookupButtonStyle{false, true, false, {}}) << 11 << medium << 10 << 28 << true;
        // Expanding narrows the padding of a small secondary button from 10 to 6, while the small
        // expanding primary in the next row has the same 15 as the large primary.
        QTest::newRow("lookup small expanding") << ButtonStyle(LookupButtonStyle{false, true, true, {}}) << 11 << medium << 6 << 28 << true;
        QTest::newRow("lookup primary small expanding") << ButtonStyle(LookupButtonStyle{true, true, true, {}}) << 11 << semibold << 15 << 28 << true;
        QTest::newRow("lookup primary") << ButtonStyle(LookupButtonStyle{true, false, false, {}}) << 12 << semibold << 15 << 34 << true;
        // Sidebar rows report a pixel size of 0, and selecting one changes only its weight among
        // the values in this table.
        QTest::newRow("sidebar row") << ButtonStyle(SidebarRowStyle{false}) << 0 << regular << 8 << 33 << false;
        QTest::newRow("sidebar row selected") << ButtonStyle(SidebarRowStyle{true}) << 0 << semibold << 8 << 33 << false;
    }

    void sizes()
    {
        QFETCH(ButtonStyle, style);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(int, padding);
        QFETCH(int, minimumHeight);
        QFETCH(bool, exactHeight);
        // Sizes are read in a default ChromeState only, so this table does not show whether they
        // depend on hover or press.
        const ChromeLook look = chromeLook(style, {});
        QCOMPARE(look.pixelSize, pixelSize);
        QCOMPARE(int(look.weight), weight);
        QCOMPARE(look.horizontalPadding, padding);
        QCOMPARE(look.minimumHeight, minimumHeight);
        // Checks only whether an exact height is set; its value is not compared.
        QCOMPARE(look.exactHeight.has_value(), exactHeight);
    }

    void colours_data()
    {
        QTest::addColumn<ButtonStyle>("style");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("border");

        // Declared as ButtonStyle, not auto, so that the rows below can stream them without a
        // conversion.
        const ButtonStyle plain = QuivButtonStyle{};
        const ButtonStyle accent = QuivButtonStyle{true, false};
        const ButtonStyle pill = PillButtonStyle{};
        const ButtonStyle secondary = LookupButtonStyle{};
        const ButtonStyle row = SidebarRowStyle{false};
        const ButtonStyle selectedRow = SidebarRowStyle{true};
        // Qt::white by itself is a Qt::GlobalColor and would not match the QColor columns.
        const QColor white = Qt::white;

        QTest::newRow("plain at rest") << plain << true << false << false << Palette::ink() << Palette::control() << Palette::border();
        QTest::newRow("plain hovered") << plain << true << true << false << Palette::deep() << alpha(Palette::wash(), 0.75) << alpha(Palette::accent(), 0.68);
        QTest::newRow("plain pressed") << plain << true << true << true << Palette::deep() << Palette::wash() << alpha(Palette::accent(), 0.68);
        QTest::newRow("plain disabled ignores hover") << plain << false << true << false << Palette::ink() << Palette::control() << Palette::border();
        QTest::newRow("accent at rest") << accent << true << false << false << white << accentTop << alpha(white, 0.18);
        // Pressed without hover, so the resting colour stays and only the fade to 0.85 shows.
        QTest::newRow("accent pressed fades") << accent << true << false << true << white << alpha(accentTop, 0.85) << alpha(white, 0.18);
        // Unlike the plain and pill styles, a disabled accent button still changes its fill under
        // the pointer.
        QTest::newRow("accent disabled still takes hover stops") << accent << false << true << false << white << accentTopHovered << alpha(white, 0.18);
        QTest::newRow("pill at rest") << pill << true << false << false << Palette::deep() << Palette::wash() << alpha(Palette::accent(), 0.28);
        QTest::newRow("pill hovered") << pill << true << true << false << Palette::deep() << alpha(Palette::accent(), 0.18) << alpha(Palette::accent(), 0.75);
        QTest::newRow("pill pressed") << pill << true << true << true << Palette::deep() << alpha(Palette::accent(), 0.24) << alpha(Palette::accent(), 0.75);
        QTest::newRow("pill disabled hovered") << pill << false << true << false << Palette::deep() << Palette::wash() << alpha(Palette::accent(), 0.28);
        // The secondary fill does not grow steadily stronger: its alpha goes from 0.88 at rest to
        // the full wash when hovered, then down to 0.78 when pressed.
        QTest::newRow("secondary at rest") << secondary << true << false << false << Palette::deep() << alpha(Palette::wash(), 0.88) << alpha(Palette::accent(), 0.28);
        QTest::newRow("secondary hovered") << secondary << true << true << false << Palette::deep() << Palette::wash() << alpha(Palette::accent(), 0.75);
        QTest::newRow("secondary pressed") << secondary << true << true << true << Palette::deep() << alpha(Palette::wash(), 0.78) << alpha(Palette::accent(), 0.75);
        QTest::newRow("row at rest is clear") << row << true << false << false << Palette::ink() << QColor(Qt::transparent) << QColor(Qt::transparent);
        QTest::newRow("row hovered") << row << true << true << false << Palette::ink() << alpha(Palette::wash(), 0.55) << QColor(Qt::transparent);
        QTest::newRow("row pressed") << row << true << true << true << Palette::ink() << Palette::wash() << QColor(Qt::transparent);
        QTest::newRow("selected row") << selectedRow << true << false << false << Palette::deep() << Palette::wash() << QColor(Qt::transparent);
        QTest::newRow("selected row hovered looks the same") << selectedRow << true << true << false << Palette::deep() << Palette::wash() << QColor(Qt::transparent);
    }

    void colours()
    {
        QFETCH(ButtonStyle, style);
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(QColor, text);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        // The flags are enabled, hovered, pressed and reduce motion, in that order; motion has no
        // part in this table.
        const ChromeLook look = chromeLook(style, {enabled, hovered, pressed, false});
        // near yields only a bool, so the actual colour is passed as the failure message, with its
        // alpha.
        QVERIFY2(near(look.text, text), qPrintable(look.text.name(QColor::HexArgb)));
        QVERIFY2(near(look.fillStart, fill), qPrintable(look.fillStart.name(QColor::HexArgb)));
        QVERIFY2(near(look.border, border), qPrintable(look.border.name(QColor::HexArgb)));
    }

    void shadowOpacityAndScale_data()
    {
        QTest::addColumn<ButtonStyle>("style");
        QTest::addColumn<ChromeState>("state");
        QTest::addColumn<qreal>("shadowAlpha");
        // Compared only in rows whose shadowAlpha is above 0; elsewhere the figure is not checked.
        QTest::addColumn<qreal>("shadowBlur");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<qreal>("scale");

        const ButtonStyle accent = QuivButtonStyle{true, false};
        const ButtonStyle primary = LookupButtonStyle{true, false, false, {}};
        QTest::newRow("accent resting") << accent << ChromeState{true, false, false, false} << 0.22 << 5.0 << 1.0 << 1.0;
        QTest::newRow("accent hovered") << accent << ChromeState{true, true, false, false} << 0.34 << 8.0 << 1.0 << 1.0;
        QTest::newRow("accent pressed") << accent << ChromeState{true, true, true, false} << 0.34 << 8.0 << 1.0 << 0.97;
        // Differs from the row above only in the reduce motion flag, which keeps the scale at 1.0
        // but leaves the shadow alone.
        QTest::newRow("accent pressed, reduce motion") << accent << ChromeState{true, true, true, true} << 0.34 << 8.0 << 1.0 << 1.0;
        // Disabled wins over pressed: no shadow, no shrinking, and the whole button is dimmed.
        QTest::newRow("accent disabled pressed") << accent << ChromeState{false, true, true, false} << 0.0 << 8.0 << 0.42 << 1.0;
        QTest::newRow("plain never shadows") << ButtonStyle(QuivButtonStyle{}) << ChromeState{true, true, false, false} << 0.0 << 8.0 << 1.0 << 1.0;
        QTest::newRow("pill disabled") << ButtonStyle(PillButtonStyle{}) << ChromeState{false, false, false, false} << 0.0 << 0.0 << 0.42 << 1.0;
        QTest::newRow("pill pressed") << ButtonStyle(PillButtonStyle{}) << ChromeState{true, false, true, false} << 0.0 << 0.0 << 1.0 << 0.97;
        QTest::newRow("primary hovered") << primary << ChromeState{true, true, false, false} << 0.34 << 8.0 << 1.0 << 1.0;
        // A disabled primary lookup button has an opacity of 0.43, not the 0.42 of the accent and
        // pill buttons; the comparison is fine enough to tell them apart.
        QTest::newRow("primary disabled") << primary << ChromeState{false, false, false, false} << 0.0 << 5.0 << 0.43 << 1.0;
        QTest::newRow("secondary pressed") << ButtonStyle(LookupButtonStyle{}) << ChromeState{true, false, true, false} << 0.0 << 5.0 << 1.0 << 0.97;
        QTest::newRow("row pressed never scales") << ButtonStyle(SidebarRowStyle{}) << ChromeState{true, false, true, false} << 0.0 << 0.0 << 1.0 << 1.0;
    }

    void shadowOpacityAndScale()
    {
        QFETCH(ButtonStyle, style);
        QFETCH(ChromeState, state);
        QFETCH(qreal, shadowAlpha);
        QFETCH(qreal, shadowBlur);
        QFETCH(qreal, opacity);
        QFETCH(qreal, scale);
        const ChromeLook look = chromeLook(style, state);
        // QColor stores channels as integers, so 0.22 does not come back exactly; both sides are
        // rounded to whole percents first.
        QCOMPARE(qRound(look.shadow.alphaF() * 100), qRound(shadowAlpha * 100));
        if (shadowAlpha > 0) {
            QCOMPARE(look.shadowBlur, shadowBlur);
            QCOMPARE(look.shadowOffset, QPointF(0, 2));
        }
        QCOMPARE(look.opacity, opacity);
        QCOMPARE(look.scale, scale);
    }

    void sidebarBar()
    {
        const ChromeLook off = chromeLook(SidebarRowStyle{false}, {});
        const ChromeLook on = chromeLook(SidebarRowStyle{true}, {});
        QCOMPARE(on.barWidth, 3.0);
        QCOMPARE(on.barHeight, 16.0);
        QCOMPARE(on.barOpacity, 1.0);
        QCOMPARE(off.barHeight, 0.0);
        QCOMPARE(off.barOpacity, 0.0);
        QCOMPARE(on.barSpacing, 7.0);
        // Half way through the spring the bar is growing and fading in.
        const ChromeLook middle = blendLooks(off, on, 0.5);
        // A linear blend from 0 to 16: 0 + 16 × 0.5 = 8.
        QCOMPARE(middle.barHeight, 8.0);
        QCOMPARE(middle.barOpacity, 0.5);
    }

    void blending()
    {
        // A clear end only fades the other colour; it never darkens it.
        const QColor half = mixColors(QColor(Qt::transparent), QColor(Qt::white), 0.5);
        // Qt::transparent is black with zero alpha, so blending the channels directly would give a
        // mid grey near 128. A red of 255 shows that the colour comes wholly from the visible end.
        QCOMPARE(half.red(), 255);
        QCOMPARE(qRound(half.alphaF() * 100), 50);
        // Overshoot moves the scale past its end but keeps colours in range.
        ChromeLook from = chromeLook(PillButtonStyle{}, {true, false, false, false});
        ChromeLook to = chromeLook(PillButtonStyle{}, {true, false, true, false});
        // From a scale of 1.0 to 0.97, a factor of 1.1 gives 1.0 − 0.03 × 1.1 = 0.967, just under
        // the end value, while the fill has to stop at its end colour.
        const ChromeLook past = blendLooks(from, to, 1.1);
        QVERIFY(past.scale < 0.97);
        QVERIFY(near(past.fillStart, to.fillStart));
    }

    void darkAppearance()
    {
        // The override is shared state that chromeLook reads by itself, as it is given only a
        // style and a button state. Light is put back at the end because initTestCase does not run
        // again between tests.
        Palette::setAppearanceOverride(Appearance::Dark);
        const ChromeLook plain = chromeLook(QuivButtonStyle{}, {});
        // Compared exactly, without near; a QColor made from a plain RGB number is opaque, so the
        // text and fill must be too.
        QCOMPARE(plain.text, QColor(0xE6F1F8));
        QCOMPARE(plain.fillStart, QColor(0x263542));
        Palette::setAppearanceOverride(Appearance::Light);
    }
};


QTEST_MAIN(TestButtonStyles)
#include "tst_buttonstyles.moc"
