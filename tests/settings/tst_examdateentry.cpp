// The exam date entry offscreen: the year list, typing, stepping and picking
// in its boxes, the message under them, and what reaches the stored date.
#include "settings/examdateentry.h"
#include "ui/kit/dropdownlist.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The time defaults to midnight, which is also the time an edited date is stored with. The other
// time used here, 15:30, therefore marks a date that was not rewritten.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

// Drives the real widget with key events and clicks, then compares three things that can differ:
// the text in the boxes, the message and the stored date. While typing, a valid date is stored at
// once, whereas invalid text stays visible beside the last stored date.
class TestExamDateEntry : public QObject
{
    Q_OBJECT

private slots:
    void yearList_data()
    {
        QTest::addColumn<int>("bound");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("count");
        // The span runs from 2 years before the first argument to 25 after it: 2024 to 2051, which
        // is 28 years.
        QTest::newRow("within the span") << 2026 << 2024 << 2051 << 28;
        // A year outside the span is added alone, without filling the gap: 28 + 1 = 29 entries,
        // with 2060 directly after 2051.
        QTest::newRow("later than the span") << 2060 << 2024 << 2060 << 29;
        QTest::newRow("earlier than the span") << 2020 << 2020 << 2051 << 29;
    }

    void yearList()
    {
        QFETCH(int, bound);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, count);
        const QList<int> years = ExamDateEntry::years(2026, bound);
        QCOMPARE(years.first(), first);
        QCOMPARE(years.last(), last);
        QCOMPARE(years.size(), count);
        // Sorting alone would accept equal neighbours; the count above is what rules out a
        // repeated year.
        QVERIFY(std::is_sorted(years.cbegin(), years.cend()));
    }

    // Steps are "BOX:ACTION" with BOX y, m or d and ACTION "type TEXT"
    // (replacing the box's text), "up", "down" or "end" (Return).
    void editing_data()
    {
        QTest::addColumn<QDateTime>("bound");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QDateTime>("stored");
        const QDateTime june = at(2026, 6, 7, 15, 30);
        // The letter is dropped and the full-width zero is read as 0, giving 2, 0, 2, 7. The 9
        // would be a fifth digit and is ignored.
        QTest::newRow("letters dropped, full-width digits read, four kept")
            << june << QStringList{"y:type 2a０279"} << QStringList{"2027", "6", "7"} << "" << at(2027, 6, 7);
        // Four digits make the year complete, so it is judged at once; the stored date keeps its
        // 15:30.
        QTest::newRow("year 0000") << june << QStringList{"y:type 0000"} << QStringList{"0000", "6", "7"}
                                   << "年份应在 1 到 9999 之间。" << june;
        // Three digits may still become a valid year, so there is neither a message nor a save.
        QTest::newRow("a short year waits for the end of editing")
            << june << QStringList{"y:type 203"} << QStringList{"203", "6", "7"} << "" << june;
        QTest::newRow("a short year is padded at the end") << june << QStringList{"y:type 203", "y:end"}
                                                            << QStringList{"0203", "6", "7"} << "" << at(203, 6, 7);
        // Each keystroke that makes a date saves it: "1" on the way to "13".
        QTest::newRow("month 13") << june << QStringList{"m:type 13"} << QStringList{"2026", "13", "7"}
                                  << "月份应在 1 到 12 之间。" << at(2026, 1, 7);
        // Unlike 13, no valid month is passed on the way, so the stored date stays as it was.
        QTest::newRow("month 0") << june << QStringList{"m:type 0"} << QStringList{"2026", "0", "7"}
                                 << "月份应在 1 到 12 之间。" << june;
        // The 4 stores April 7, then the 3 of "31" stores April 3. The full 31 exceeds April's 30
        // days, so the box shows 31 while April 3 stays stored.
        QTest::newRow("day beyond April is not saved")
            << june << QStringList{"m:type 4", "d:type 31"} << QStringList{"2026", "4", "31"}
            << "日期应在 1 到 30 之间。" << at(2026, 4, 3);
        QTest::newRow("and the stored day comes back at the end")
            << june << QStringList{"m:type 4", "d:type 31", "d:end"} << QStringList{"2026", "4", "3"} << ""
            << at(2026, 4, 3);
        // 2028 is a leap year, so January 31 becomes February 29.
        QTest::newRow("a new month clamps the day") << at(2028, 1, 31) << QStringList{"m:type 2"}
                                                    << QStringList{"2028", "2", "29"} << "" << at(2028, 2, 29);
        // The empty text after "type " just clears the box. An empty box steps as if it held 1, so
        // up gives 2 and not the 7 that would follow the stored June.
        QTest::newRow("up in an empty month") << june << QStringList{"m:type ", "m:up"} << QStringList{"2026", "2", "7"}
                                              << "" << at(2026, 2, 7);
        // Stepping stops at the limit and does not wrap round to December.
        QTest::newRow("down stays at 1") << at(2026, 1, 7) << QStringList{"m:down"} << QStringList{"2026", "1", "7"}
                                         << "" << at(2026, 1, 7);
        QTest::newRow("up stays at 9999") << at(9999, 1, 7) << QStringList{"y:up"} << QStringList{"9999", "1", "7"}
                                          << "" << at(9999, 1, 7);
        QTest::newRow("up keeps four digits") << at(999, 1, 7) << QStringList{"y:up"}
                                              << QStringList{"1000", "1", "7"} << "" << at(1000, 1, 7);
        // Typing the day already stored is no change, so 15:30 survives where a real edit would
        // give midnight.
        QTest::newRow("the same day keeps its time") << june << QStringList{"d:type 7", "d:end"}
                                                     << QStringList{"2026", "6", "7"} << "" << june;
    }

    void editing()
    {
        QFETCH(QDateTime, bound);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, shown);
        QFETCH(QString, error);
        QFETCH(QDateTime, stored);
        ExamDateEntry entry(bound);
        entry.show();
        for (const QString &step : std::as_const(steps)) {
            DateNumberBox *box = step.startsWith('y') ? entry.yearBox() : step.startsWith('m') ? entry.monthBox() : entry.dayBox();
            DateNumberField *field = box->field();
            const QString action = step.mid(2);
            if (action.startsWith("type ")) {
                // The box is emptied first, since typing would otherwise add to the digits already
                // there.
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Backspace);
                // Typed character by character, as text a keyboard or an
                // input method gives (full-width digits included).
                for (const QChar c : action.mid(5))
                    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            } else if (action == "up" || action == "down") {
                QTest::keyClick(field, action == "up" ? Qt::Key_Up : Qt::Key_Down);
            } else {
                QTest::keyClick(field, Qt::Key_Return);
            }
        }
        QCOMPARE((QStringList{entry.yearText(), entry.monthText(), entry.dayText()}), shown);
        // The entry's text is compared above; this reads the line edit itself, so the two cannot
        // drift apart.
        QCOMPARE(entry.yearBox()->field()->text(), shown.at(0));
        QCOMPARE(entry.error(), error);
        // Compares the time as well, which tells an untouched date from one stored again.
        QCOMPARE(entry.date(), stored);
    }

    // A pick from a list saves and then shows the stored date in every box.
    void pickFromTheList()
    {
        ExamDateEntry entry(at(2026, 6, 7));
        QSignalSpy saved(&entry, &ExamDateEntry::dateChanged);
        entry.show();
        entry.monthBox()->chevronButton()->click();
        QVERIFY(entry.monthBox()->dropdown()->expanded());
        // Emits the list's signal directly, so the test does not depend on where a row is drawn.
        emit entry.monthBox()->dropdown()->picked(QVariant(3));
        QCOMPARE(entry.date(), at(2026, 3, 7));
        // Refreshing the boxes after the pick must not count as another edit, hence exactly one
        // signal.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(entry.monthText(), QStringLiteral("3"));
        QCOMPARE(entry.monthBox()->chevronButton()->accessibleName(), QStringLiteral("选择月"));
    }

    void disabledBoxesTakeNoInput()
    {
        ExamDateEntry entry(at(2026, 6, 7));
        entry.setEnabled(false);
        entry.show();
        QTest::keyClicks(entry.yearBox()->field(), "1");
        QCOMPARE(entry.yearText(), QStringLiteral("2026"));
        // Checks the disabled look through the graphics effect set on the box, as the unchanged
        // text says nothing about it.
        QVERIFY(entry.yearBox()->graphicsEffect());
    }
};

// Widgets need a full GUI application, so this is not the guiless main.
QTEST_MAIN(TestExamDateEntry)
#include "tst_examdateentry.moc"
