/*
 * Checks the bookkeeping of a practice run with no clock, engine or view: how a word list is
 * cleaned and dealt in groups of at most ten, where a rated card goes in the queue, and how a
 * saved snapshot is fitted to a list that may have changed since. The tests read and write the
 * practice's public fields directly, and clearing the queue stands for a group that has been
 * finished. The cursor counts the words dealt so far, and the cards still queued lie right before
 * it in the word list.
 */
#include "study/cards/flashcardpractice.h"

#include <QtTest>

using Answer = FlashcardPractice::Answer;

// A table column stores its cells by meta type, so the snapshot has to be declared as one. The
// macro specializes a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(FlashcardProgressSnapshot)

namespace {

// The constructor deals a queue of its own; overwriting it afterwards gives the test exactly the
// order it names.
FlashcardPractice withQueue(const QStringList &queue)
{
    FlashcardPractice practice(queue, std::nullopt);
    practice.queue = queue;
    return practice;
}

// Cursor, group number and group size are three integers in a row that the compiler cannot tell
// apart, so their order matters at each call.
FlashcardProgressSnapshot saved(QStringList words, qint64 cursor, qint64 group, qint64 count, QStringList queue)
{
    FlashcardProgressSnapshot snapshot;
    snapshot.words = std::move(words);
    snapshot.cursor = cursor;
    snapshot.groupNumber = group;
    snapshot.groupWordCount = count;
    snapshot.queue = std::move(queue);
    return snapshot;
}

// The words w1, w2 and so on are distinct, so cleaning drops none and the count stays what was
// asked for.
QStringList numbered(int count)
{
    QStringList words;
    for (int i = 1; i <= count; ++i)
        words.append(QStringLiteral("w%1").arg(i));
    return words;
}

} // namespace

class TestFlashcardPractice : public QObject
{
    Q_OBJECT
private slots:
    void cleansAndDealsGroups()
    {
        // Words are trimmed, empty ones dropped, and of two that differ only in case the first
        // spelling stays.
        QCOMPARE(FlashcardPractice::normalize({QStringLiteral("  Apple "), QStringLiteral("apple"), QString(),
                                               QStringLiteral("Pear")}),
                 (QStringList{QStringLiteral("Apple"), QStringLiteral("Pear")}));

        // The constructor already deals the first ten words, which is why its size opens the list.
        // Each clearing then allows one more deal, 10 and 5, until the fourth is refused and ends
        // the loop.
        FlashcardPractice practice(numbered(25), std::nullopt);
        QList<qint64> sizes{practice.groupWordCount};
        while (true) {
            practice.queue.clear();
            if (!practice.startNextGroup())
                break;
            sizes.append(practice.groupWordCount);
        }
        QCOMPARE(sizes, (QList<qint64>{10, 10, 5}));
        // The refused deal leaves the group number at 3 instead of counting a group that has no
        // words.
        QCOMPARE(practice.groupNumber, 3);

        FlashcardPractice empty({}, std::nullopt);
        QCOMPARE(empty.groupNumber, 0);
        QVERIFY(empty.queue.isEmpty());
        QVERIFY(!empty.startNextGroup());
        QVERIFY(!empty.hasProgress());

        // A group that is still running is neither replaced nor extended.
        FlashcardPractice running(numbered(3), std::nullopt);
        QVERIFY(!running.startNextGroup());
        QCOMPARE(running.queue.size(), 3);
    }

    void ratings_data()
    {
        QTest::addColumn<QStringList>("queue");
        // The rating travels as an int and is cast back to Answer in the test, so the enum needs
        // no meta type of its own.
        QTest::addColumn<int>("rating");
        QTest::addColumn<QStringList>("after");
        const auto l = [](const char *letters) { return QString::fromLatin1(letters).split(QLatin1Char(','), Qt::SkipEmptyParts); };
        QTest::newRow("vague goes behind three") << l("a,b,c,d,e") << int(Answer::vague) << l("b,c,d,a,e");
        // With fewer than three cards behind it the vague card goes to the end, so the insert
        // position must be limited by the queue's length.
        QTest::newRow("vague with two") << l("a,b") << int(Answer::vague) << l("b,a");
        QTest::newRow("vague alone") << l("a") << int(Answer::vague) << l("a");
        QTest::newRow("forgotten goes last") << l("a,b,c") << int(Answer::forgotten) << l("b,c,a");
        QTest::newRow("known leaves") << l("a,b") << int(Answer::known) << l("b");
        QTest::newRow("empty queue") << QStringList() << int(Answer::forgotten) << QStringList();
    }
    void ratings()
    {
        QFETCH(QStringList, queue);
        QFETCH(int, rating);
        QFETCH(QStringList, after);
        FlashcardPractice practice = withQueue(queue);
        practice.answer(Answer(rating));
        QCOMPARE(practice.queue, after);
    }

    void progress()
    {
        FlashcardPractice fresh(numbered(5), std::nullopt);
        QCOMPARE(fresh.groupNumber, 1);
        QVERIFY(!fresh.hasProgress());
        // A vague rating keeps the word queued, so five cards remain. The queue's size alone
        // therefore cannot tell this run from a fresh one.
        FlashcardPractice vague = fresh;
        vague.answer(Answer::vague);
        QVERIFY(vague.hasProgress());
        FlashcardPractice known = fresh;
        known.answer(Answer::known);
        QVERIFY(known.hasProgress());
    }

    void restores_data()
    {
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<FlashcardProgressSnapshot>("snapshot");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<qint64>("cursor");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<qint64>("groupWordCount");
        const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

        // Cursor 9 becomes 3, the length of the list. An empty queue is accepted here because the
        // cursor shows that words were done.
        QTest::newRow("cursor beyond the list is clamped")
            << abc << saved(abc, 9, 2, 3, {}) << true << abc << qint64(3) << QStringList() << qint64(3);
        // The cursor counts as 0, but one queued card must fit before it. So "b" moves to the
        // front and the cursor becomes 1.
        QTest::newRow("negative cursor counts as 0, queue kept")
            << abc << saved(abc, -4, 1, 3, {QStringLiteral("b")}) << true
            << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")} << qint64(1)
            << QStringList{QStringLiteral("b")} << qint64(3);
        // A refused snapshot leaves an ordinary fresh start: the first group is dealt, with the
        // cursor at 3.
        QTest::newRow("nothing done and nothing queued is refused")
            << abc << saved(abc, 0, 1, 3, {}) << false << abc << qint64(3) << abc << qint64(3);
        // Two words lay before the saved cursor, "Apple" and "gone". As "gone" has left the list,
        // the cursor drops to 1; it vanishes from the queue too. "Apple" is matched without case
        // and takes the list's spelling.
        QTest::newRow("current spelling wins, lost words vanish, new words go last")
            << QStringList{QStringLiteral("apple"), QStringLiteral("kiwi"), QStringLiteral("pear")}
            << saved({QStringLiteral("Apple"), QStringLiteral("gone"), QStringLiteral("pear")}, 2, 1, 3,
                     {QStringLiteral("gone")})
            << true << QStringList{QStringLiteral("apple"), QStringLiteral("pear"), QStringLiteral("kiwi")} << qint64(1)
            << QStringList() << qint64(3);
        QTest::newRow("group size held to ten")
            << numbered(30) << saved(numbered(30), 20, 2, 25, numbered(3)) << true
            << QStringList() << qint64(20) << numbered(3) << qint64(10);
        // The saved size 2 cannot hold three queued cards, so it is raised to 3; otherwise the
        // progress line would show more cards left than the group has.
        QTest::newRow("group size at least the queue")
            << numbered(30) << saved(numbered(30), 20, 2, 2, numbered(3)) << true
            << QStringList() << qint64(20) << numbered(3) << qint64(3);
    }
    void restores()
    {
        QFETCH(QStringList, current);
        QFETCH(FlashcardProgressSnapshot, snapshot);
        QFETCH(bool, restored);
        QFETCH(QStringList, words);
        QFETCH(qint64, cursor);
        QFETCH(QStringList, queue);
        QFETCH(qint64, groupWordCount);
        const FlashcardPractice practice(current, snapshot);
        QCOMPARE(practice.restored, restored);
        // An empty column means the order is not compared. In those rows w1 to w3 are moved to
        // just before cursor 20, and the last check of this test covers that.
        if (!words.isEmpty())
            QCOMPARE(practice.words, words);
        QCOMPARE(practice.cursor, cursor);
        QCOMPARE(practice.queue, queue);
        QCOMPARE(practice.groupWordCount, groupWordCount);
        // A practice with words is at least in its first group, whether it was restored or started
        // afresh.
        QVERIFY(practice.groupNumber >= 1);
        // The restored queue stands directly before the cursor.
        QCOMPARE(practice.words.mid(practice.cursor - practice.queue.size(), practice.queue.size()), practice.queue);
    }
};

QTEST_GUILESS_MAIN(TestFlashcardPractice)
#include "tst_flashcardpractice.moc"
