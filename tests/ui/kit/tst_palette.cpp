// The palette's colours and appearance choice, and the input surfaces.
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using ColourOf = QColor (*)();
// The column holds a pointer to the colour function and not a colour, because the value must be
// read after colours() has switched the appearance.
Q_DECLARE_METATYPE(ColourOf)
Q_DECLARE_METATYPE(std::optional<uint>)

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failure, so an
    // override does not leak into the next test. It does not touch the application palette.
    void cleanup()
    {
        Palette::setAppearanceOverride(std::nullopt);
        Palette::setReduceMotionOverride(std::nullopt);
    }

    void colours_data()
    {
        QTest::addColumn<ColourOf>("colour");
        QTest::addColumn<QRgb>("light");
        QTest::addColumn<QRgb>("dark");
        // The same value in both columns: this colour must ignore the appearance.
        QTest::newRow("accent never adapts") << ColourOf(&Palette::accent) << QRgb(0x34BCFC) << QRgb(0x34BCFC);
        QTest::newRow("deep") << ColourOf(&Palette::deep) << QRgb(0x087FAF) << QRgb(0x73D1FE);
        QTest::newRow("ink") << ColourOf(&Palette::ink) << QRgb(0x25384A) << QRgb(0xE6F1F8);
        QTest::newRow("muted") << ColourOf(&Palette::muted) << QRgb(0x647E93) << QRgb(0xACC3D3);
        QTest::newRow("canvas") << ColourOf(&Palette::canvas) << QRgb(0xF3F7FB) << QRgb(0x161F28);
        QTest::newRow("paper") << ColourOf(&Palette::paper) << QRgb(0xFFFFFF) << QRgb(0x202C37);
        QTest::newRow("chrome") << ColourOf(&Palette::chrome) << QRgb(0xF9FCFF) << QRgb(0x1D2934);
        QTest::newRow("sidebar") << ColourOf(&Palette::sidebar) << QRgb(0xF6FAFE) << QRgb(0x192632);
        QTest::newRow("control") << ColourOf(&Palette::control) << QRgb(0xFFFFFF) << QRgb(0x263542);
        QTest::newRow("wash") << ColourOf(&Palette::wash) << QRgb(0xE8F7FF) << QRgb(0x17394D);
        QTest::newRow("border") << ColourOf(&Palette::border) << QRgb(0xE2EAF2) << QRgb(0x344759);
        QTest::newRow("splitGrip") << ColourOf(&Palette::splitGrip) << QRgb(0xCCDDEB) << QRgb(0x50677B);
    }

    void colours()
    {
        QFETCH(ColourOf, colour);
        QFETCH(QRgb, light);
        QFETCH(QRgb, dark);
        Palette::setAppearanceOverride(Appearance::Light);
        // The table values are plain 0xRRGGBB with no alpha, while rgba() includes it. The
        // expected value is rebuilt with alpha 255, which also checks that the colour is opaque.
        QCOMPARE(colour().rgba(), qRgba(qRed(light), qGreen(light), qBlue(light), 255));
        Palette::setAppearanceOverride(Appearance::Dark);
        QCOMPARE(colour().rgba(), qRgba(qRed(dark), qGreen(dark), qBlue(dark), 255));
    }

    void appearanceFromWindowColour_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<Appearance>("expected");
        QTest::newRow("light theme") << QColor(0xEFEFEF) << Appearance::Light;
        QTest::newRow("dark theme") << QColor(0x2D2D2D) << Appearance::Dark;
        QTest::newRow("black") << QColor(Qt::black) << Appearance::Dark;
        // One channel is clearly brighter than the others here, yet the colour as a whole must
        // still count as dark.
        QTest::newRow("saturated dark blue") << QColor(0x10204A) << Appearance::Dark;
        // Fixes the side on which the middle falls: 0x80 in each channel is already light.
        QTest::newRow("mid-grey counts as light") << QColor(0x808080) << Appearance::Light;
        // An invalid colour says nothing about the theme, so the answer falls back to Light.
        QTest::newRow("no colour is light") << QColor() << Appearance::Light;
    }

    void appearanceFromWindowColour()
    {
        QFETCH(QColor, window);
        QFETCH(Appearance, expected);
        QCOMPARE(Palette::appearanceForWindowColor(window), expected);
    }

    // A desktop setting of 1 asks for dark and 2 for light, and either beats the window colour.
    // With 0, an unknown number or no answer at all, the window colour decides.
    void desktopAppearance_data()
    {
        QTest::addColumn<std::optional<uint>>("colorScheme");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<Appearance>("expected");
        const QColor light(0xEFEFEF);
        const QColor dark(0x2D2D2D);
        QTest::newRow("prefers dark over a light theme") << std::optional<uint>(1) << light << Appearance::Dark;
        QTest::newRow("prefers light over a dark theme") << std::optional<uint>(2) << dark << Appearance::Light;
        QTest::newRow("no preference: dark theme") << std::optional<uint>(0) << dark << Appearance::Dark;
        QTest::newRow("no preference: light theme") << std::optional<uint>(0) << light << Appearance::Light;
        QTest::newRow("no portal: dark theme") << std::optional<uint>() << dark << Appearance::Dark;
        QTest::newRow("unknown value: theme decides") << std::optional<uint>(7) << light << Appearance::Light;
    }

    void desktopAppearance()
    {
        QFETCH(std::optional<uint>, colorScheme);
        QFETCH(QColor, window);
        QFETCH(Appearance, expected);
        QCOMPARE(Palette::desktopAppearance(colorScheme, window), expected);
    }

    // The desktop switching theme reaches the palette through the
    // application palette, and widgets already shown repaint in the new
    // colours.
    void followsTheDesktopLive()
    {
        // Kept so that the test can put it back at the end, since cleanup() resets only the
        // overrides.
        const QPalette original = QApplication::palette();
        QWidget shown;
        shown.resize(40, 40);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        // Asks for the shown widget to be repainted when the appearance changes.
        Palette::watch(&shown);

        QPalette darkDesktop = original;
        darkDesktop.setColor(QPalette::Window, QColor(0x202020));
        // Created before the palette switch, so that the signal it causes is counted.
        QSignalSpy changed(&Palette::instance(), &Palette::appearanceChanged);
        QApplication::setPalette(darkDesktop);
        // The change arrives through the event loop, so the check retries until it does. The count
        // after it makes sure that one switch gives one signal.
        QTRY_COMPARE(Palette::appearance(), Appearance::Dark);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Palette::ink(), QColor(0xE6F1F8));

        // An override wins over the desktop until it is lifted.
        Palette::setAppearanceOverride(Appearance::Light);
        QCOMPARE(Palette::appearance(), Appearance::Light);
        Palette::setAppearanceOverride(std::nullopt);
        // Lifting the override goes back to what the desktop says now, which is still the dark
        // palette set above.
        QCOMPARE(Palette::appearance(), Appearance::Dark);

        QApplication::setPalette(original);
        // This relies on the starting palette being a light one.
        QTRY_COMPARE(Palette::appearance(), Appearance::Light);
    }

    void overrideSignalsOnlyOnChange()
    {
        // Set before the spy exists, so a switch from the desktop's own appearance to Light is not
        // counted. Setting the same value again must then stay silent.
        Palette::setAppearanceOverride(Appearance::Light);
        QSignalSpy changed(&Palette::instance(), &Palette::appearanceChanged);
        Palette::setAppearanceOverride(Appearance::Light);
        QCOMPARE(changed.count(), 0);
        Palette::setAppearanceOverride(Appearance::Dark);
        QCOMPARE(changed.count(), 1);
        // The first argument of the first signal carries the new appearance.
        QCOMPARE(changed.at(0).at(0).value<Appearance>(), Appearance::Dark);
    }

    // Both values are forced in turn, so the result does not depend on the motion setting of the
    // desktop.
    void reduceMotionOverride()
    {
        Palette::setReduceMotionOverride(true);
        QVERIFY(Palette::reduceMotion());
        Palette::setReduceMotionOverride(false);
        QVERIFY(!Palette::reduceMotion());
    }

    void inputFrameGeometry()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        layout->addWidget(field);
        inputFrame(field, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The field sits in a layout, which must respect the height given to inputFrame() and not
        // stretch it.
        QCOMPARE(field->height(), 30);
        // The style's own frame has to be off, or it would be drawn together with the surface.
        QVERIFY(!field->hasFrame());
        // The text's left edge, where the cursor stands before the first
        // character (the cursor's rectangle is centred on that line).
        field->setText(QStringLiteral("word"));
        field->setCursorPosition(0);
        const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Half the width is added to get from the rectangle's left edge to the line at its centre.
        QCOMPARE(cursor.left() + cursor.width() / 2, inputFrameTextInset);
        // On macOS the system would otherwise draw its own focus ring around the field.
        QVERIFY(!field->testAttribute(Qt::WA_MacShowFocusRect));
    }

    // The surface is painted by the field itself, so a click on its outline
    // lands on the field.
    void outlineClickReachesTheControl()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *other = new QLineEdit(&window);
        auto *field = new QLineEdit(&window);
        layout->addWidget(other);
        layout->addWidget(field);
        inputFrame(field, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus is first put elsewhere. If the field already had it, the last check would pass
        // without the click doing anything.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        // The leftmost column at mid height, which is on the outline and not in the text area.
        const QPoint outline(0, field->height() / 2);
        // childAt() expects window coordinates, hence the mapping. A separate widget laid over the
        // field to draw the outline would be found here instead.
        QCOMPARE(window.childAt(field->mapTo(&window, outline)), field);
        QTest::mouseClick(field, Qt::LeftButton, {}, outline);
        QTRY_VERIFY(field->hasFocus());
    }

    void surfaceColoursFollowAppearance()
    {
        QWidget surface;
        surface.resize(80, 30);
        controlSurface(&surface);
        controlSurface(&surface); // applying twice paints once
        // The surface is kept up by one child object, and the second call must not add another.
        QCOMPARE(surface.children().size(), 1);

        Palette::setAppearanceOverride(Appearance::Light);
        // grab() renders the widget without showing it. The pixel at 40,15 is the centre of the 80
        // by 30 surface, away from the outline, so it shows the plain fill.
        QImage light = surface.grab().toImage();
        QCOMPARE(light.pixelColor(40, 15), QColor(0xFFFFFF));

        Palette::setAppearanceOverride(Appearance::Dark);
        QImage dark = surface.grab().toImage();
        // The same widget is grabbed again, so the surface has to look up its colour at paint time
        // or be updated on the switch.
        QCOMPARE(dark.pixelColor(40, 15), QColor(0x263542));
    }

    // A framed field shows the surface, not the style's own base, and its
    // text takes the palette's colours in either appearance.
    void inputFrameColours()
    {
        QLineEdit field;
        field.resize(120, 30);
        inputFrame(&field, 30);
        field.setPlaceholderText(QStringLiteral("查词"));
        Palette::setAppearanceOverride(Appearance::Dark);
        // The pixel at x 100 lies to the right of the two-character placeholder, so it shows the
        // fill and not a glyph. The value is the dark control colour from colours_data().
        QCOMPARE(field.grab().toImage().pixelColor(100, 15), QColor(0x263542));
        // Typed text takes the ink colour and the placeholder the muted one.
        QCOMPARE(field.palette().color(QPalette::Text), QColor(0xE6F1F8));
        QCOMPARE(field.palette().color(QPalette::PlaceholderText), QColor(0xACC3D3));
        Palette::setAppearanceOverride(Appearance::Light);
        // The same field must follow the switch back, so its palette cannot be set just once when
        // the frame is applied.
        QCOMPARE(field.palette().color(QPalette::Text), QColor(0x25384A));
    }
};

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
