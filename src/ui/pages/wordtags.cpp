/*
 * Turns an entry's tag data into a list of strings and draws each string as a coloured capsule.
 * wordTags() makes the list, and WordTagChips::setTags() spreads it over chips that are kept from
 * word to word. A chip stores no kind of its own: tagChipColours() works its colours out from the
 * text, so the marker strings written by wordTags() must stay the same as those recognised there.
 */
#include "ui/pages/wordtags.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal chipFontSize = 11;
constexpr int chipHorizontalPadding = 9;
constexpr qreal chipVerticalPadding = 3.5;
constexpr qreal chipBorderWidth = 0.75;
constexpr int maxStars = 5;

// Built on the first call and shared afterwards. Keys match exactly, case included: "cet4" becomes
// "CET-4", while "CET4" is not found and stays "CET4".
const QHash<QString, QString> &tagNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("zk"), QStringLiteral("中考")},     {QStringLiteral("gk"), QStringLiteral("高考")},
        {QStringLiteral("cet4"), QStringLiteral("CET-4")},  {QStringLiteral("cet6"), QStringLiteral("CET-6")},
        {QStringLiteral("ky"), QStringLiteral("考研")},     {QStringLiteral("toefl"), QStringLiteral("TOEFL")},
        {QStringLiteral("ielts"), QStringLiteral("IELTS")}, {QStringLiteral("gre"), QStringLiteral("GRE")},
    };
    return names;
}

QColor srgb(qreal red, qreal green, qreal blue, qreal alpha = 1)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

} // namespace

// The characters are checked before the conversion because toLongLong() by itself would accept
// white space around the number. "+4" gives 4; " 4", "4.0" and "4a" give nullopt.
std::optional<qint64> plainDecimal(const QString &text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        start = 1;
    // Covers both the empty text and a lone sign, neither of which has a digit.
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // toLongLong takes a leading "+" or "-" itself.
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits that do not fit 64 bits get this far and become nullopt here.
    return ok ? std::optional(value) : std::nullopt;
}

QStringList wordTags(const J &entry)
{
    QStringList tags;
    // Single spaces only: other white space stays inside a piece.
    for (const QString &code : entry["tag"].text().split(u' ', Qt::SkipEmptyParts))
        tags.append(tagNames().value(code, code.toUpper()));
    if (entry["oxford"].text() == QStringLiteral("1"))
        tags.append(QStringLiteral("核心词汇"));
    // A rating of 3 adds "★★★" and 9 adds five stars; zero, a negative or an unreadable value adds
    // nothing. The cap is applied in 64 bits, before the narrowing to int, so a huge value cannot
    // wrap.
    if (const std::optional<qint64> stars = plainDecimal(entry["collins"].text()); stars && *stars > 0)
        tags.append(QString(int(std::min<qint64>(*stars, maxStars)), QChar(u'★')));
    return tags;
}

TagChipColours tagChipColours(const QString &tag)
{
    if (tag == QStringLiteral("核心词汇"))
        return {srgb(0.06, 0.54, 0.36), srgb(0.08, 0.72, 0.48, 0.14), srgb(0.08, 0.72, 0.48, 0.32)};
    if (tag.startsWith(u'★'))
        return {srgb(0.72, 0.43, 0.04), srgb(0.96, 0.62, 0.04, 0.15), srgb(0.96, 0.62, 0.04, 0.35)};
    QColor border = Palette::accent();
    border.setAlphaF(0.26f);
    return {Palette::deep(), Palette::wash(), border};
}

TagChip::TagChip(const QString &tag, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFont(pixelFont(font(), chipFontSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { recolour(); });
    setTag(tag);
}

void TagChip::setTag(const QString &tag)
{
    setText(tag);
    setAccessibleName(tag);
    recolour();
}

// A font 14 high gives 14 + 2 × 3.5 = 21. A fractional height is rounded up so the padding is not
// cut.
QSize TagChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * chipHorizontalPadding,
            int(std::ceil(metrics.height() + 2 * chipVerticalPadding))};
}

QSize TagChip::minimumSizeHint() const
{
    return sizeHint();
}

// The text colour has to be put in the palette because QLabel draws the text from there. The fill
// and the border are looked up at each paint instead.
void TagChip::recolour()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, tagChipColours(text()).text);
    setPalette(palette);
}

void TagChip::paintEvent(QPaintEvent *event)
{
    {
        // The capsule is painted first so the text lies on top. The block ends this painter before
        // QLabel opens its own, as a widget can have just one active painter.
        const TagChipColours colours = tagChipColours(text());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal inset = chipBorderWidth / 2;
        // Moving in by half the pen keeps the outline inside the widget, and a radius of half the
        // height makes the ends fully round.
        const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        const qreal radius = shape.height() / 2;
        painter.setPen(QPen(colours.border, chipBorderWidth));
        painter.setBrush(colours.fill);
        painter.drawRoundedRect(shape, radius, radius);
    }
    QLabel::paintEvent(event);
}

WordTagChips::WordTagChips(QWidget *parent) : QWidget(parent)
{
    new MorphemeFlowLayout({6, 6, false, 0}, this);
    setAccessibleName(QStringLiteral("标签"));
}

void WordTagChips::setTags(const QStringList &tags)
{
    if (tags == m_tags)
        return;
    m_tags = tags;
    // Chips beyond the list are hidden rather than deleted: the next word
    // will most likely want them again.
    for (qsizetype i = 0; i < std::max(tags.size(), m_chips.size()); ++i) {
        // A missing chip is appended as soon as its index is reached, so m_chips[i] exists below.
        // Going from two tags to four reuses chips 0 and 1 and makes 2 and 3; going on to one tag
        // hides 1 to 3.
        if (i == m_chips.size()) {
            auto *chip = new TagChip(tags[i], this);
            layout()->addWidget(chip);
            m_chips.append(chip);
        } else if (i < tags.size()) {
            m_chips[i]->setTag(tags[i]);
        }
        m_chips[i]->setVisible(i < tags.size());
    }
}
