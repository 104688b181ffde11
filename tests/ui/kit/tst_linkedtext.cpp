/*
 * Checks how LinkedText turns a Fields value into styled spans, and how the widget shows them. The
 * table rows build Fields with make(), format them, and compare a short description of the span
 * under one word with an expected string. The later tests build real widgets and read back the
 * document, the clicked link, the clipboard and the heights. Colours come from the shared Palette,
 * so the tests depend on which appearance is in force while they run.
 */
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using Fields = LinkedText::Fields;
// Lets Fields travel as a QTest data column, which stores values by meta-type. The macro has to
// stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(LinkedText::Fields)

namespace {

QString describe(const LinkedTextFormat &f)
{
    QStringList parts;
    // Any foreground other than Deep reads as "base".
    parts.append(f.foreground == LinkedTextFormat::Foreground::Deep ? QStringLiteral("deep") : QStringLiteral("base"));
    if (f.wash)
        parts.append(QStringLiteral("wash"));
    if (f.font == LinkedTextFormat::Font::Semibold)
        parts.append(QStringLiteral("semibold"));
    if (f.font == LinkedTextFormat::Font::PartOfSpeech)
        parts.append(QStringLiteral("pos"));
    if (!f.link.isEmpty())
        parts.append(f.link);
    return parts.join(QLatin1Char(' '));
}

// The format of the `occurrence`-th `part` of the text; "mixed" when the
// part is not one run.
QString formatOf(const Fields &fields, const QString &part, int occurrence = 0)
{
    // Starting at -1 makes the first search begin at index 0.
    qsizetype at = -1;
    // Each round looks one character past the last match, so occurrence 1 means the second match.
    // The search is for a plain substring, not a word: "a" in "n. a book" is found at index 3.
    for (int i = 0; i <= occurrence; ++i)
        at = fields.text.indexOf(part, at + 1);
    if (at < 0)
        return QStringLiteral("missing");
    for (const LinkedTextSpan &span : LinkedText::formatted(fields)) {
        // The span holding the part's first character decides. The part may be shorter than that
        // span, but if it runs past the span's end its characters do not share one run, and the
        // answer is "mixed".
        if (span.start <= at && at < span.start + span.length)
            return at + part.size() <= span.start + span.length ? describe(span.format) : QStringLiteral("mixed");
    }
    return QStringLiteral("missing");
}

// With both flags left off, a row tests plain linking. Members not set here keep the defaults of
// Fields, and a row that needs more changes the returned value.
Fields make(const QString &text, bool pos = false, bool accent = false)
{
    Fields fields;
    fields.text = text;
    fields.highlightPartOfSpeech = pos;
    fields.accentLinks = accent;
    return fields;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name.
class TestLinkedText : public QObject
{
    Q_OBJECT

private slots:
    // Pins the colours so that they do not depend on the desktop running the tests. It runs once,
    // not before each test, so a test that switches the appearance has to put Light back itself.
    void initTestCase() { Palette::setAppearanceOverride(Appearance::Light); }

    void spans_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<QString>("expected");

        // One text under different flags. The label "n." loses its link only when part-of-speech
        // highlighting is on, and one-letter words lose theirs only when accented links are on.
        const QString book = QStringLiteral("n. a book");
        QTest::newRow("pos label") << make(book, true) << "n." << 0 << "deep pos";
        QTest::newRow("pos: short word linked without accent") << make(book, true) << "a" << 0 << "base quivera://word/a";
        QTest::newRow("pos: short word plain with accent") << make(book, true, true) << "a" << 0 << "base";
        QTest::newRow("pos: long word accented link") << make(book, true, true) << "book" << 0 << "deep semibold quivera://word/book";
        QTest::newRow("no pos: n is a word") << make(book) << "n" << 0 << "base quivera://word/n";
        QTest::newRow("no pos, accent: n too short") << make(book, false, true) << "n" << 0 << "base";
        // The first "n" sits at index 4, in the middle of the line, so the stop after it does not
        // make it a label and it is linked like other words.
        QTest::newRow("label only at a line start") << make(QStringLiteral("see n. here"), true) << "n" << 0 << "base quivera://word/n";
        // The two spaces before "vt." show that indentation still counts as the start of a line.
        QTest::newRow("label on a later line") << make(QStringLiteral("n. apple\n  vt. eat"), true) << "vt." << 0 << "deep pos";
        // The stop is followed directly by "b", so "adj" falls back to being an ordinary linked
        // word.
        QTest::newRow("label needs a space after the stop") << make(QStringLiteral("adj.big"), true) << "adj" << 0 << "base quivera://word/adj";

        QTest::newRow("hyphenated compound is one link") << make(QStringLiteral("a well-known fact"), false, true) << "well-known" << 0
                                                          << "deep semibold quivera://word/well-known";
        // The curly apostrophe is not ASCII, so the link carries its three UTF-8 bytes as percent
        // escapes. The straight one on the next row goes into the link unchanged.
        QTest::newRow("curly apostrophe joins") << make(QStringLiteral("don’t go")) << "don’t" << 0 << "base quivera://word/don%E2%80%99t";
        QTest::newRow("straight apostrophe kept") << make(QStringLiteral("don't go")) << "don't" << 0 << "base quivera://word/don't";
        QTest::newRow("accented letters encoded") << make(QStringLiteral("un café")) << "café" << 0 << "base quivera://word/caf%C3%A9";
        // A hyphen at the open end of a word marks an affix. "re" has it after and "ness" before,
        // while "and" between them has a space on both sides and keeps its link.
        QTest::newRow("affix re- unlinked with accent") << make(QStringLiteral("re- and -ness"), false, true) << "re" << 0 << "base";
        QTest::newRow("affix -ness unlinked with accent") << make(QStringLiteral("re- and -ness"), false, true) << "ness" << 0 << "base";
        QTest::newRow("word between affixes linked") << make(QStringLiteral("re- and -ness"), false, true) << "and" << 0
                                                      << "deep semibold quivera://word/and";
        QTest::newRow("affix linked without accent or allowed set") << make(QStringLiteral("re- and -ness")) << "re" << 0
                                                                    << "base quivera://word/re";

        Fields allowed = make(QStringLiteral("Apple, pear and re- word"));
        // The entries are lower case and the text says "Apple", so the lookup has to ignore case
        // while the link keeps the spelling of the text.
        allowed.allowedLinks = QSet<QString>{QStringLiteral("apple"), QStringLiteral("re")};
        QTest::newRow("allowed: capital kept in link") << allowed << "Apple" << 0 << "base quivera://word/Apple";
        QTest::newRow("allowed: other words plain") << allowed << "pear" << 0 << "base";
        // "re" is in the set, but the hyphen after it still stops the link.
        QTest::newRow("allowed: hyphen wins over the set") << allowed << "re" << 0 << "base";

        // Built on the allowed set, which turns "pear" away. The odd capitals in "PeAr" check that
        // the bold word is matched without regard to case.
        Fields bold = allowed;
        bold.boldWord = QStringLiteral("PeAr");
        QTest::newRow("bold word when turned away") << bold << "pear" << 0 << "base semibold";
        bold.boldWord = QStringLiteral("apple");
        QTest::newRow("linked word never bold") << bold << "Apple" << 0 << "base quivera://word/Apple";
        // Without an allowed set "pear" is linked, and a linked word does not turn bold.
        Fields boldNoSet = make(QStringLiteral("pear tree"));
        boldNoSet.boldWord = QStringLiteral("pear");
        QTest::newRow("bold word needs the allowed set") << boldNoSet << "pear" << 0 << "base quivera://word/pear";

        Fields highlighted = make(QStringLiteral("a Book and a pen"), false, true);
        // "a" is listed as a highlight too, but with accented links it is too short to be linked,
        // and a highlight styles a word only where there is a link.
        highlighted.highlights = {QStringLiteral("book"), QStringLiteral("a")};
        QTest::newRow("highlight ignores case") << highlighted << "Book" << 0 << "deep wash semibold quivera://word/Book";
        QTest::newRow("unlinked word not highlighted") << highlighted << "a" << 0 << "base";
        Fields allowedHighlight = allowed;
        allowedHighlight.highlights = {QStringLiteral("pear")};
        QTest::newRow("turned-away word not highlighted") << allowedHighlight << "pear" << 0 << "base";
        // Without accented links the highlighted word still gets the full deep, wash and semibold
        // style, while its neighbour "the" keeps the base look and only carries a link.
        Fields plainHighlight = make(QStringLiteral("the book"));
        plainHighlight.highlights = {QStringLiteral("book")};
        QTest::newRow("no accent: other links only linked") << plainHighlight << "the" << 0 << "base quivera://word/the";
        QTest::newRow("no accent: highlight still styled") << plainHighlight << "book" << 0 << "deep wash semibold quivera://word/book";

        Fields chinese = make(QStringLiteral("苹果和苹果 apple"));
        // An empty needle matches at every position in a QString search. The empty entry checks
        // that it colours nothing: the character between the two matches must stay "base".
        chinese.chineseHighlights = {QStringLiteral("苹果"), QString()};
        QTest::newRow("chinese first") << chinese << "苹果" << 0 << "deep wash";
        QTest::newRow("chinese second") << chinese << "苹果" << 1 << "deep wash";
        QTest::newRow("chinese gap untouched") << chinese << "和" << 0 << "base";
        Fields overlapping = make(QStringLiteral("apple pie"));
        // "le p" covers indexes 3 to 6 and the link covers 0 to 4, so the match crosses the link's
        // end. The text has to be split at 5, or "le" would come back with the format of the space
        // and "p" as well.
        overlapping.chineseHighlights = {QStringLiteral("le p")};
        QTest::newRow("substring over a link keeps the link") << overlapping << "le" << 0 << "deep wash quivera://word/apple";

        // Tag and attribute names get links of their own, built from the word; the address in the
        // text does not become a link target.
        Fields markup = make(QStringLiteral("<a href=\"http://evil\">x</a>"));
        QTest::newRow("markup is text: tag name is a word") << markup << "href" << 0 << "base quivera://word/href";
        QTest::newRow("markup is text: url is words") << markup << "evil" << 0 << "base quivera://word/evil";
    }

    void spans()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, part);
        QFETCH(int, occurrence);
        QFETCH(QString, expected);
        QCOMPARE(formatOf(fields, part, occurrence), expected);
    }

    void spansCoverTheText()
    {
        // Empty text gives no spans at all, not one span of length zero.
        QVERIFY(LinkedText::formatted(make(QString())).isEmpty());
        const Fields fields = make(QStringLiteral("n. a book\n释义"), true, true);
        int next = 0;
        // Each span must begin where the one before ended, which rules out gaps and overlaps. The
        // last end must equal the text size, here 12 with the line break and the two Chinese
        // characters counted.
        for (const auto &span : LinkedText::formatted(fields)) {
            QCOMPARE(span.start, next);
            next += span.length;
        }
        QCOMPARE(next, fields.text.size());
    }

    // The document shows the text literally, styled from the palette, and
    // only our own links are anchors.
    void widgetDocument()
    {
        Fields fields = make(QStringLiteral("n. <b>a book</b> & <a href='http://x'>link</a>"), true, true);
        // At size 16 the label is expected one pixel smaller, at 15.
        fields.size = 16;
        fields.highlights = {QStringLiteral("book")};
        LinkedText view(fields);
        QCOMPARE(view.document()->toPlainText(), fields.text);

        QStringList anchors;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            // A fragment is a run of characters sharing one format, so "n." and "book" turn up as
            // fragments of their own because their styling differs from the text around them.
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (format.isAnchor())
                    anchors.append(format.anchorHref());
                if (fragment.text() == QLatin1String("n.")) {
                    QCOMPARE(format.font().pixelSize(), 15);
                    QVERIFY(format.font().italic());
                    QCOMPARE(format.font().weight(), QFont::Bold);
                    QCOMPARE(format.foreground().color(), Palette::deep());
                }
                if (fragment.text() == QLatin1String("book")) {
                    QCOMPARE(format.background().color(), Palette::wash());
                    QCOMPARE(format.font().weight(), QFont::DemiBold);
                }
            }
        }
        // The single letters b, a and x are missing because accented links skip words that short.
        // The order is that of the text.
        QCOMPARE(anchors, (QStringList{QStringLiteral("quivera://word/book"), QStringLiteral("quivera://word/href"),
                                       QStringLiteral("quivera://word/http"), QStringLiteral("quivera://word/link")}));

        // Small sizes keep the label at 13 at least.
        fields.size = 12;
        // At size 12 the label is larger than the text it stands in. The format is read straight
        // after the call, so setFields() has to rebuild the document before it returns.
        view.setFields(fields);
        const QTextCharFormat label = view.document()->begin().begin().fragment().charFormat();
        QCOMPARE(label.font().pixelSize(), 13);
    }

    void clickSelectAndWrap()
    {
        Fields fields = make(QStringLiteral("an apple a day keeps the doctor away"), false, true);
        LinkedText view(fields);
        // The height for this width makes room for every line, so the word to be clicked is inside
        // the visible area.
        view.resize(400, view.heightForWidth(400));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The spy records only what is emitted after it is created, so it has to come before the
        // click.
        QSignalSpy links(&view, &LinkedText::linkActivated);
        QTextCursor cursor(view.document());
        // "apple" starts at 3, so the cursor stands at 5, between the two p's. The click then
        // lands well inside the link, not on its edge.
        cursor.setPosition(int(fields.text.indexOf(QStringLiteral("apple"))) + 2);
        const QPoint at = view.cursorRect(cursor).center();
        // cursorRect() gives viewport coordinates, so the click is sent to the viewport and not to
        // the view.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().first().toString(), QStringLiteral("quivera://word/apple"));

        // Clickable links must not cost the reader the ability to select and copy, and the copy
        // must match the source text exactly.
        QVERIFY(view.textInteractionFlags() & Qt::TextSelectableByMouse);
        view.selectAll();
        view.copy();
        QCOMPARE(QApplication::clipboard()->text(), fields.text);

        QVERIFY(view.hasHeightForWidth());
        // At 60 wide the sentence wraps into more lines than at 400, so the height has to grow.
        QVERIFY(view.heightForWidth(60) > view.heightForWidth(400));
    }

    // Seven points between lines, none after the last; an empty text takes
    // no room.
    void lineSpacingAndHeight()
    {
        Fields fields = make(QStringLiteral("book"));
        fields.size = 13;
        const LinkedText one(fields);
        fields.text = QStringLiteral("book\nbook");
        const LinkedText two(fields);
        fields.text.clear();
        const LinkedText empty(fields);

        QFont font = QApplication::font();
        font.setPixelSize(13);
        // The expected line height comes from the application font at the same pixel size. The
        // widget reports whole pixels, hence the tolerance of 1 in the checks below.
        const qreal line = QFontMetricsF(font).height();
        QVERIFY(qAbs(one.heightForWidth(300) - line) <= 1);
        // If one line is 16 high, two must come to 2 * 16 + 7 = 39.
        QVERIFY(qAbs(two.heightForWidth(300) - (2 * one.heightForWidth(300) + 7)) <= 1);
        // A text document without text still has the height of one line, so zero has to be handled
        // as a case of its own.
        QCOMPARE(empty.heightForWidth(300), 0);
        QCOMPARE(empty.sizeHint().height(), 0);
    }

    void appearanceChangeRestyles()
    {
        LinkedText view(make(QStringLiteral("n. book"), true));
        // Reads the document afresh on each call. A char format kept from before the switch would
        // still hold the old colour.
        auto labelColour = [&] { return view.document()->begin().begin().fragment().charFormat().foreground().color(); };
        QCOMPARE(labelColour(), Palette::deep());
        const QColor light = labelColour();
        Palette::setAppearanceOverride(Appearance::Dark);
        // No event loop runs in between, so the restyling has to happen within the override call.
        // The comparison with the light colour proves that the label really changed.
        QCOMPARE(labelColour(), Palette::deep());
        QVERIFY(labelColour() != light);
        // Later tests expect the light appearance that initTestCase() set.
        Palette::setAppearanceOverride(Appearance::Light);
    }

    void toolTipsStayLiteral()
    {
        // Text that does not look like markup comes back unchanged, line break included.
        QCOMPARE(plainToolTip(QStringLiteral("苹果\n来源")), QStringLiteral("苹果\n来源"));
        // Qt shows a tool tip as rich text once it looks like markup. Such text has to be escaped,
        // and its line breaks turned into tags, because rich text folds a plain line break into a
        // space.
        const QString tip = plainToolTip(QStringLiteral("<b>x</b>\n1 < 2"));
        QVERIFY(!tip.contains(QLatin1String("<b>")));
        QVERIFY(tip.contains(QLatin1String("&lt;b&gt;x&lt;/b&gt;<br/>1 &lt; 2")));
        // Qt also reads an entity as a sign of markup.
        QCOMPARE(plainToolTip(QStringLiteral("a &lt; b")), QStringLiteral("<html>a &amp;lt; b</html>"));
    }
};

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestLinkedText)
#include "tst_linkedtext.moc"
