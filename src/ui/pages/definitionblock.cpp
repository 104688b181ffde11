/*
 * Chooses what the word page says as a definition, names its source, and shows the text under a
 * heading. The free functions work only on the data they are given and apply a fixed order of
 * preference, with the entry's own translation ahead of the online one. The widget places its two
 * children itself, without a layout, and answers size questions from a table of text heights by
 * width. Whatever changes the text must clear that table and place the children again.
 */
#include "ui/pages/definitionblock.h"

#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/wordtags.h"


namespace {

constexpr double definitionSize = 16;
constexpr int headingGap = 4;

bool hasText(const QString &text)
{
    // Text of spaces or line breaks alone counts as none, which lets definitionText move on to the
    // next choice.
    return !text.trimmed().isEmpty();
}

} // namespace

QString localDefinition(const J &entry)
{
    QString text = entry["translation"].text();
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

QString definitionText(const QString &word, const J &entry, bool definitionLoading, const J &onlineDefinition)
{
    if (word.isEmpty())
        return QStringLiteral("在左侧输入英文或中文查词。");
    // Tested before the loading flag, so an entry with its own text shows it even while an online
    // lookup runs.
    if (QString local = localDefinition(entry); hasText(local))
        return local;
    if (definitionLoading)
        return QStringLiteral("正在查找释义…");
    if (QString online = onlineDefinition["meaning"].text(); !online.isEmpty())
        return online;
    return QStringLiteral("暂无释义。可在海词词典中查看。");
}

DefinitionSource definitionSource(const J &entry, const J &onlineDefinition, const QLocale &locale)
{
    // The raw text, before its written line breaks become real ones: a
    // translation of nothing but "\n" still names the built-in dictionary.
    if (hasText(entry["translation"].text())) {
        DefinitionSource source{true, QStringLiteral("内置词库"), {}};
        // A rank of 0, or text that yields no number, leaves the tool tip empty.
        if (const std::optional<qint64> rank = plainDecimal(entry["bnc"].text()); rank && *rank > 0)
            source.toolTip = QStringLiteral("BNC 词频排名 ") + locale.toString(*rank);
        return source;
    }
    if (onlineDefinition.isNull())
        return {};
    return {true, onlineDefinition["sourceLabel"].text(), onlineDefinition["sourceAttribution"].text()};
}

DefinitionBlock::DefinitionBlock(QWidget *parent) : QWidget(parent)
{
    auto *heading = new PageLabel(QStringLiteral("中文释义"), 11, QFont::DemiBold, [] { return Palette::muted(); }, this);
    // The gap is the heading's own bottom margin, so the geometry code below adds no spacing of
    // its own.
    heading->setContentsMargins(0, 0, 0, headingGap);
    m_heading = heading;

    LinkedText::Fields fields;
    fields.size = definitionSize;
    fields.color = [] { return Palette::ink(); };
    m_text = new LinkedText(fields, this);
    // One Tab stop for the whole definition: Tab moves on to the word forms
    // rather than through each linked word (they stay links for the mouse).
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                    | Qt::LinksAccessibleByMouse);
    LinkHandler::route(m_text);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DefinitionBlock::setDefinition(const QString &text, bool highlightPartOfSpeech)
{
    const LinkedText::Fields &current = m_text->fields();
    if (current.text == text && current.highlightPartOfSpeech == highlightPartOfSpeech)
        return;
    LinkedText::Fields fields = current;
    fields.text = text;
    fields.highlightPartOfSpeech = highlightPartOfSpeech;
    m_text->setFields(std::move(fields));
    // Screen readers read the definition by name, as they read a label.
    m_text->setAccessibleName(text);
    // These heights were measured with the old text.
    m_heights.clear();
    updateGeometry();
    // New text may need another height at an unchanged width, and then no resize event need
    // arrive. The handler ignores its argument, so null will do.
    if (width() > 0)
        resizeEvent(nullptr);
}

QString DefinitionBlock::text() const
{
    return m_text->fields().text;
}

int DefinitionBlock::headingHeight() const
{
    return m_heading->sizeHint().height();
}

int DefinitionBlock::textHeight(int width) const
{
    const auto known = m_heights.constFind(width);
    if (known != m_heights.constEnd())
        return *known;
    const int height = m_text->heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

int DefinitionBlock::heightForWidth(int width) const
{
    return headingHeight() + textHeight(width);
}

QSize DefinitionBlock::sizeHint() const
{
    // Any width will do: the page gives the block the card's.
    const int width = this->width() > 0 ? this->width() : m_heading->sizeHint().width();
    return {m_heading->sizeHint().width(), heightForWidth(width)};
}

QSize DefinitionBlock::minimumSizeHint() const
{
    return {0, headingHeight()};
}

void DefinitionBlock::resizeEvent(QResizeEvent *)
{
    const int heading = headingHeight();
    m_heading->setGeometry(0, 0, width(), heading);
    // The text gets the height it needs, not what is left of the block; in a block that is too
    // short its end is clipped.
    m_text->setGeometry(0, heading, width(), textHeight(width()));
}
