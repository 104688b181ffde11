/*
 * Checks the flow layout's arithmetic first and its behaviour as a Qt layout after that. The
 * static placements() and sizeThatFits() ask a callback for each child's size, so most tests feed
 * them made-up Children and need no widgets. The placing results are compared as strings, so a
 * failed row shows every rectangle. widgetLayout() then runs the same rules through a real host
 * widget.
 */
#include "ui/kit/morphemeflowlayout.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <limits>

using Params = MorphemeFlowLayout::Params;

// Both types are used as QTest data columns, which store values by meta-type.
Q_DECLARE_METATYPE(MorphemeFlowLayout::Params)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Children of fixed sizes; a child proposed a width keeps its own, except
// the entries marked flexible, which take whatever they are offered.
struct Children
{
    QList<QSizeF> sizes;
    // May be shorter than sizes: value() gives false for an index that is not there, so an empty
    // list means that no child is flexible.
    QList<bool> flexible;
    // Every width offered, in call order. It is mutable because the const measure() hands out a
    // callback that appends to it.
    mutable QList<std::optional<double>> proposals;

    // The callback holds a pointer to this object, so the Children must outlive it. Repeated calls
    // are recorded too, which lets childProposals() see how often a child was measured.
    MorphemeFlowLayout::Measure measure() const
    {
        return [this](int index, std::optional<double> proposed) {
            proposals.append(proposed);
            QSizeF size = sizes[index];
            // With no width proposed even a flexible child keeps its own size. The height stays
            // the same in either case.
            if (proposed && flexible.value(index))
                size.setWidth(*proposed);
            return size;
        };
    }
};

QList<QSizeF> sizes(std::initializer_list<std::pair<double, double>> list)
{
    QList<QSizeF> result;
    for (const auto &[w, h] : list)
        result.append(QSizeF(w, h));
    return result;
}

// Writes each rectangle as "x,y WxH". Whole numbers print without decimals, so 50.0 reads "50" and
// 89.5 stays "89.5".
QString describe(const QList<QRectF> &rects)
{
    QStringList parts;
    for (const QRectF &r : rects)
        parts.append(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    return parts.join(QStringLiteral("; "));
}

} // namespace

class TestMorphemeFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void placing_data()
    {
        QTest::addColumn<Params>("params");
        QTest::addColumn<QList<QSizeF>>("children");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("expected");

        // The four values are the gap between children, the gap between rows, whether the last
        // child stretches, and the least width it must have to stay on its row.
        const Params gap10{10, 6, false, 0};
        // 3 * 40 + 2 * 10 = 140, so a row that fills the width exactly must not wrap.
        QTest::newRow("exact fit stays on the row")
            << gap10 << sizes({{40, 20}, {40, 20}, {40, 20}}) << 140.0 << QStringLiteral("0,0 40x20; 50,0 40x20; 100,0 40x20");
        // The second row starts at 20 + 6 = 26.
        QTest::newRow("one point short wraps the third")
            << gap10 << sizes({{40, 20}, {40, 20}, {40, 20}}) << 139.0 << QStringLiteral("0,0 40x20; 50,0 40x20; 0,26 40x20");
        // The row is 30 high, so the child of 20 sits (30 - 20) / 2 = 5 down.
        QTest::newRow("shorter children centred on the row")
            << gap10 << sizes({{40, 20}, {40, 30}}) << 200.0 << QStringLiteral("0,5 40x20; 50,0 40x30");
        // The child of 300 is cut to 100 and fills its row, so the child after it has to start a
        // third one at 52.
        QTest::newRow("too wide child alone, clamped to the bounds")
            << gap10 << sizes({{30, 20}, {300, 20}, {30, 20}}) << 100.0
            << QStringLiteral("0,0 30x20; 0,26 100x20; 0,52 30x20");
        QTest::newRow("wide first child stays on the first row")
            << gap10 << sizes({{300, 20}}) << 100.0 << QStringLiteral("0,0 100x20");

        const Params stretch{10, 6, true, 80};
        // Row 40 + 10 gap leaves 100 - 50 = 50 < 80: a row of its own, full width.
        QTest::newRow("last moves when too little is left")
            << stretch << sizes({{40, 20}, {10, 24}}) << 100.0 << QStringLiteral("0,0 40x20; 0,26 100x24");
        // 150 - 50 = 100 ... leave 90: 140 - 50 = 90.
        QTest::newRow("last takes the rest of the row")
            << stretch << sizes({{40, 20}, {10, 24}}) << 140.0 << QStringLiteral("0,2 40x20; 50,0 90x24");
        // With nothing before it there is no gap to take off, so it gets all 140.
        QTest::newRow("last alone takes the full width")
            << stretch << sizes({{10, 24}}) << 140.0 << QStringLiteral("0,0 140x24");
        // 130 - 40 - 10 = 80, exactly the minimum, so the comparison must let equality stay on the
        // row.
        QTest::newRow("room equal to the minimum stays")
            << stretch << sizes({{40, 20}, {10, 20}}) << 130.0 << QStringLiteral("0,0 40x20; 50,0 80x20");

        // With a minimum of 0 the last child stays as long as the room left is not negative: 100 -
        // 90 - 10 = 0 and 100 - 89.5 - 10 = 0.5 both stay and are raised to width 1, while 100 -
        // 95 - 10 = -5 wraps.
        const Params stretchZero{10, 6, true, 0};
        QTest::newRow("no room left, minimum 0: width 1 on the row")
            << stretchZero << sizes({{90, 20}, {10, 20}}) << 100.0 << QStringLiteral("0,0 90x20; 100,0 1x20");
        QTest::newRow("half a point left: width 1 on the row")
            << stretchZero << sizes({{89.5, 20}, {10, 20}}) << 100.0 << QStringLiteral("0,0 89.5x20; 99.5,0 1x20");
        QTest::newRow("negative room: new row, full width")
            << stretchZero << sizes({{95, 20}, {10, 20}}) << 100.0 << QStringLiteral("0,0 95x20; 0,26 100x20");
    }

    void placing()
    {
        QFETCH(Params, params);
        QFETCH(QList<QSizeF>, children);
        QFETCH(double, width);
        QFETCH(QString, expected);
        // The empty second list means no child adapts, so a stretched width in the result comes
        // from the layout and not from the measuring.
        Children kids{children, {}, {}};
        const auto rects = MorphemeFlowLayout::placements(params, int(children.size()), QRectF(0, 0, width, 500),
                                                           kids.measure());
        QCOMPARE(describe(rects), expected);
    }

    void sizing_data()
    {
        QTest::addColumn<Params>("params");
        QTest::addColumn<QList<QSizeF>>("children");
        QTest::addColumn<std::optional<double>>("proposal");
        QTest::addColumn<QSizeF>("expected");

        const Params gap10{10, 6, false, 0};
        // Without children the proposed width is handed back, with height 0.
        QTest::newRow("no children, width proposed") << gap10 << QList<QSizeF>{} << std::optional<double>(120) << QSizeF(120, 0);
        QTest::newRow("no children, ideal") << gap10 << QList<QSizeF>{} << std::optional<double>() << QSizeF(0, 0);
        // 40 + 60 + 50 plus two gaps of 10 is 170, and the tallest child gives 30.
        QTest::newRow("ideal is one row")
            << gap10 << sizes({{40, 20}, {60, 30}, {50, 10}}) << std::optional<double>() << QSizeF(170, 30);
        // An infinite width must not come back as the result; it counts as no limit and gives 40 +
        // 10 + 60 = 110.
        QTest::newRow("infinite proposal is the ideal")
            << gap10 << sizes({{40, 20}, {60, 30}})
            << std::optional<double>(std::numeric_limits<double>::infinity()) << QSizeF(110, 30);
        // The width returned is the 139 proposed, although the longer row uses only 90. The height
        // is 20 + 6 + 30 = 56.
        QTest::newRow("two rows with line spacing")
            << gap10 << sizes({{40, 20}, {40, 20}, {40, 30}}) << std::optional<double>(139) << QSizeF(139, 56);
        // With no width there is no rest of the row to fill, so the last child keeps its own 10:
        // 40 + 10 + 10 = 60.
        QTest::newRow("ideal never stretches the last")
            << Params{10, 6, true, 80} << sizes({{40, 20}, {10, 24}}) << std::optional<double>() << QSizeF(60, 24);
        // The 50 left is below the minimum of 80, so the last child wraps and the height is 20 + 6
        // + 24 = 50.
        QTest::newRow("stretched last on its own row")
            << Params{10, 6, true, 80} << sizes({{40, 20}, {10, 24}}) << std::optional<double>(100) << QSizeF(100, 50);
    }

    void sizing()
    {
        QFETCH(Params, params);
        QFETCH(QList<QSizeF>, children);
        QFETCH(std::optional<double>, proposal);
        QFETCH(QSizeF, expected);
        Children kids{children, {}, {}};
        QCOMPARE(MorphemeFlowLayout::sizeThatFits(params, int(children.size()), proposal, kids.measure()), expected);
    }

    // What each child is offered: the proposal (or nothing) while sizing, the
    // bounds' width while placing; each child measured once per pass.
    void childProposals()
    {
        Children kids{sizes({{40, 20}, {40, 20}}), {false, true}, {}};
        MorphemeFlowLayout::sizeThatFits({10, 6, false, 0}, 2, std::nullopt, kids.measure());
        // Exactly two entries for two children also proves that neither was measured twice.
        QCOMPARE(kids.proposals, (QList<std::optional<double>>{std::nullopt, std::nullopt}));

        kids.proposals.clear();
        MorphemeFlowLayout::sizeThatFits({10, 6, false, 0}, 2, 300.0, kids.measure());
        QCOMPARE(kids.proposals, (QList<std::optional<double>>{300.0, 300.0}));

        // A flexible ordinary child offered the full width fills a row.
        kids.proposals.clear();
        // The bounds start at 5,7 to show that results include that origin. The second child takes
        // the 200 offered, cannot fit beside the first, and lands at 7 + 20 + 6 = 33.
        const auto rects = MorphemeFlowLayout::placements({10, 6, false, 0}, 2, QRectF(5, 7, 200, 100), kids.measure());
        QCOMPARE(kids.proposals, (QList<std::optional<double>>{200.0, 200.0}));
        QCOMPARE(describe(rects), QStringLiteral("5,7 40x20; 5,33 200x20"));
    }

    // The Qt layout: heightForWidth follows the rows, and widgets land where
    // the rows put them (rounded only at the end).
    void widgetLayout()
    {
        QWidget host;
        auto *layout = new MorphemeFlowLayout({10, 6, false, 0}, &host);
        QList<QWidget *> chips;
        for (int i = 0; i < 3; ++i) {
            auto *chip = new QWidget(&host);
            chip->setFixedSize(40, 20);
            layout->addWidget(chip);
            chips.append(chip);
        }
        QVERIFY(layout->hasHeightForWidth());
        QCOMPARE(layout->heightForWidth(140), 20);
        // One point less than the 140 needed gives two rows: 20 + 6 + 20 = 46.
        QCOMPARE(layout->heightForWidth(139), 46);
        QCOMPARE(layout->sizeHint(), QSize(140, 20));
        // The minimum is the widest chip, not the whole row, so the host may shrink until each
        // chip has its own row.
        QCOMPARE(layout->minimumSize().width(), 40);

        // Set by hand, so the host need not be shown. Its chips still count, since a child of an
        // unshown host is not itself explicitly hidden.
        layout->setGeometry(QRect(0, 0, 139, 46));
        QCOMPARE(chips[2]->geometry(), QRect(0, 26, 40, 20));
        QCOMPARE(chips[1]->geometry(), QRect(50, 0, 40, 20));

        // Hidden children take no place.
        chips[1]->hide();
        // The rectangle is the same as before, so the layout must work out the rows again even
        // when its geometry has not changed. The third chip moves up to 40 + 10 = 50.
        layout->setGeometry(QRect(0, 0, 139, 46));
        QCOMPARE(chips[2]->geometry(), QRect(50, 0, 40, 20));

        // An expanding last child takes the rest of the row.
        layout->setParams({10, 6, true, 30});
        auto *field = new QWidget(&host);
        // The stretching is meant for a widget that can grow sideways; the fixed vertical policy
        // keeps its height out of it.
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        field->setMinimumHeight(24);
        layout->addWidget(field);
        // Shown again so that all three chips stand before the field: 3 * 40 + 3 * 10 = 150, which
        // leaves 50 of 200, above the minimum of 30.
        chips[1]->show();
        layout->setGeometry(QRect(0, 0, 200, 100));
        QCOMPARE(field->geometry().left(), 150);
        QCOMPARE(field->geometry().width(), 50);
    }
};

QTEST_MAIN(TestMorphemeFlowLayout)
#include "tst_morphemeflowlayout.moc"
