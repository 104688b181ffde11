/*
 * Holds three hints for a word page: spelling suggestions, a nudge after repeated lookups, and the
 * sentence a word was looked up from. For each, a plain function tells from the page's state
 * whether it applies. The widgets do not make that test or change their own visibility, so their
 * owner has to ask first and then show and fill them. Filling goes through one setter each, and
 * clicks go straight to AppModel.
 */
#include "ui/pages/wordhints.h"

#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/clampedlabel.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr qint64 repeatThreshold = 3;

QColor amber(qreal alpha)
{
    return QColor::fromRgbF(0.96f, 0.62f, 0.04f, float(alpha));
}

// The box inside its row, with the row's room above it.
TintedBox *boxInRow(QWidget *row, int above, TintedBox::Look look)
{
    auto *outer = new QVBoxLayout(row);
    // The gap is a margin inside the row, so hiding the row takes the gap away as well.
    outer->setContentsMargins(0, above, 0, 0);
    outer->setSpacing(0);
    auto *box = new TintedBox(std::move(look), row);
    outer->addWidget(box);
    return box;
}

} // namespace

bool showsSpellingSuggestions(const J &entry, const QStringList &suggestions)
{
    // A translation of blanks alone counts as not found.
    return entry["translation"].text().trimmed().isEmpty() && !suggestions.isEmpty();
}

bool showsRepeatHint(bool recallMode, const QString &word, qint64 lookupCount, bool membership)
{
    // The hint starts at the third lookup: a count of 2 shows nothing, 3 does. It stays away in
    // recall mode and for a word that is already a member.
    return !recallMode && !word.isEmpty() && lookupCount >= repeatThreshold && !membership;
}

QString repeatHintText(qint64 lookupCount)
{
    return QStringLiteral("已查 ") + QString::number(lookupCount) + QStringLiteral(" 次 · 容易忘记，建议加入云词本巩固");
}

bool showsPendingSentence(const std::optional<PendingWordContext> &pending, const QString &word)
{
    // Case is ignored, so a sentence pending for "Apple" still shows when the word is "apple". The
    // optional is tested first because the rest reads through it.
    return pending && !word.isEmpty() && pending->word.compare(word, Qt::CaseInsensitive) == 0;
}

QString pendingSourceText(const QString &source)
{
    return QStringLiteral("来自「") + source + QStringLiteral("」");
}

QString pendingSaveTitle(bool saved)
{
    return saved ? QStringLiteral("✓ 已收藏") : QStringLiteral("＋ 收藏例句");
}

SpellingSuggestionBox::SpellingSuggestionBox(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    TintedBox *box = boxInRow(this, 8,
                              {[] { return TintedBox::faded(Palette::wash(), 0.7); },
                               [] { return TintedBox::faded(Palette::accent(), 0.28); }, 0.8, 9});
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto *heading = new PageLabel(QStringLiteral("未找到精确匹配，你是不是要查："), 12, QFont::DemiBold,
                                  [] { return Palette::deep(); }, box);
    heading->setFont(pixelFont(heading->font(), 11.5, QFont::DemiBold));
    heading->setWordWrap(true);
    // The text's own width is ignored, so a long heading wraps instead of forcing the page wider.
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(heading);
    m_buttons = new QWidget(box);
    m_buttons->setAccessibleName(QStringLiteral("拼写建议"));
    // Given m_buttons as parent, the layout installs itself there; setSuggestions() fetches it
    // back through layout().
    new MorphemeFlowLayout({6, 5, false, 0}, m_buttons);
    column->addWidget(m_buttons);
}

void SpellingSuggestionBox::setSuggestions(const QStringList &suggestions)
{
    // An unchanged list keeps its buttons, and with them any keyboard focus.
    if (suggestions == m_suggestions)
        return;
    m_suggestions = suggestions;
    QLayout *flow = m_buttons->layout();
    // takeAt() hands over the layout item, and deleting an item leaves its widget alive, so both
    // are deleted. The widget goes first because it is reached through the item. Taking index 0
    // each time empties the list, as the rest move up.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &suggestion : suggestions) {
        auto *button = new StyledButton(suggestion, PillButtonStyle{true}, m_buttons);
        button->setAccessibleName(suggestion);
        // The suggestion is captured by value, since the reference ends with its round of the
        // loop.
        connect(button, &QAbstractButton::clicked, this,
                [this, suggestion] { m_model.lookup(suggestion, true, false, false, false); });
        flow->addWidget(button);
    }
}

RepeatLookupHint::RepeatLookupHint(AppModel &model, QWidget *parent) : QWidget(parent)
{
    // These ambers, like the text colour below, are fixed values rather than Palette colours, so
    // they stay the same in every appearance.
    TintedBox *box = boxInRow(this, 7, {[] { return amber(0.12); }, [] { return amber(0.32); }, 0.8, 8});
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(11, 5, 11, 5);
    row->setSpacing(8);
    m_text = new PageLabel(12, QFont::Medium, [] { return QColor::fromRgbF(0.65f, 0.34f, 0.03f); }, box);
    m_text->setFont(pixelFont(m_text->font(), 11.5, QFont::Medium));
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
    row->addSpacing(8);
    auto *recall = new StyledButton(QStringLiteral("先回想"), QuivButtonStyle{false, true}, box);
    recall->setAccessibleName(recall->text());
    recall->setToolTip(QStringLiteral("先遮住释义，回想 2 秒再看答案"));
    connect(recall, &QAbstractButton::clicked, &model, [&model] { model.startRecallMode(); });
    row->addWidget(recall, 0, Qt::AlignVCenter);
}

void RepeatLookupHint::setLookupCount(qint64 count)
{
    // A count of 5 gives "已查 5 次" and the advice after it. The threshold is not tested here.
    m_text->setPlainText(repeatHintText(count));
}

PendingSentenceBanner::PendingSentenceBanner(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    TintedBox *box = boxInRow(this, 8,
                              {[] { return TintedBox::faded(Palette::wash(), 0.72); },
                               [] { return TintedBox::faded(Palette::accent(), 0.3); }, 0.85, 9});
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(11, 7, 11, 7);
    row->setSpacing(10);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    m_source = new PageLabel(11, QFont::DemiBold, [] { return Palette::deep(); }, box);
    m_source->setFont(pixelFont(m_source->font(), 10.5, QFont::DemiBold));
    m_source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(m_source);
    m_sentence = new ClampedLabel(2, box);
    m_sentence->setFont(pixelFont(m_sentence->font(), 12.5));
    {
        // PageLabel is given a function for its colour, but this label gets a palette, so the ink
        // has to be set now and again whenever the appearance changes. With the label as the
        // connection's context, the handler goes when the label does.
        QPalette palette = m_sentence->palette();
        palette.setColor(QPalette::WindowText, Palette::ink());
        m_sentence->setPalette(palette);
        connect(&Palette::instance(), &Palette::appearanceChanged, m_sentence, [this] {
            QPalette recoloured = m_sentence->palette();
            recoloured.setColor(QPalette::WindowText, Palette::ink());
            m_sentence->setPalette(recoloured);
        });
    }
    text->addWidget(m_sentence);
    row->addLayout(text, 1);
    row->addSpacing(8);
    m_save = new StyledButton(QuivButtonStyle{true, true}, box);
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        // The word comes from the model at the click and the rest from the stored context. The two
        // spellings may differ in case, and the model's is the one passed on.
        m_model.saveContextSentence(m_model.word(), m_context.sentence, m_context.translation, m_context.source,
                                    m_context.matchedForm);
    });
    row->addWidget(m_save, 0, Qt::AlignVCenter);
}

void PendingSentenceBanner::setSentence(const PendingWordContext &context, bool saved)
{
    // A copy is kept because the save button needs the translation and the matched form, which are
    // not displayed.
    m_context = context;
    m_source->setPlainText(pendingSourceText(context.source));
    m_sentence->setFullText(context.sentence);
    const QString title = pendingSaveTitle(saved);
    m_save->setText(title);
    m_save->setAccessibleName(title);
    // Once saved, the button loses its first style flag and is disabled, so the same sentence
    // cannot be sent twice. A later call with saved false restores both.
    m_save->setButtonStyle(QuivButtonStyle{!saved, true});
    m_save->setEnabled(!saved);
}
