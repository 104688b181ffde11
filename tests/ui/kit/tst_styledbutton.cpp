// StyledButton on screen: sizes, hover, press, animation and hit areas.
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"

#include <QEnterEvent>
#include "ui/kit/shapeshadow.h"
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

namespace {

// Sends enter and leave events directly to the widget, so the result does not depend on where the
// real pointer is. sendEvent returns after delivery, which is why the events can live on the
// stack.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

// Measures with the default font at the given size and weight, so the expected widths follow
// whatever fonts the machine has and are not fixed numbers.
int textWidth(const QString &text, int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

class TestStyledButton : public QObject
{
    Q_OBJECT

private slots:
    // Both overrides are process-wide and several tests change them, so they are reset before each
    // test and each data row.
    void init()
    {
        Palette::setAppearanceOverride(Appearance::Light);
        Palette::setReduceMotionOverride(false);
    }

    void sizeHints()
    {
        const QString text = QStringLiteral("查询");
        StyledButton plain(text, QuivButtonStyle{});
        // The button adds a fixed amount to its text width: a text 26 pixels wide gives 56 by 34.
        // The styles below differ in font size, weight, added width and height.
        QCOMPARE(plain.sizeHint(), QSize(textWidth(text, 13, QFont::Medium) + 30, 34));
        StyledButton compactAccent(text, QuivButtonStyle{true, true});
        QCOMPARE(compactAccent.sizeHint(), QSize(textWidth(text, 12, QFont::DemiBold) + 22, 28));
        StyledButton pill(text, PillButtonStyle{true});
        QCOMPARE(pill.sizeHint(), QSize(textWidth(text, 12, QFont::DemiBold) + 22, 27));
        StyledButton lookup(text, LookupButtonStyle{false, true, true, {}});
        QCOMPARE(lookup.sizeHint(), QSize(textWidth(text, 11, QFont::Medium) + 12, 28));
        // The button has not been shown, resized or put in a layout, so its height of 28 must have
        // been set when the style was applied.
        QCOMPARE(lookup.height(), 28);
    }

    // The fixed width is applied after the row-filling one, so it wins.
    void lookupWidthInARow()
    {
        QWidget row;
        row.resize(400, 60);
        auto *layout = new QHBoxLayout(&row);
        auto *fixed = new StyledButton(QStringLiteral("朗读"), LookupButtonStyle{true, false, true, 120}, &row);
        auto *filling = new StyledButton(QStringLiteral("收藏"), LookupButtonStyle{false, false, true, {}}, &row);
        layout->addWidget(fixed);
        layout->addWidget(filling);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(fixed->width(), 120);
        QCOMPARE(fixed->height(), 34);
        // The second button takes what is left of the row. With margins of 9 and a spacing of 6,
        // for example, that is 400 - 18 - 6 - 120 = 256.
        QCOMPARE(filling->width(), row.contentsRect().width() - layout->contentsMargins().left()
                                       - layout->contentsMargins().right() - layout->spacing() - 120);
    }

    void hoverAndPressFollowTheirTargets_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduce motion") << true;
    }

    void hoverAndPressFollowTheirTargets()
    {
        QFETCH(bool, reduceMotion);
        // Set before the button exists, so its transitions run in the mode under test from the
        // start.
        Palette::setReduceMotionOverride(reduceMotion);
        StyledButton button(QStringLiteral("确定"), QuivButtonStyle{});
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        hover(&button, true);
        QVERIFY(button.isHovered());
        if (reduceMotion)
            QCOMPARE(button.currentLook().text, Palette::deep()); // at once, no animation
        // Retries while the event loop runs, which gives the animation time to finish. With
        // reduced motion the line above has already demanded the final colour.
        QTRY_COMPARE(button.currentLook().text, Palette::deep());

        QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
        // Pressing shrinks the button to 97% unless motion is reduced, when the scale stays at 1.
        const qreal pressedScale = reduceMotion ? 1.0 : 0.97;
        // Comparing rounded thousandths, 970 or 1000, tolerates a tiny floating-point difference
        // at the end of the animation.
        QTRY_COMPARE(qRound(button.currentLook().scale * 1000), qRound(pressedScale * 1000));
        QTRY_COMPARE(button.currentLook().fillStart, Palette::wash());

        // Attached between press and release, so the single count shows that the click comes from
        // the release.
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
        QCOMPARE(clicked.count(), 1);
        QTRY_COMPARE(qRound(button.currentLook().scale * 1000), 1000);

        hover(&button, false);
        QVERIFY(!button.isHovered());
        QTRY_COMPARE(button.currentLook().text, Palette::ink());
    }

    void accentShadowFollowsEnabledAndHover()
    {
        StyledButton button(QStringLiteral("开始"), QuivButtonStyle{true, false});
        Palette::setReduceMotionOverride(true);
        // The shadow is the button's graphics effect, so its state can be read directly without
        // painting anything.
        auto *shadow = qobject_cast<ShapeShadow *>(button.graphicsEffect());
        QVERIFY(shadow);
        QVERIFY(shadow->isEnabled());
        // Colour channels are stored with limited precision, so the alpha is compared as a whole
        // percentage: 22 at rest and 34 under the pointer.
        QCOMPARE(qRound(shadow->color().alphaF() * 100), 22);
        QCOMPARE(shadow->blurRadius(), 5.0);
        QCOMPARE(shadow->offset(), QPointF(0, 2));

        hover(&button, true);
        QCOMPARE(qRound(shadow->color().alphaF() * 100), 34);
        QCOMPARE(shadow->blurRadius(), 8.0);

        // Disabled: no shadow, faded, yet the gradient still answers the
        // pointer and the text stays white.
        button.setEnabled(false);
        QVERIFY(!shadow->isEnabled());
        const ChromeLook look = button.currentLook();
        QCOMPARE(look.opacity, 0.42);
        QCOMPARE(look.text, QColor(Qt::white));
        QCOMPARE(look.fillStart, QColor::fromRgbF(0.24f, 0.76f, 1.0f));
    }

    void disabledButtonIsPaintedFaded()
    {
        StyledButton button(QStringLiteral("确定"), QuivButtonStyle{});
        button.resize(button.sizeHint());
        button.setEnabled(false);
        // Changed after the button was built, so the dark fill also shows that the look follows
        // the current appearance.
        Palette::setAppearanceOverride(Appearance::Dark);
        // Dark control fill at 42% over nothing: the colour keeps its hue, the
        // alpha drops.
        QImage image(button.size(), QImage::Format_ARGB32);
        // A clear image, painted with DrawChildren and so without the window background, makes the
        // alpha read below the button's own.
        image.fill(Qt::transparent);
        button.render(&image, {}, {}, QWidget::DrawChildren);
        // Four pixels in from the left at mid-height is past the border and before the label, so
        // the sample is plain fill.
        const QColor centre = image.pixelColor(4, button.height() / 2);
        // An opacity of 0.42 becomes 107 of 255, which rounds back to 42%. The colour check that
        // follows ignores alpha, because rgb() leaves it out.
        QCOMPARE(qRound(centre.alphaF() * 100), 42);
        QCOMPARE(centre.rgb(), QColor(0x263542).rgb());
    }

    void pillHitAreaIsTheCapsule()
    {
        StyledButton pill(QStringLiteral("例句"), PillButtonStyle{});
        pill.resize(pill.sizeHint());
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        QSignalSpy clicked(&pill, &QAbstractButton::clicked);
        // At a height of 27 the rounded end has a radius of 13.5. This corner pixel is about 17
        // from the arc's centre, so it is inside the widget's rectangle but outside the capsule.
        QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
        QCOMPARE(clicked.count(), 1);
    }

    void keyboardActivates()
    {
        StyledButton button(QStringLiteral("确定"), LookupButtonStyle{});
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.setFocus();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // Qt buttons click when Space is released, so one press and release must give exactly one
        // click.
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicked.count(), 1);
    }

    // A ring in the accent colour marks the button the keyboard moved to;
    // a click or the window's first focus shows none.
    void focusRingOnlyForKeyboardFocus()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *first = new StyledButton(QStringLiteral("段落翻译"), LookupButtonStyle{false, true, true, {}}, &window);
        auto *second = new StyledButton(QStringLiteral("截图翻译"), LookupButtonStyle{false, true, true, {}}, &window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Samples the top edge at half the width, above the label. The channel differences are
        // summed: 7 off in all three gives 21 and passes, 8 gives 24 and fails, which leaves room
        // for antialiasing. The accent is read on each call, so the check also works after the
        // appearance changes.
        const auto ringed = [](StyledButton *button) {
            const QImage image = button->grab().toImage();
            const QColor edge = image.pixelColor(image.width() / 2, 1);
            const QColor accent = Palette::accent();
            return std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green())
                       + std::abs(edge.blue() - accent.blue())
                   < 24;
        };
        // A click gives focus for a mouse reason, which separates having focus from showing the
        // ring.
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(first->hasFocus());
        QVERIFY(!ringed(first));
        // Tab order follows creation order here, so focus moves from the first button to the
        // second.
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(second->hasFocus());
        QVERIFY(ringed(second));
        QVERIFY(!ringed(first));
        // Dark too: the accent keeps its colour in both appearances.
        Palette::setAppearanceOverride(Appearance::Dark);
        QVERIFY(ringed(second));
    }

    // On an accent button the accent ring would vanish into the fill: a
    // line in the label's colour inside it shows where the keyboard is.
    void focusOnAnAccentFill()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *first = new StyledButton(QStringLiteral("上一步"), QuivButtonStyle{false, true}, &window);
        auto *next = new StyledButton(QStringLiteral("下一步"), QuivButtonStyle{true, true}, &window);
        layout->addWidget(first);
        layout->addWidget(next);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Just inside the ring, above the label.
        const auto inner = [next] {
            // Grabs a new image on each call, so the same sample can be compared before and after
            // the focus change.
            const QImage image = next->grab().toImage();
            return image.pixelColor(image.width() / 2, 3).lightnessF();
        };
        // Must be taken before Tab is pressed, while the sample still shows the fill.
        const qreal unfocused = inner();
        // Starts from the neighbour so that the Tab key itself brings focus to the accent button.
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        // The light line must exceed 0.85 and the bare fill stay under 0.75. The gap between the
        // limits keeps a slight change of shade from passing for the line.
        QVERIFY(inner() > 0.85);
        QVERIFY(unfocused < 0.75);
    }

    void sidebarRowSelection()
    {
        StyledButton row(QStringLiteral("apple"), SidebarRowStyle{false});
        QCOMPARE(row.sizeHint().height(), SidebarRowStyle::height);
        QCOMPARE(row.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        row.resize(200, SidebarRowStyle::height);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        hover(&row, false); // wherever the offscreen pointer happens to be
        QCOMPARE(row.currentLook().barHeight, 0.0);

        // The style is replaced on the living button, so the bar grows from 0 to 16 and the test
        // waits for it.
        row.setButtonStyle(SidebarRowStyle{true});
        QTRY_COMPARE(row.currentLook().barHeight, 16.0);
        // Checked without a retry, so the fill must have settled by the time the bar is at full
        // height.
        QCOMPARE(row.currentLook().fillStart, Palette::wash());
        QCOMPARE(row.currentLook().weight, QFont::DemiBold);

        row.setButtonStyle(SidebarRowStyle{false});
        // Height, opacity and fill are awaited separately, as they need not finish in the same
        // frame.
        QTRY_COMPARE(row.currentLook().barHeight, 0.0);
        QTRY_COMPARE(row.currentLook().barOpacity, 0.0);
        QTRY_COMPARE(row.currentLook().fillStart.alpha(), 0);

        // With reduced motion the change is immediate.
        Palette::setReduceMotionOverride(true);
        // The plain comparison below runs no event loop, so an animated change would still be at
        // its start and fail.
        row.setButtonStyle(SidebarRowStyle{true});
        QCOMPARE(row.currentLook().barHeight, 16.0);
    }
};

// Supplies main with a QApplication, which widgets require. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestStyledButton)
#include "tst_styledbutton.moc"
