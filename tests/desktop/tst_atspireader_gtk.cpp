// Reading the word under a point of a GTK 3 program through the
// accessibility bus (GTK's ATK bridge), while a Qt program is on the bus as
// well: the reader finds the words of a GTK label and a read-only text view
// with their own rectangles, makes up none for a button, and still reads
// the Qt program beside it.

#include "readersupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

class TestAtspiReaderGtk : public QObject
{
    Q_OBJECT

    QProcess m_qt;
    QProcess m_gtk;
    QMap<QString, QPointF> m_qtPoints;
    QMap<QString, QPointF> m_gtkPoints;
    QMap<QString, QPointF> m_gtkSpans;
    std::unique_ptr<AccessibleReader> m_reader;

    std::optional<ScreenWord> read(QPointF point) { return readWordAt(*m_reader, point); }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        // A Qt program on the bus first, as on a desktop. (GTK programs
        // once seemed to stop answering when one was there; the hang was in
        // the asking client: libatspi with its cache turned off locks itself
        // up on its direct connection to a GTK program.)
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        QVERIFY(startHelper(m_qt, QStringLiteral(QUIVERA_TEXTWINDOW), {}, env, m_qtPoints));
        // Then the GTK program, on the same X server and buses, to the
        // right of the Qt window.
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        env.remove(QStringLiteral("NO_AT_BRIDGE"));
        QVERIFY2(startHelper(m_gtk, QStringLiteral(QUIVERA_PYTHON), {QStringLiteral(QUIVERA_GTKTEXTWINDOW)}, env,
                             m_gtkPoints, &m_gtkSpans),
                 qPrintable(QString::fromUtf8(m_gtk.readAllStandardError())));
        m_reader = AccessibleReader::create();
        // The GTK program registers on the accessibility bus shortly after
        // it shows.
        QVERIFY(QTest::qWaitFor([&] { return read(m_gtkPoints.value("manual")).has_value(); }, 20000));
    }

    void cleanupTestCase()
    {
        m_reader.reset();
        stop(m_gtk);
        stop(m_qt);
    }

    void wordsInAGtkLabelAndTextView_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("label, first word") << QStringLiteral("Read");
        QTest::newRow("label, middle word") << QStringLiteral("manual");
        QTest::newRow("text view, first line") << QStringLiteral("line");
        QTest::newRow("text view, second line") << QStringLiteral("paragraph");
    }
    void wordsInAGtkLabelAndTextView()
    {
        QFETCH(QString, word);
        const QPointF point = m_gtkPoints.value(word);
        const auto found = read(point);
        QVERIFY(found);
        QCOMPARE(found->word, word);
        QCOMPARE(found->confidence, 1.0f);
        // The rectangle GTK reports for the word's characters, not a share
        // of the element's width.
        const QPointF span = m_gtkSpans.value(word);
        QVERIFY2(qAbs(found->bounds.left() - span.x()) <= 2 && qAbs(found->bounds.width() - span.y()) <= 3,
                 qPrintable(QStringLiteral("%1 wide at %2, drawn %3 wide at %4")
                                .arg(found->bounds.width())
                                .arg(found->bounds.left())
                                .arg(span.y())
                                .arg(span.x())));
        QVERIFY(found->bounds.adjusted(-1, -1, 1, 1).contains(point));
        QVERIFY(found->bounds.height() < 60);
    }

    void noGuessInAButtonWithSeveralWords()
    {
        // A GTK button offers its name alone, drawn in its middle: no word
        // is made up from the pointer's place across it (the capture road
        // reads it instead).
        QVERIFY(!read(m_gtkPoints.value("file")));
    }

    void theQtProgramBesideItStillAnswers()
    {
        const auto found = read(m_qtPoints.value("wonderful"));
        QVERIFY(found);
        QCOMPARE(found->word, QStringLiteral("wonderful"));
    }
};

QTEST_MAIN(TestAtspiReaderGtk)
#include "tst_atspireader_gtk.moc"
