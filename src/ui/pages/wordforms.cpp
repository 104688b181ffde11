/*
 * Reads the forms of a word out of its exchange text and shows them as a flow of clickable chips.
 * WordForms::setExchange() parses the text, hands each form to a chip and hides itself when there
 * is none; a clicked chip turns its form into a link and opens it through LinkHandler. Chips are
 * reused from word to word, so a chip's place in the list, not its identity, ties it to a form.
 */
#include "ui/pages/wordforms.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/tintedbox.h"

#include <QHash>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int panelPadding = 11;
constexpr int chipHorizontalPadding = 10;
constexpr int chipVerticalPadding = 5;
constexpr int chipSpacing = 5;
constexpr qreal chipRadius = 8;
constexpr qreal chipBorderWidth = 0.85;

// Returned by reference to one lasting map: parseWordForms() compares an iterator from one call
// with the end from another, which would be wrong with copies.
const QHash<QString, QString> &formLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("p"), QStringLiteral("过去式")},   {QStringLiteral("d"), QStringLiteral("过去分词")},
        {QStringLiteral("i"), QStringLiteral("现在分词")}, {QStringLiteral("3"), QStringLiteral("第三人称单数")},
        {QStringLiteral("s"), QStringLiteral("复数")},     {QStringLiteral("r"), QStringLiteral("比较级")},
        {QStringLiteral("t"), QStringLiteral("最高级")},   {QStringLiteral("0"), QStringLiteral("原形")},
    };
    return labels;
}

QFont labelFont(const QFont &base)
{
    return pixelFont(base, 11.5);
}

QFont formFont(const QFont &base)
{
    return pixelFont(base, 12.5, QFont::DemiBold);
}

} // namespace

QList<WordForm> parseWordForms(const QString &exchange)
{
    QList<WordForm> forms;
    for (const QString &piece : exchange.split(u'/', Qt::SkipEmptyParts)) {
        // Colons before the code are skipped; the first colon after it ends
        // the code, and everything after that colon is the form.
        qsizetype codeStart = 0;
        // For "::p:went" codeStart stops at 2 and the next colon is at 3, so the code is "p" and
        // the form "went".
        while (codeStart < piece.size() && piece.at(codeStart) == u':')
            ++codeStart;
        const qsizetype colon = piece.indexOf(u':', codeStart);
        // Drops a piece of colons alone, one without a colon after its code, such as "went", and
        // one that ends at that colon, such as "p:".
        if (codeStart >= piece.size() || colon < 0 || colon + 1 >= piece.size())
            continue;
        // The code is matched exactly, so "P" or a code with a space beside it is unknown.
        const auto label = formLabels().constFind(piece.mid(codeStart, colon - codeStart));
        if (label == formLabels().constEnd())
            continue;
        // A form of blanks, as in "p: ", passes the length test above and becomes empty only here,
        // hence the second test.
        const QString form = piece.mid(colon + 1).trimmed();
        if (form.isEmpty())
            continue;
        forms.append({*label, form});
    }
    return forms;
}

std::optional<QString> wordFormLink(const QString &form)
{
    // Strict mode rejects a malformed link instead of repairing it; the chip's click then does
    // nothing.
    const QString link = LinkedText::wordLink(form);
    if (!QUrl(link, QUrl::StrictMode).isValid())
        return std::nullopt;
    return link;
}

WordFormChip::WordFormChip(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Palette::watch(this);
}

void WordFormChip::setForm(const WordForm &form)
{
    if (form == m_form)
        return;
    m_form = form;
    setAccessibleName(form.label + u' ' + form.form);
    // The layout must ask for sizeHint() again since the text sets the width; update() repaints
    // even if the size stays the same.
    updateGeometry();
    update();
}

QSize WordFormChip::sizeHint() const
{
    const QFontMetrics label(labelFont(font()));
    const QFontMetrics value(formFont(font()));
    // A label 40 wide and a form 30 wide, 15 high, give 40 + 5 + 30 + 20 = 95 by 15 + 10 = 25.
    const int width = label.horizontalAdvance(m_form.label) + chipSpacing + value.horizontalAdvance(m_form.form);
    const int height = std::max(label.height(), value.height());
    return {width + 2 * chipHorizontalPadding, height + 2 * chipVerticalPadding};
}

void WordFormChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so half its width, 0.425, is taken off each side to keep
    // the border inside the widget. The radius shrinks by as much, which leaves the outer edge at
    // 8.
    const qreal inset = chipBorderWidth / 2;
    painter.setPen(QPen(Palette::border(), chipBorderWidth));
    painter.setBrush(Palette::paper());
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), chipRadius - inset,
                            chipRadius - inset);

    // These must be the fonts sizeHint() measures with, or the text no longer fits the chip.
    const QFont labelFace = labelFont(font());
    const QFont formFace = formFont(font());
    const QFontMetrics labelMetrics(labelFace);
    const QRect content = rect().adjusted(chipHorizontalPadding, 0, -chipHorizontalPadding, 0);
    painter.setFont(labelFace);
    painter.setPen(Palette::muted());
    QRect labelRect = content;
    labelRect.setWidth(labelMetrics.horizontalAdvance(m_form.label));
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, m_form.label);
    painter.setFont(formFace);
    painter.setPen(Palette::deep());
    painter.drawText(content.adjusted(labelRect.width() + chipSpacing, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     m_form.form);
}

WordForms::WordForms(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_panel = new TintedBox({[] { return TintedBox::faded(Palette::wash(), 0.65); },
                             [] { return TintedBox::faded(Palette::border(), 0.8); }, 0.75, 11},
                            this);
    m_panel->setAccessibleName(QStringLiteral("词形变化"));
    outer->addWidget(m_panel);
    auto *flow = new MorphemeFlowLayout({7, 7, false, 185}, m_panel);
    flow->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    // Stays hidden until setExchange() finds a form; an empty first text equals m_exchange and
    // returns early there.
    setVisible(false);
}

void WordForms::setExchange(const QString &exchange)
{
    if (exchange == m_exchange)
        return;
    m_exchange = exchange;
    m_forms = parseWordForms(exchange);
    // Spare chips wait hidden for the next word's forms.
    for (qsizetype i = 0; i < std::max(m_forms.size(), m_chips.size()); ++i) {
        // True only when the forms outnumber the chips, and the append below keeps m_chips[i]
        // valid. With 3 chips and 5 forms, rounds 3 and 4 each make one; with 5 chips and 2 forms,
        // chips 2 to 4 are hidden.
        if (i == m_chips.size()) {
            auto *chip = new WordFormChip(m_panel);
            // The form is read at the click, not captured, because the chip may hold another
            // word's form by then.
            connect(chip, &QAbstractButton::clicked, chip, [chip] {
                if (const std::optional<QString> link = wordFormLink(chip->form().form))
                    LinkHandler::open(chip, *link);
            });
            m_panel->layout()->addWidget(chip);
            m_chips.append(chip);
        }
        if (i < m_forms.size())
            m_chips[i]->setForm(m_forms[i]);
        m_chips[i]->setVisible(i < m_forms.size());
    }
    setVisible(!m_forms.isEmpty());
}
