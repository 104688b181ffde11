// Reading the word under a point of another application through the
// accessibility bus: a helper application shows known text, the reader
// reads it back.

#include "readersupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

class TestAtspiReader : public QObject
{
    Q_OBJECT

    QProcess m_helper;
    QMap<QString, QPointF> m_points;
    std::unique_ptr<AccessibleReader> m_reader;

    std::optional<ScreenWord> read(QPointF point) { return readWordAt(*m_reader, point); }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QVERIFY(startHelper(m_helper, QStringLiteral(QUIVERA_TEXTWINDOW), {}, env, m_points));
        {
            // Several readers starting at once, the process's first: each
            // once ran libatspi on a thread and main context of its own, and
            // they crashed each other.
            std::vector<std::unique_ptr<AccessibleReader>> readers;
            QObject context;
            int answers = 0;
            for (int i = 0; i < 4; ++i)
                readers.push_back(AccessibleReader::create());
            for (int round = 0; round < 5; ++round)
                for (auto &reader : readers)
                    reader->accessible(m_points.value("Save"), &context, [&](std::optional<ScreenWord>) { ++answers; });
            QVERIFY(QTest::qWaitFor([&] { return answers == 20; }, 20000));
        }
        m_reader = AccessibleReader::create();
        // The helper registers on the accessibility bus shortly after it
        // shows; wait until its button can be read.
        QVERIFY(QTest::qWaitFor([&] { return read(m_points.value("Save")).has_value(); }, 20000));
    }

    void cleanupTestCase()
    {
        m_reader.reset();
        stop(m_helper);
    }

    void wordInATextField()
    {
        const auto word = read(m_points.value("wonderful"));
        QVERIFY(word);
        QCOMPARE(word->word, QStringLiteral("wonderful"));
        QCOMPARE(word->confidence, 1.0f);
        QVERIFY(word->bounds.contains(m_points.value("wonderful")));
        QVERIFY(word->bounds.width() > 40 && word->bounds.width() < 200);
    }

    void offsetsAfterCharactersOutsideTheBasicPlane()
    {
        // Two emoji before the word: code points on the bus, UTF-16 here.
        const auto word = read(m_points.value("hello"));
        QVERIFY(word);
        QCOMPARE(word->word, QStringLiteral("hello"));
    }

    void buttonTitle()
    {
        const auto word = read(m_points.value("Save"));
        QVERIFY(word);
        QCOMPARE(word->word, QStringLiteral("Save"));
    }

    void wordsInALabelAndAReadOnlyTextView_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("label") << QStringLiteral("manual");
        QTest::newRow("read-only text view") << QStringLiteral("paragraph");
    }
    void wordsInALabelAndAReadOnlyTextView()
    {
        QFETCH(QString, word);
        const auto found = read(m_points.value(word));
        QVERIFY(found);
        QCOMPARE(found->word, word);
    }

    void passwordFieldsAreNotRead()
    {
        QVERIFY(!read(m_points.value("secret")));
    }

    void nothingWhereNoWindowIs()
    {
        QVERIFY(!read(QPointF(5, 1000)));
    }

    void answersStopWithTheirContext()
    {
        bool called = false;
        {
            QObject context;
            m_reader->accessible(m_points.value("Save"), &context, [&](std::optional<ScreenWord>) { called = true; });
        }
        QTest::qWait(1000);
        QVERIFY(!called);
    }

    void aNewerRequestReplacesAWaitingOne()
    {
        // Many requests at once: each is answered exactly once, and the last
        // is read.
        QObject context;
        int answers = 0;
        std::optional<ScreenWord> last;
        for (int i = 0; i < 20; ++i)
            m_reader->accessible(m_points.value("Save"), &context, [&, i](std::optional<ScreenWord> w) {
                ++answers;
                if (i == 19)
                    last = w;
            });
        QVERIFY(QTest::qWaitFor([&] { return answers == 20; }, 10000));
        QVERIFY(last);
        QCOMPARE(last->word, QStringLiteral("Save"));
    }

    void readersComeAndGo()
    {
        // Readers made, used and dropped again and again, two at a time,
        // and one dropped while its reading runs: each reads, none crashes.
        m_reader.reset();
        for (int round = 0; round < 4; ++round) {
            auto first = AccessibleReader::create();
            auto second = AccessibleReader::create();
            const auto save = readWordAt(*first, m_points.value("Save"));
            QVERIFY(save);
            QCOMPARE(save->word, QStringLiteral("Save"));
            const auto wonderful = readWordAt(*second, m_points.value("wonderful"));
            QVERIFY(wonderful);
            QCOMPARE(wonderful->word, QStringLiteral("wonderful"));
            // Both at once, many times over.
            QObject busy;
            int answers = 0;
            int words = 0;
            for (int i = 0; i < 10; ++i) {
                for (AccessibleReader *reader : {first.get(), second.get()}) {
                    reader->accessible(m_points.value(i % 2 ? "Save" : "wonderful"), &busy,
                                       [&](std::optional<ScreenWord> word) {
                                           ++answers;
                                           words += word ? 1 : 0;
                                       });
                    QTest::qWait(1);
                }
            }
            QVERIFY(QTest::qWaitFor([&] { return answers == 20; }, 20000));
            QVERIFY(words >= 2);
            first.reset();
            QObject context;
            bool called = false;
            second->accessible(m_points.value("Save"), &context, [&](std::optional<ScreenWord>) { called = true; });
            second.reset();
            QTest::qWait(50);
            QVERIFY(!called);
        }
        m_reader = AccessibleReader::create();
        QVERIFY(read(m_points.value("Save")));
    }
};

QTEST_MAIN(TestAtspiReader)
#include "tst_atspireader.moc"
