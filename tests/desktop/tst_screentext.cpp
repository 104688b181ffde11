// The pure parts of screen text reading: the word patterns, fingerprints,
// the text cap and the accessibility walk over a tree built by the test.

#include "desktop/platform/accessiblewalk.h"
#include "desktop/platform/screentext.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// A scripted element. Offsets are code points, like the bus's.
struct Node final : AccessibleNode
{
    QString value;             // the text interface's text; none when null
    bool hasText = false;
    std::optional<int> offset; // what offsetAtPoint answers
    QMap<QPair<int, int>, QRectF> ranges;
    std::optional<QString> title;
    std::optional<QString> desc;
    std::optional<QRectF> box;
    bool secret = false;
    QList<std::shared_ptr<Node>> kids;
    int *textReads = nullptr;

    bool isSecret() override { return secret; }
    std::optional<int> characterCount() override
    {
        if (!hasText)
            return std::nullopt;
        return int(value.toUcs4().size());
    }
    std::optional<int> offsetAtPoint(QPointF) override { return hasText ? offset : std::nullopt; }
    std::optional<QString> text() override
    {
        if (textReads)
            ++*textReads;
        return hasText ? std::optional<QString>(value) : std::nullopt;
    }
    std::optional<QRectF> rangeExtents(int start, int end) override
    {
        const auto it = ranges.constFind({start, end});
        return it == ranges.cend() ? std::nullopt : std::optional<QRectF>(*it);
    }
    std::optional<QString> name() override { return title; }
    std::optional<QString> description() override { return desc; }
    std::optional<QRectF> bounds() override { return box; }
    int childCount() override { return int(kids.size()); }
    std::unique_ptr<AccessibleNode> child(int index) override
    {
        // A wrapper sharing the scripted child, as the real reader makes a
        // fresh wrapper per call.
        struct Ref final : AccessibleNode
        {
            std::shared_ptr<Node> n;
            bool isSecret() override { return n->isSecret(); }
            std::optional<int> characterCount() override { return n->characterCount(); }
            std::optional<int> offsetAtPoint(QPointF p) override { return n->offsetAtPoint(p); }
            std::optional<QString> text() override { return n->text(); }
            std::optional<QRectF> rangeExtents(int s, int e) override { return n->rangeExtents(s, e); }
            std::optional<QString> name() override { return n->name(); }
            std::optional<QString> description() override { return n->description(); }
            std::optional<QRectF> bounds() override { return n->bounds(); }
            int childCount() override { return n->childCount(); }
            std::unique_ptr<AccessibleNode> child(int i) override { return n->child(i); }
        };
        auto ref = std::make_unique<Ref>();
        ref->n = kids.value(index);
        return ref;
    }
};

struct NoLimit final : AccessibleWalk::Budget
{
    bool expired() const override { return false; }
};

struct Spent final : AccessibleWalk::Budget
{
    bool expired() const override { return true; }
};

std::shared_ptr<Node> label(const QString &title, QRectF box)
{
    auto n = std::make_shared<Node>();
    n->title = title;
    n->box = box;
    return n;
}

} // namespace

class TestScreenText : public QObject
{
    Q_OBJECT

private slots:
    void englishWordTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("word");
        QTest::newRow("plain") << "hello" << true;
        QTest::newRow("straight apostrophe") << "don't" << true;
        QTest::newRow("curly apostrophe") << QString::fromUtf8("don’t") << true;
        QTest::newRow("hyphen") << "well-known" << true;
        QTest::newRow("name") << QString::fromUtf8("O’Neil") << true;
        QTest::newRow("two joiners") << "rock'n'roll" << true;
        QTest::newRow("leading joiner") << "-ing" << false;
        QTest::newRow("trailing joiner") << "it's-" << false;
        QTest::newRow("doubled joiner") << "well--known" << false;
        QTest::newRow("accent") << QString::fromUtf8("café") << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space") << "two words" << false;
        QTest::newRow("padded") << " word" << false;
        QTest::newRow("digit") << "mp3" << false;
        QTest::newRow("60 letters") << QString(60, QLatin1Char('a')) << true;
        QTest::newRow("61 letters") << QString(61, QLatin1Char('a')) << false;
        // As an input method types it, or as web text carries it: the lookup
        // cleans these to the plain word.
        QTest::newRow("fullwidth") << QString::fromUtf8("ｗｏｒｄ") << true;
        QTest::newRow("soft hyphen inside") << QStringLiteral("ap\u00adple") << true;
        QTest::newRow("zero-width space inside") << QStringLiteral("ap\u200bple") << true;
        QTest::newRow("leading soft hyphen") << QStringLiteral("\u00adapple") << false;
        QTest::newRow("trailing zero-width space") << QStringLiteral("apple\u200b") << false;
        QTest::newRow("fullwidth digit") << QString::fromUtf8("ｍｐ３") << false;
    }
    void englishWordTable()
    {
        QFETCH(QString, text);
        QFETCH(bool, word);
        QCOMPARE(ScreenText::englishWord(text), word);
    }

    void wordPatternFindsWordsInsideText()
    {
        QStringList found;
        auto it = ScreenText::wordPattern().globalMatch(QString::fromUtf8("A café's well-known rock'n'roll, -ing"));
        while (it.hasNext())
            found << it.next().captured();
        QCOMPARE(found, (QStringList{"A", "caf", "s", "well-known", "rock'n'roll", "ing"}));
    }

    void stableComparesFingerprints()
    {
        const QByteArray a(4096, char(100));
        QVERIFY(ScreenText::stable(a, a));
        QVERIFY(!ScreenText::stable(QByteArray(), QByteArray()));
        QVERIFY(!ScreenText::stable(a, a.left(4095)));
        // Differences summing to exactly twice the length are not stable;
        // one less is.
        QByteArray b = a;
        for (int i = 0; i < 4096; ++i)
            b[i] = char(102);
        QVERIFY(!ScreenText::stable(a, b));
        b[0] = char(101);
        QVERIFY(ScreenText::stable(a, b));
        // Differences count both ways.
        QByteArray c = a;
        for (int i = 0; i < 2048; ++i) {
            c[2 * i] = char(104);
            c[2 * i + 1] = char(96);
        }
        QVERIFY(!ScreenText::stable(a, c));
    }

    void fingerprintScalesTheWholePicture()
    {
        QImage image(440, 90, QImage::Format_RGB32);
        image.fill(Qt::white);
        // A black right half must show in the right half of the fingerprint,
        // which a crop or tiling would lose.
        for (int y = 0; y < 90; ++y)
            for (int x = 220; x < 440; ++x)
                image.setPixel(x, y, qRgb(0, 0, 0));
        const QByteArray print = ScreenText::fingerprint(image);
        QCOMPARE(print.size(), 4096);
        QCOMPARE(uchar(print.at(10)), uchar(255));
        QCOMPARE(uchar(print.at(31 * 128 + 120)), uchar(0));
        QCOMPARE(ScreenText::fingerprint(QImage()), QByteArray(4096, '\0'));
        // A padded row layout (odd widths) gives the same bytes as a plain one.
        QImage odd(131, 33, QImage::Format_RGB32);
        odd.fill(Qt::gray);
        QVERIFY(ScreenText::stable(ScreenText::fingerprint(odd), QByteArray(4096, char(qGray(QColor(Qt::gray).rgb())))));
    }

    void cappedCutsAtCodePoints()
    {
        QCOMPARE(ScreenText::capped("abc", 5), QString("abc"));
        QCOMPARE(ScreenText::capped("abcdef", 3), QString("abc"));
        const QString emoji = QString::fromUtf8("ab😀c"); // the emoji is two units
        QCOMPARE(ScreenText::capped(emoji, 3), QString("ab"));
        QCOMPARE(ScreenText::capped(emoji, 4), QString::fromUtf8("ab😀"));
    }

    void codePointsAndUtf16()
    {
        const QString text = QString::fromUtf8("😀 hello 𝐀 world");
        QCOMPARE(AccessibleWalk::utf16Index(text, 2), 3);
        QCOMPARE(AccessibleWalk::codePointOffset(text, 3), 2);
        QCOMPARE(AccessibleWalk::utf16Index(text, 100), int(text.size()));
        for (int cp = 0; cp <= int(text.toUcs4().size()); ++cp)
            QCOMPARE(AccessibleWalk::codePointOffset(text, AccessibleWalk::utf16Index(text, cp)), cp);
    }

    void wordAtPositionInAField()
    {
        // "Hello, wonderful world": the point lies in "wonderful" (code
        // points 7 to 16).
        Node field;
        field.hasText = true;
        field.value = "Hello, wonderful world";
        field.offset = 9;
        field.box = QRectF(0, 0, 400, 30);
        field.ranges[{7, 16}] = QRectF(60, 5, 80, 20);
        const NoLimit budget;
        auto word = AccessibleWalk::read(field, QPointF(100, 15), budget);
        QVERIFY(word);
        QCOMPARE(word->word, QString("wonderful"));
        QCOMPARE(word->bounds, QRectF(60, 5, 80, 20));
        QCOMPARE(word->confidence, 1.0f);
        // The rectangle grown by one still holds a point just outside it.
        QVERIFY(AccessibleWalk::read(field, QPointF(140.5, 15), budget));
        // Further away: the field's own text is no single word and it has no
        // children, so nothing.
        QVERIFY(!AccessibleWalk::read(field, QPointF(200, 15), budget));
    }

    void positionsAfterWideCharactersAreCodePoints()
    {
        // An emoji before the word is one code point on the bus but two UTF-16
        // units here; a mix-up would read "ello" or miss the range.
        Node field;
        field.hasText = true;
        field.value = QString::fromUtf8("😀 hello");
        field.offset = 2; // 'h'
        field.box = QRectF(0, 0, 200, 30);
        field.ranges[{2, 7}] = QRectF(20, 0, 50, 30);
        const NoLimit budget;
        auto word = AccessibleWalk::read(field, QPointF(30, 10), budget);
        QVERIFY(word);
        QCOMPARE(word->word, QString("hello"));
    }

    void ownTextRules()
    {
        const NoLimit budget;
        // A title with spaces and a line break around one word.
        auto button = label("  Save\n", QRectF(10, 10, 80, 30));
        QCOMPARE(AccessibleWalk::read(*button, QPointF(20, 20), budget)->word, QString("Save"));
        QCOMPARE(AccessibleWalk::read(*button, QPointF(20, 20), budget)->bounds, QRectF(10, 10, 80, 30));
        // 61 letters, a box too wide or too high, a point outside: nothing.
        QVERIFY(!AccessibleWalk::read(*label(QString(61, 'a'), QRectF(0, 0, 50, 20)), QPointF(5, 5), budget));
        QVERIFY(!AccessibleWalk::read(*label("Save", QRectF(0, 0, 600, 20)), QPointF(5, 5), budget));
        QVERIFY(AccessibleWalk::read(*label("Save", QRectF(0, 0, 599, 139)), QPointF(5, 5), budget));
        QVERIFY(!AccessibleWalk::read(*label("Save", QRectF(0, 0, 100, 140)), QPointF(5, 5), budget));
        QVERIFY(!AccessibleWalk::read(*label("Save", QRectF(0, 0, 100, 20)), QPointF(100, 5), budget));
        // The description is read after the name.
        auto described = label("Two words", QRectF(0, 0, 100, 20));
        described->desc = "Close";
        QCOMPARE(AccessibleWalk::read(*described, QPointF(5, 5), budget)->word, QString("Close"));
    }

    void labelsAreReadAtThePointer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("x");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QRectF>("bounds");
        // 20 characters over 200 px: 10 px each.
        const QString line = QStringLiteral("Read the manual here");
        QTest::newRow("first word") << line << 15.0 << QStringLiteral("Read") << QRectF(0, 0, 40, 20);
        QTest::newRow("word at the pointer") << line << 105.0 << QStringLiteral("manual") << QRectF(90, 0, 60, 20);
        QTest::newRow("last word") << line << 199.0 << QStringLiteral("here") << QRectF(160, 0, 40, 20);
        QTest::newRow("between words") << line << 45.0 << QString() << QRectF();
        QTest::newRow("two lines") << QStringLiteral("Read the\nmanual here") << 15.0 << QString() << QRectF();
        // A soft hyphen from web text keeps the word whole (20 characters).
        QTest::newRow("soft hyphen in the word") << QStringLiteral("Read the man\u00adual her") << 105.0
                                                 << QStringLiteral("man\u00adual") << QRectF(90, 0, 70, 20);
    }
    void labelsAreReadAtThePointer()
    {
        QFETCH(QString, name);
        QFETCH(qreal, x);
        QFETCH(QString, word);
        QFETCH(QRectF, bounds);
        const NoLimit budget;
        const auto found = AccessibleWalk::read(*label(name, QRectF(0, 0, 200, 20)), QPointF(x, 10), budget);
        QCOMPARE(found ? found->word : QString(), word);
        QCOMPARE(found ? found->bounds : QRectF(), bounds);
        // An element with a text interface is read through it, not its name.
        auto field = label(name, QRectF(0, 0, 200, 20));
        field->hasText = true;
        QVERIFY(!AccessibleWalk::read(*field, QPointF(x, 10), budget));
    }

    void childrenDepthAndLimits()
    {
        const NoLimit budget;
        const QRectF all(0, 0, 500, 100);
        // A chain: root (depth 0) → … → the word at `depth`.
        const auto chain = [&](int depth) {
            auto root = std::make_shared<Node>();
            root->box = all;
            auto at = root;
            for (int i = 0; i < depth; ++i) {
                auto next = std::make_shared<Node>();
                next->box = all;
                at->kids.append(next);
                at = next;
            }
            at->title = "deep";
            at->box = QRectF(0, 0, 100, 20);
            return root;
        };
        QVERIFY(AccessibleWalk::read(*chain(4), QPointF(5, 5), budget));
        QVERIFY(!AccessibleWalk::read(*chain(5), QPointF(5, 5), budget));

        // Children whose bounds miss the point are skipped; only the first 40
        // are looked at.
        auto parent = std::make_shared<Node>();
        parent->box = all;
        parent->kids.append(label("left", QRectF(0, 0, 50, 20)));
        parent->kids.append(label("right", QRectF(60, 0, 50, 20)));
        QCOMPARE(AccessibleWalk::read(*parent, QPointF(70, 5), budget)->word, QString("right"));
        auto crowd = std::make_shared<Node>();
        crowd->box = all;
        for (int i = 0; i < 40; ++i)
            crowd->kids.append(std::make_shared<Node>());
        crowd->kids.append(label("late", QRectF(0, 0, 50, 20)));
        QVERIFY(!AccessibleWalk::read(*crowd, QPointF(5, 5), budget));
    }

    void secretsAndBudget()
    {
        int reads = 0;
        Node password;
        password.secret = true;
        password.hasText = true;
        password.value = "hunter";
        password.offset = 1;
        password.ranges[{0, 6}] = QRectF(0, 0, 50, 20);
        password.box = QRectF(0, 0, 50, 20);
        password.textReads = &reads;
        const NoLimit budget;
        QVERIFY(!AccessibleWalk::read(password, QPointF(5, 5), budget));
        QCOMPARE(reads, 0);

        auto button = label("Save", QRectF(0, 0, 50, 20));
        const Spent spent;
        QVERIFY(!AccessibleWalk::read(*button, QPointF(5, 5), spent));
    }

    void longTextsAreNotSearchedByPosition()
    {
        Node field;
        field.hasText = true;
        field.value = QString(199999, QLatin1Char('a'));
        field.offset = 0;
        field.ranges[{0, 199999}] = QRectF(0, 0, 50, 20);
        field.box = QRectF(0, 0, 50, 20);
        const NoLimit budget;
        QVERIFY(AccessibleWalk::read(field, QPointF(5, 5), budget)); // at the limit
        int reads = 0;
        field.textReads = &reads;
        field.value += QLatin1Char('a');
        QVERIFY(!AccessibleWalk::read(field, QPointF(5, 5), budget));
        QCOMPARE(reads, 0); // neither by position nor as its own text
    }
};

QTEST_GUILESS_MAIN(TestScreenText)
#include "tst_screentext.moc"
