#include "ui/pages/mnemonicpartsview.h"

#include "ui/kit/linkedtext.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// One part: its form in bold, its meaning beside it, on a tinted chip.
QWidget *partChip(const J &part, QWidget *parent)
{
    auto *chip = new TintedBox({faded([] { return Palette::wash(); }, 0.75), {}, 0, 8}, parent);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(9, 5, 9, 5);
    row->setSpacing(5);
    row->addWidget(new PageLabel(part["form"].text(), 14, QFont::Bold, [] { return Palette::deep(); }, chip));
    const QString meaning = part["meaning"].text();
    if (!meaning.isEmpty())
        row->addWidget(new PageLabel(meaning, 12, QFont::Normal, [] { return Palette::muted(); }, chip));
    chip->setAccessibleName(MnemonicPartsView::chipText(part));
    const QString explanation = part["focusExplanation"].text();
    if (!explanation.isEmpty())
        chip->setToolTip(plainToolTip(explanation));
    return chip;
}

QWidget *breakdownView(const J &breakdown, QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *chips = new QWidget(view);
    auto *flow = new MorphemeFlowLayout({6, 6, false, 0}, chips);
    const J::Array parts = breakdown["parts"].arrayValue();
    for (qsizetype index = 0; index < parts.size(); ++index) {
        if (index > 0)
            flow->addWidget(
                new PageLabel(QStringLiteral("＋"), 13, QFont::Bold, [] { return Palette::accent(); }, chips));
        flow->addWidget(partChip(parts[index], chips));
    }
    const QString word = breakdown.wordText();
    if (!word.isEmpty()) {
        flow->addWidget(new PageLabel(QStringLiteral("→"), 13, QFont::Bold, [] { return Palette::accent(); }, chips));
        flow->addWidget(new PageLabel(word, 14, QFont::DemiBold, [] { return Palette::ink(); }, chips));
    }
    column->addWidget(chips);

    const QString explanation = breakdown["explanation"].text();
    if (!explanation.isEmpty()) {
        auto *line = new PageLabel(explanation, 12, QFont::Normal, [] { return Palette::muted(); }, view);
        line->setWrappingSelectable();
        column->addWidget(line);
    }
    return view;
}

} // namespace

MnemonicPartsView::MnemonicPartsView(const J::Array &breakdowns, Actions actions, QWidget *parent)
    : QWidget(parent), m_breakdowns(breakdowns), m_actions(std::move(actions))
{
    setAccessibleName(QStringLiteral("词根拆解"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const J &breakdown : breakdowns)
        column->addWidget(breakdownView(breakdown, this));
}

QString MnemonicPartsView::chipText(const J &part)
{
    const QString meaning = part["meaning"].text();
    return meaning.isEmpty() ? part["form"].text() : part["form"].text() + QStringLiteral(" ") + meaning;
}
