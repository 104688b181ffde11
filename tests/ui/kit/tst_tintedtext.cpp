// TintedLabel: wrapped text takes the height of its lines, whenever its text
// is given, and its colour follows the appearance.
#include "ui/kit/palette.h"
#include "ui/kit/tintedtext.h"

#include <QTest>
#include <QVBoxLayout>

// Each test reads the label straight after the call that should have updated it, so the label must
// keep its height, accessible name and colour current by itself.
class TestTintedText : public QObject
{
    Q_OBJECT

private slots:
    void wrappedLabelIsAsTallAsItsLines_data()
    {
        // The rows cross both call orders with spacing 0 and 6, because either setWrapping or
        // setPlainText can be the last call to change the needed height.
        QTest::addColumn<bool>("textFirst");
        QTest::addColumn<qreal>("lineSpacing");
        QTest::newRow("text, then wrapping") << true << qreal(0);
        QTest::newRow("wrapping, then text") << false << qreal(0);
        QTest::newRow("text, then wrapping with line spacing") << true << qreal(6);
        QTest::newRow("wrapping with line spacing, then text") << false << qreal(6);
    }

    void wrappedLabelIsAsTallAsItsLines()
    {
        QFETCH(bool, textFirst);
        QFETCH(qreal, lineSpacing);
        const QString text = QStringLiteral("The committee decided to abandon the project after months of debate.");
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        // In the rows with wrapping first, the label starts with an empty string, so setWrapping
        // runs before there is any text to measure.
        auto *label = new TintedLabel(textFirst ? text : QString(), 13.5, QFont::Normal, &Palette::ink, &panel);
        label->setWrapping(lineSpacing);
        if (!textFirst)
            label->setPlainText(text);
        layout->addWidget(label);
        // The stretch takes the spare part of the 400-high panel. Without it the layout could give
        // that space to the label, and the height comparison would fail.
        layout->addStretch(1);
        panel.resize(700, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        QVERIFY(label->hasHeightForWidth());
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
        // One line at this width: no room kept for lines it does not have.
        QVERIFY(label->height() < 2 * label->fontMetrics().height());
        QCOMPARE(label->accessibleName(), text);
    }

    void colourFollowsTheAppearance()
    {
        Palette::setAppearanceOverride(Appearance::Light);
        TintedLabel label(QStringLiteral("词"), 12, QFont::Normal, &Palette::ink);
        const QColor light = label.palette().color(QPalette::WindowText);
        QCOMPARE(light, Palette::ink());
        Palette::setAppearanceOverride(Appearance::Dark);
        // Nothing is called on the label between the two readings, so the switch to Dark has to
        // reach an existing label without help from its owner.
        QCOMPARE(label.palette().color(QPalette::WindowText), Palette::ink());
        QVERIFY(label.palette().color(QPalette::WindowText) != light);
        // The override is shared static state, so it is cleared rather than left at Dark for
        // whatever runs next.
        Palette::setAppearanceOverride(std::nullopt);
    }
};

QTEST_MAIN(TestTintedText)
#include "tst_tintedtext.moc"
