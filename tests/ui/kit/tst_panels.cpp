// Card, DialogHeader and OwlImage.
#include "ui/kit/card.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/owlimage.h"
#include "ui/kit/palette.h"

#include <QAbstractButton>
#include <QBuffer>
#include "ui/kit/shapeshadow.h"
#include "ui/kit/styledbutton.h"
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

// Qt Test runs the private slots as separate tests, and a slot ending in _data supplies the rows
// for the slot it is named after. Many checks read pixels from grabbed images, so the expected
// colours hold for the appearance set in init.
class TestPanels : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and again for each data row, so the Dark override set by
    // cardFollowsTheAppearance does not leak into later colour checks.
    void init() { Palette::setAppearanceOverride(Appearance::Light); }

    void shapeShadowBlursTheOutline()
    {
        // A 20-pixel square, no corner radius, blur 4. The padding comes back through the last
        // argument and is added on both sides, 20 + 2 * 5 = 30, so a mask coordinate is the
        // outline coordinate plus 5.
        const QRectF outline(0, 0, 20, 20);
        int padding = 0;
        const QImage mask = RoundedShadow::blurredMask(outline, 0, 4, 1.0, padding);
        QCOMPARE(padding, 5);
        QCOMPARE(mask.size(), QSize(30, 30));
        const auto alpha = [&mask](int x, int y) { return qAlpha(mask.pixel(x, y)); };
        // Solid inside, fading across the edge, gone at the padding's rim.
        QCOMPARE(alpha(15, 15), 255);
        // Column 5 is the first one inside the outline, where a blurred edge is roughly half
        // covered. The wide range around 128 avoids tying the test to one blur kernel.
        QVERIFY(alpha(5, 15) > 64 && alpha(5, 15) < 192);
        QVERIFY(alpha(3, 15) < alpha(5, 15));
        QCOMPARE(alpha(0, 15), 0);
        // A large outline is drawn from its blurred corners with the middle
        // stretched; it must look like the whole outline blurred.
        QWidget page;
        // Black at alpha a over a white page leaves 255 - a in the red channel, so a mask alpha of
        // 100 must show up as 155. That makes the screenshot comparable with the mask.
        page.resize(300, 200);
        page.setAutoFillBackground(true);
        QPalette white = page.palette();
        white.setColor(QPalette::Window, Qt::white);
        page.setPalette(white);
        auto *box = new QWidget(&page);
        box->setGeometry(50, 40, 200, 100);
        // The callback turns the widget's bounds into the shape to shadow, here with corners of
        // radius 10. Setting the effect makes the box its owner, and the page owns the box, so
        // nothing is deleted by hand.
        auto *shadow = new ShapeShadow([](const QRectF &bounds) { return ShapeShadow::Rounded{bounds, 10}; }, box);
        shadow->setColor(Qt::black);
        shadow->setBlurRadius(8);
        shadow->setOffset(QPointF(0, 4));
        box->setGraphicsEffect(shadow);
        const QImage shot = page.grab().toImage();
        int wholePadding = 0;
        const QImage whole = RoundedShadow::blurredMask(QRectF(0, 0, 200, 100), 10, 8, 1.0, wholePadding);
        // The box covers x 50 to 249 and y 40 to 139, so these points see shadow alone: below the
        // middle, near a lower corner, beyond the right edge, and farther below.
        for (const QPoint below : {QPoint(150, 146), QPoint(60, 146), QPoint(254, 100), QPoint(120, 150)}) {
            // The box starts at (50, 40) and the shadow is shifted down by 4, hence (50, 44).
            // Point (150, 146) becomes (100, 102), just past the 100-pixel height, and the padding
            // then moves it into mask coordinates.
            const QPoint inMask = below - QPoint(50, 44) + QPoint(wholePadding, wholePadding);
            const int expected = 255 - qAlpha(whole.pixel(inMask));
            QVERIFY2(std::abs(qRed(shot.pixel(below)) - expected) <= 12,
                     qPrintable(QStringLiteral("at %1,%2: %3 vs %4").arg(below.x()).arg(below.y())
                                    .arg(qRed(shot.pixel(below))).arg(expected)));
        }

        // Without a blur the mask is the outline itself.
        const QImage sharp = RoundedShadow::blurredMask(outline, 0, 0, 1.0, padding);
        // The step is one pixel wide: the outline's first pixel is opaque and its left neighbour
        // is clear. The call above has rewritten padding, so the value read here belongs to this
        // mask.
        QCOMPARE(qAlpha(sharp.pixel(padding, padding)), 255);
        QCOMPARE(qAlpha(sharp.pixel(padding - 1, padding)), 0);
    }

    void cardInsetsItsContent_data()
    {
        QTest::addColumn<int>("padding");
        QTest::newRow("no padding") << 0;
        QTest::newRow("page padding") << 16;
    }

    void cardInsetsItsContent()
    {
        QFETCH(int, padding);
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *card = new Card(padding, &page);
        auto *content = new QLabel(QStringLiteral("释义"), card);
        // Keeps the label at its size hint. A label stretched by the card's layout would upset the
        // sampling below, which relies on the middle of the card being empty.
        content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        card->addContent(content);
        layout->addWidget(card);
        layout->addStretch(1);
        page.resize(300, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // Full width offered, content leading-aligned at the padding.
        QCOMPARE(card->width(), page.width() - layout->contentsMargins().left() - layout->contentsMargins().right());
        QCOMPARE(content->pos(), QPoint(padding, padding));
        QCOMPARE(card->sizeHint().height(), content->sizeHint().height() + 2 * padding);

        // The corners, border and shadow are there whatever the padding; the
        // shadow comes from a plate just beneath the card, not an effect.
        QVERIFY(!card->graphicsEffect());
        // The plate is a sibling of the card because Qt clips a child to its parent's rectangle,
        // and the shadow has to reach past the card's edges.
        QWidget *plate = card->shadowPlate();
        QCOMPARE(plate->parentWidget(), &page);
        QVERIFY(plate->isVisible());
        QVERIFY(plate->geometry().contains(card->geometry()));
        const QImage image = page.grab().toImage();
        const QPoint origin = card->pos();
        // The page well below the card, beyond the shadow's reach.
        const QColor background = image.pixelColor(origin + QPoint(card->width() / 2, card->height() + 40));
        // Outside the 15-pixel corner, the page (barely touched by the shadow).
        const QColor corner = image.pixelColor(origin + QPoint(1, 1));
        // With the arc centred at (15, 15), this pixel is about 19 away and so beyond the radius.
        // White here would mean the card filled its square corner.
        QVERIFY(corner != QColor(Qt::white));
        QVERIFY(qAbs(corner.lightness() - background.lightness()) <= 3);
        // The short label sits at the leading edge, so half the width is bare card even when the
        // padding is 0 and the label takes up the whole height.
        QCOMPARE(image.pixelColor(origin + QPoint(card->width() / 2, card->height() - 8)), QColor(Qt::white));
        // Below the card the shadow darkens the page a little.
        QVERIFY(image.pixelColor(origin + QPoint(card->width() / 2, card->height() + 3)).lightness()
                < background.lightness());
    }

    // A call-to-action button casts its shadow inside a card (an effect inside
    // what used to be an effect, which Qt cannot paint onto a window), and
    // the plate follows the card when it moves or hides.
    void cardHoldsShadowedButtonsAndItsPlateFollows()
    {
        QWidget page;
        page.resize(320, 220);
        auto *card = new Card(16, &page);
        card->addContent(new StyledButton(QStringLiteral("翻译"), QuivButtonStyle{true, false}, card));
        card->setGeometry(20, 20, 200, 90);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!page.grab().isNull());
        page.repaint();

        // No event loop runs between the move and the check, so the plate has to follow at once.
        // The hide and show below are held to the same.
        card->move(60, 80);
        QVERIFY(card->shadowPlate()->geometry().contains(card->geometry()));
        card->hide();
        QVERIFY(card->shadowPlate()->isHidden());
        card->show();
        QVERIFY(!card->shadowPlate()->isHidden());
        // This new parent is not shown, so the check is on the plate's parent and not on its
        // visibility.
        auto *elsewhere = new QWidget(&page);
        card->setParent(elsewhere);
        QCOMPARE(card->shadowPlate()->parentWidget(), elsewhere);
        delete card;
        // A plate released with deleteLater would still be a child here, as no event loop is
        // running. Delivering the deferred deletes first lets the count of 0 prove that the plate
        // goes with its card.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(elsewhere->findChildren<QWidget *>().size(), 0);
    }

    void cardFollowsTheAppearance()
    {
        Card card(8);
        card.resize(100, 60);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Changed after the card is on screen, so the dark fill shows that the colour is not kept
        // from construction.
        Palette::setAppearanceOverride(Appearance::Dark);
        QCOMPARE(card.grab().toImage().pixelColor(50, 30), QColor(0x202C37));
    }

    void headerLayout()
    {
        DialogHeader header(QStringLiteral("查词历史"), [] {});
        header.resize(400, 80);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // A height of 80 was asked for above; the header holds its own 45.
        QCOMPARE(header.height(), 45);
        QAbstractButton *close = header.closeButton();
        QCOMPARE(close->size(), QSize(16, 16));
        QCOMPARE(close->x(), 16);
        // Centring 16 pixels in 45 gives y = 14.5, so the tolerance accepts both 14 and 15.
        QVERIFY(qAbs(close->y() + 8 - 22.5) <= 1); // centred vertically
        QCOMPARE(close->toolTip(), QStringLiteral("关闭查词历史"));
        QCOMPARE(close->accessibleName(), QStringLiteral("关闭查词历史"));
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);

        auto *title = header.findChild<QLabel *>();
        QCOMPARE(title->text(), QStringLiteral("查词历史"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        // QRect::right() is the last column inside the button, 16 + 16 - 1 = 31. Adding 1 steps
        // past it and 12 is the gap, so the title starts at 44.
        QCOMPARE(title->x(), close->geometry().right() + 1 + 12);

        const QImage image = header.grab().toImage();
        QCOMPARE(image.pixelColor(200, 44), QColor(0xE2EAF2)); // the bottom line
        QCOMPARE(image.pixelColor(200, 10), QColor(0xF9FCFF));
    }

    void headerTitleIsNeverMarkup()
    {
        DialogHeader header(QStringLiteral("<b>单词本</b>"), [] {});
        // Shown literally: Qt would render the raw string's tag in bold.
        const QString tip = header.closeButton()->toolTip();
        // The tooltip is escaped because Qt guesses whether a tooltip is rich text. The accessible
        // name below is not rendered, so it keeps the raw title.
        QCOMPARE(tip, plainToolTip(QStringLiteral("关闭<b>单词本</b>")));
        QVERIFY(!tip.contains(QLatin1String("<b>")));
        QCOMPARE(header.closeButton()->accessibleName(), QStringLiteral("关闭<b>单词本</b>"));
        QCOMPARE(header.findChild<QLabel *>()->textFormat(), Qt::PlainText);
        header.setTitle(QStringLiteral("错题本"));
        QCOMPARE(header.closeButton()->toolTip(), QStringLiteral("关闭错题本"));
    }

    void closeCallsTheLatestOperation()
    {
        QStringList calls;
        DialogHeader header(QStringLiteral("学习"), [&] { calls << QStringLiteral("first"); });
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // Replaces the operation given to the constructor and does not add to it, so one click
        // must leave a single entry in calls.
        header.setClose([&] { calls << QStringLiteral("second"); });
        QTest::mouseClick(header.closeButton(), Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(calls, QStringList{QStringLiteral("second")});
    }

    void closeMayDestroyItsHeader()
    {
        auto *header = new DialogHeader(QStringLiteral("学习"), {});
        bool closed = false;
        header->setClose([&] {
            // Set before the delete, because the header's destruction may also destroy this
            // running closure.
            closed = true;
            delete header;
        });
        header->show();
        QVERIFY(QTest::qWaitForWindowExposed(header));
        // Deleting the header from inside its close operation is a common
        // sheet pattern; deleteLater would be kinder, but it must not crash.
        QPointer<QAbstractButton> button = header->closeButton();
        // A direct call runs click() on this stack, so the header and its button are destroyed
        // while the click is still being handled.
        QMetaObject::invokeMethod(button, "click", Qt::DirectConnection);
        QVERIFY(closed);
    }

    void logoLoading_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file
        QTest::addColumn<bool>("loads");
        QImage picture(40, 20, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QByteArray png;
        // The PNG is encoded in memory, which spares the test a picture file of its own.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        QTest::newRow("a real picture") << png << true;
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not a picture") << QByteArray("owl\n") << false;
    }

    void logoLoading()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, loads);
        QTemporaryDir resources;
        if (!contents.isEmpty()) {
            // The file object ends with this block, which closes it and flushes the bytes to disk
            // before loadLogo reads them.
            QFile file(resources.filePath(QStringLiteral("owl-logo.png")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        // A missing file and undecodable contents both give an empty optional.
        const std::optional<QImage> logo = OwlImage::loadLogo(resources.path());
        QCOMPARE(logo.has_value(), loads);
        if (loads)
            QCOMPARE(logo->size(), QSize(40, 20));
    }

    void logoFitsItsFrame()
    {
        QImage wide(40, 20, QImage::Format_ARGB32);
        wide.fill(Qt::red);
        OwlImage logo(wide);
        logo.resize(30, 30);
        QVERIFY(!logo.showsFallback());
        // The scale is the smaller of 30 / 40 and 30 / 20, so 0.75. The picture becomes 30 by 15,
        // and (30 - 15) / 2 = 7.5 centres it vertically.
        QCOMPARE(logo.pictureRect(), QRectF(0, 7.5, 30, 15));
    }

    void missingLogoShowsTheBookInDeep()
    {
        OwlImage fallback(std::nullopt);
        fallback.resize(30, 30);
        QVERIFY(fallback.showsFallback());
        QCOMPARE(fallback.pictureRect(), QRectF(0, 0, 30, 30));
        QImage image(fallback.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the window background, so the image stays
        // transparent where the symbol does not paint.
        fallback.render(&image, {}, {}, QWidget::DrawChildren);
        // Somewhere in the symbol's body the colour is exactly deep.
        bool foundDeep = false;
        // Antialiased edges blend the colour, so one exact match anywhere is enough. Both loop
        // conditions test the flag, which ends the whole scan at the first hit.
        for (int y = 0; y < image.height() && !foundDeep; ++y)
            for (int x = 0; x < image.width() && !foundDeep; ++x)
                foundDeep = image.pixelColor(x, y) == Palette::deep();
        QVERIFY(foundDeep);
    }
};

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
