// The registry that tells the guided tour where its targets are.
#include "ui/kit/tourtargets.h"

#include <QTest>
#include <QWidget>

class TestTourTargets : public QObject
{
    Q_OBJECT

private slots:
    void collectsShownMarksInRootCoordinates()
    {
        QWidget root;
        // The root is never shown, yet `search` is found below: a mark counts unless its widget is
        // hidden relative to the root.
        root.resize(400, 300);
        auto *panel = new QWidget(&root);
        panel->setGeometry(20, 30, 200, 200);
        auto *search = new QWidget(panel);
        search->setGeometry(5, 6, 50, 20);
        TourTargets::mark(search, TourTarget::search);
        auto *hiddenCloud = new QWidget(&root);
        hiddenCloud->setGeometry(0, 0, 10, 10);
        TourTargets::mark(hiddenCloud, TourTarget::cloud);
        hiddenCloud->hide();

        const QHash<TourTarget, QRect> found = TourTargets::collect(&root);
        QCOMPARE(found.size(), 1);
        // The offsets of the nested widgets add up to the root's coordinates: 20 + 5 = 25 across
        // and 30 + 6 = 36 down, with the size unchanged.
        QCOMPARE(found.value(TourTarget::search), QRect(25, 36, 50, 20));
        // The search covers only the widget it is given: this new child has no marks of its own,
        // and those elsewhere under the root do not show up.
        QVERIFY(TourTargets::collect(new QWidget(&root)).isEmpty());
    }

    void laterMarkWinsAndOuterBeatsNested()
    {
        QWidget root;
        root.resize(400, 300);
        auto *first = new QWidget(&root);
        first->setGeometry(0, 0, 10, 10);
        auto *second = new QWidget(&root);
        second->setGeometry(100, 0, 10, 10);
        TourTargets::mark(first, TourTarget::sentences);
        TourTargets::mark(second, TourTarget::sentences);

        auto *outer = new QWidget(&root);
        outer->setGeometry(0, 100, 120, 80);
        auto *inner = new QWidget(outer);
        inner->setGeometry(10, 10, 20, 20);
        TourTargets::mark(outer, TourTarget::cloud);
        // The inner widget is marked last, so by order alone it would win with QRect(10, 110, 20,
        // 20). The outer rectangle expected below shows that nesting overrules order.
        TourTargets::mark(inner, TourTarget::cloud);

        const QHash<TourTarget, QRect> found = TourTargets::collect(&root);
        QCOMPARE(found.value(TourTarget::sentences), QRect(100, 0, 10, 10));
        QCOMPARE(found.value(TourTarget::cloud), QRect(0, 100, 120, 80));
    }
};

QTEST_MAIN(TestTourTargets)
#include "tst_tourtargets.moc"
