/*
 * Turns a dictionary text into a selectable block whose words link to their own entries.
 * formatted() gives every UTF-16 unit a format in successive passes and merges equal neighbours
 * into spans; rebuild() maps those spans to fonts and palette colours and inserts them into the
 * document. Questions about height are answered from the shown document or from a copy made on
 * demand, and the answers are cached. New fields and palette changes both go through rebuild(),
 * which keeps the document and these caches in step.
 */
#include "ui/kit/linkedtext.h"

#include "base/records.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Extra room between two lines of the text.
constexpr qreal lineSpacing = 7;

// (*ANY) gives ^ and $ the line ends of the pattern's original dialect
// (LF, CR, CRLF and the Unicode separators); the pattern itself is unchanged.
const QRegularExpression &posRegex()
{
    // The match takes in white space before the label but not after it: "vt. carry" gives "vt.",
    // while "n.b" gives nothing because the dot must be followed by white space or the end.
    static const QRegularExpression regex(
        QStringLiteral("(*ANY)")
            + QStringLiteral(R"((?m)^\s*(?:n|v|vt|vi|adj|adv|prep|conj|pron|num|art|int|aux|abbr|pl|a|ad)\.(?=\s|$))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

const QRegularExpression &wordRegex()
{
    // Apostrophes and hyphens count only between letters, so "don't" and "well-known" are one word
    // each, while "-ness" gives "ness" with the hyphen outside the match.
    static const QRegularExpression regex(
        QStringLiteral("[A-Za-zÀ-ÖØ-öø-ÿĀ-ž]+(?:['’-][A-Za-zÀ-ÖØ-öø-ÿĀ-ž]+)*"));
    return regex;
}

// True for a word with a hyphen directly outside its range, as in the affix "un-". Hyphens inside
// a word are part of the match and do not count.
bool touchesHyphen(const QString &text, qsizetype start, qsizetype end)
{
    return (start > 0 && text.at(start - 1) == QLatin1Char('-'))
           || (end < text.size() && text.at(end) == QLatin1Char('-'));
}

// Ranges are half open, so [0, 2) and [2, 5) do not overlap.
bool overlapsAny(qsizetype start, qsizetype end, const QList<std::pair<qsizetype, qsizetype>> &ranges)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const auto &range) { return start < range.second && range.first < end; });
}

QFont baseFont(double size)
{
    QFont font = QApplication::font();
    // Qt takes whole pixel sizes above zero only, hence the rounding and the floor of 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

} // namespace

QString LinkedText::wordLink(const QString &word)
{
    // The path-allowed set: unreserved characters plus these sub-delimiters;
    // every other character, and every non-ASCII letter, is percent-encoded.
    return QStringLiteral("quivera://word/")
           + QString::fromLatin1(QUrl::toPercentEncoding(word, QByteArrayLiteral("!$&'()*+,/:=@")));
}

// The order of the passes matters: labels first, then words outside the labels, then
// chineseHighlights. The last pass sets wash and colour over whatever is there but leaves link and
// font alone, so a word inside such a highlight still links.
QList<LinkedTextSpan> LinkedText::formatted(const Fields &fields)
{
    const QString &text = fields.text;
    QList<LinkedTextFormat> formats(text.size());

    auto apply = [&](qsizetype start, qsizetype end, const std::function<void(LinkedTextFormat &)> &change) {
        for (qsizetype i = std::max<qsizetype>(0, start); i < std::min(end, text.size()); ++i)
            change(formats[i]);
    };

    // Remembered so that the word pass skips them; otherwise the "n" of "n." could become a link.
    QList<std::pair<qsizetype, qsizetype>> labels;
    if (fields.highlightPartOfSpeech && posRegex().isValid()) {
        auto matches = posRegex().globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const qsizetype start = match.capturedStart();
            const qsizetype end = match.capturedEnd();
            labels.append({start, end});
            apply(start, end, [](LinkedTextFormat &f) {
                f.foreground = LinkedTextFormat::Foreground::Deep;
                f.font = LinkedTextFormat::Font::PartOfSpeech;
            });
        }
    }

    if (wordRegex().isValid()) {
        auto matches = wordRegex().globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const qsizetype start = match.capturedStart();
            const qsizetype end = match.capturedEnd();
            if (start < 0 || end > text.size() || overlapsAny(start, end, labels))
                continue;
            const QString word = match.captured();
            const bool hyphen = touchesHyphen(text, start, end);

            bool linked = false;
            bool boldCheck = false;
            // allowedLinks decides alone when it is set, even if it is empty: only its words link,
            // and the others may turn bold. Otherwise accentLinks links words of three or more
            // graphemes, so "cat" links and "of" does not. Both cases leave out words touching a
            // hyphen; with neither option set, each word outside a label links.
            if (fields.allowedLinks) {
                linked = !hyphen && fields.allowedLinks->contains(word.toLower());
                boldCheck = !linked;
            } else if (fields.accentLinks) {
                linked = !hyphen && graphemeCount(word) >= 3;
            } else {
                linked = true;
            }

            // boldWord therefore has an effect only together with allowedLinks, and only on words
            // that did not become links.
            if (boldCheck) {
                if (fields.boldWord && fields.boldWord->compare(word, Qt::CaseInsensitive) == 0)
                    apply(start, end, [](LinkedTextFormat &f) { f.font = LinkedTextFormat::Font::Semibold; });
                continue;
            }
            if (!linked)
                continue;

            const QString link = wordLink(word);
            // Reached by linked words only, so a highlight that allowedLinks leaves out gets no
            // wash here.
            const bool highlighted = std::any_of(
                fields.highlights.begin(), fields.highlights.end(),
                [&](const QString &h) { return h.compare(word, Qt::CaseInsensitive) == 0; });
            apply(start, end, [&](LinkedTextFormat &f) {
                f.link = link;
                if (highlighted) {
                    f.wash = true;
                    f.foreground = LinkedTextFormat::Foreground::Deep;
                    f.font = LinkedTextFormat::Font::Semibold;
                } else if (fields.accentLinks) {
                    f.foreground = LinkedTextFormat::Foreground::Deep;
                    f.font = LinkedTextFormat::Font::Semibold;
                }
            });
        }
    }

    for (const QString &entry : fields.chineseHighlights) {
        // An empty entry would be found at the same position again and again, and the loop below
        // would not end.
        if (entry.isEmpty())
            continue;
        qsizetype from = 0;
        while ((from = text.indexOf(entry, from, Qt::CaseSensitive)) >= 0) {
            apply(from, from + entry.size(), [](LinkedTextFormat &f) {
                f.wash = true;
                f.foreground = LinkedTextFormat::Foreground::Deep;
            });
            // Continues behind the match, so matches of one entry do not overlap.
            from += entry.size();
        }
    }

    QList<LinkedTextSpan> spans;
    // Run-length merge: in "cat sat" with both words linked, the spans are (0, 3), (3, 1) and (4,
    // 3). The spans touch and cover the whole text; an empty text gives no spans.
    for (qsizetype i = 0; i < formats.size(); ++i) {
        if (!spans.isEmpty() && spans.last().format == formats[i])
            ++spans.last().length;
        else
            spans.append({int(i), 1, formats[i]});
    }
    return spans;
}

QString plainToolTip(const QString &text)
{
    // Qt reads a tool tip as rich text when it sees a tag or "&lt;"; without
    // '<' or '&' neither can occur. Otherwise escape it all rather than rely
    // on which line Qt happens to inspect.
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('&')))
        return text;
    // Escaping has to come before the line feeds are replaced, or the inserted <br/> would be
    // escaped as well. "a<b" ends up as "<html>a&lt;b</html>".
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return QStringLiteral("<html>") + escaped + QStringLiteral("</html>");
}

LinkedText::LinkedText(QWidget *parent)
    : LinkedText(Fields{}, parent)
{
}

LinkedText::LinkedText(Fields fields, QWidget *parent)
    : QTextBrowser(parent)
    , m_fields(std::move(fields))
{
    // With links not opened by the browser, a click only emits anchorClicked; otherwise
    // QTextBrowser would try to load the link and replace the text.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // FullyEncoded keeps the percent escapes made by wordLink(), so listeners get the same string
    // that was set as the anchor.
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { emit linkActivated(url.toString(QUrl::FullyEncoded)); });
    // Colours are stored in the document's character formats, so a new palette shows only after a
    // rebuild.
    connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { rebuild(); });
    rebuild();
}

LinkedText::~LinkedText() = default;

void LinkedText::setFields(Fields fields)
{
    m_fields = std::move(fields);
    rebuild();
}

// Replaces the whole document from m_fields and drops every measurement that was taken from the
// old one.
void LinkedText::rebuild()
{
    const double size = m_fields.size;
    const QColor base = m_fields.color ? m_fields.color() : Palette::ink();
    const QFont font = baseFont(size);
    QFont semibold = font;
    semibold.setWeight(faceWeight(semibold, QFont::DemiBold));
    // One pixel smaller than the text but at least 13: size 16 gives 15, size 13 stays at 13.
    QFont label = baseFont(std::max(size - 1, 13.0));
    label.setWeight(QFont::Bold);
    label.setItalic(true);

    QTextDocument *doc = document();
    doc->clear();
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);

    // One edit: the document is laid out once at the end, not again after
    // every run of text.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);

    for (const LinkedTextSpan &span : formatted(m_fields)) {
        QTextCharFormat format;
        const LinkedTextFormat &f = span.format;
        format.setFont(f.font == LinkedTextFormat::Font::Semibold       ? semibold
                       : f.font == LinkedTextFormat::Font::PartOfSpeech ? label
                                                                        : font);
        format.setForeground(f.foreground == LinkedTextFormat::Foreground::Deep ? Palette::deep() : base);
        if (f.wash)
            format.setBackground(Palette::wash());
        if (!f.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(f.link);
        }
        // Inserted as plain characters: nothing in the text is ever read as markup.
        QString piece = m_fields.text.mid(span.start, span.length);
        // Spans count offsets in the unchanged text, so line ends may be shortened only after the
        // piece is cut out.
        piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        cursor.insertText(piece, format);
    }

    // Line feeds in the text start new blocks; the merge makes sure that each of them has the line
    // spacing.
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(block);
    cursor.endEditBlock();

    // The copy for other widths and the ideal width are made when first
    // asked for.
    m_probe.reset();
    m_idealWidth.reset();
    m_heights.clear();
    // Tells the surrounding layout to ask for the size again, since the new text may need another
    // height.
    updateGeometry();
    viewport()->update();
}

int LinkedText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Cached heights include the margins, so they hold only for the margins they were computed
    // with.
    if (margins != m_heightsMargins) {
        m_heights.clear();
        m_heightsMargins = margins;
    }
    if (const auto known = m_heights.constFind(width); known != m_heights.constEnd())
        return *known;
    // An empty text takes no height at all, not even its margins.
    int height = 0;
    if (!m_fields.text.isEmpty()) {
        const int textWidth = std::max(1, width - margins.left() - margins.right());
        // The shown document is laid out at the viewport's width already; any
        // other width is measured on a copy, so the shown text is not laid
        // out again for a question.
        const QTextDocument *measured = document();
        if (measured->textWidth() != qreal(textWidth)) {
            QTextDocument &probe = this->probe();
            probe.setTextWidth(textWidth);
            measured = &probe;
        }
        // Qt adds the line distance after the last line as well; the spacing
        // belongs between lines only.
        const qreal text = std::max<qreal>(0, measured->size().height() - lineSpacing);
        // Rounded up so that a fraction of a pixel does not cut the last line: a document height
        // of 81.2 less 7 gives 75.
        height = int(std::ceil(text)) + margins.top() + margins.bottom();
    }
    // A window being resized asks about every width on the way; the few
    // that matter are the recent ones.
    if (m_heights.size() >= 16)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

// Cloned from the shown document on first use and kept until rebuild() resets it. Its text width
// is whatever the last caller set, so each caller sets its own before measuring.
QTextDocument &LinkedText::probe() const
{
    if (!m_probe)
        m_probe.reset(document()->clone());
    return *m_probe;
}

QSize LinkedText::sizeHint() const
{
    const QMargins margins = contentsMargins();
    if (!m_idealWidth) {
        QTextDocument &probe = this->probe();
        // A text width of -1 turns wrapping off, so the ideal width is that of the longest line.
        probe.setTextWidth(-1);
        m_idealWidth = int(std::ceil(probe.idealWidth()));
    }
    const int width = *m_idealWidth + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

// Lets a layout make the block narrower than its ideal width; the text then wraps.
QSize LinkedText::minimumSizeHint() const
{
    return {0, 0};
}

void LinkedText::wheelEvent(QWheelEvent *event)
{
    // The block never scrolls itself: the page around it does.
    event->ignore();
}

void LinkedText::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // Wrapping anew can move the hidden scroll bar, and with wheel events ignored the reader could
    // not easily bring the first line back.
    verticalScrollBar()->setValue(0);
    updateGeometry();
}
