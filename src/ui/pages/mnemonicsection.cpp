/*
 * Builds the word page's mnemonic section and keeps its cards in step with the model. The
 * constructor lays out the header, a primer box and an empty card column, then runs refresh(),
 * which later runs again on each wordChanged or notesChanged signal. refresh() reads the word and
 * its notes, adds or drops cards until their number matches the notes, and hands each card the
 * note at its own position. A card turns the note into display values through
 * MnemonicSection::noteView and rebuilds its chips only when their content has changed. Clicks go
 * back to the model, either directly or through the section's openGuide.
 */
#include "ui/pages/mnemonicsection.h"

#include "model/appmodel.h"
#include "model/tour.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/tourtargets.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/mnemonicpartsview.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/sectionheader.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString cloudLabel = QStringLiteral("云端助记");
const QString localLabel = QStringLiteral("本地助记");

// Only a string origin that reads exactly "cloud" counts. A note with a missing origin, or one of
// another type, is treated as local.
bool isCloud(const J &note)
{
    return note["origin"].isString() && note["origin"].text() == QStringLiteral("cloud");
}

// A divider in the border colour at three quarters.
class SoftRule final : public QWidget
{
public:
    explicit SoftRule(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor colour = Palette::border();
        // Scales the border colour's own alpha, so a translucent border stays in proportion: 0.8
        // becomes 0.6.
        colour.setAlphaF(colour.alphaF() * 0.75f);
        painter.fillRect(rect(), colour);
    }
};

} // namespace

// One note: its origin and type, its breakdown chips, and its text with
// the allowed words as links.
class NoteCard final : public QWidget
{
public:
    // Builds the parts that every note shares, in column order: header, rule, text. The chips are
    // absent here because only setNote knows whether the note has a breakdown. The card stays
    // blank until setNote is called.
    NoteCard(AppModel &model, std::function<void(const std::optional<QString> &)> openGuide, QWidget *parent)
        : QWidget(parent), m_model(model), m_openGuide(std::move(openGuide))
    {
        auto *outer = new QVBoxLayout(this);
        // The 6 below the box is the gap between cards; the section's card layout has no spacing
        // of its own.
        outer->setContentsMargins(0, 0, 0, 6);
        m_box = new TintedBox({faded([] { return Palette::wash(); }, 0.75), [] { return Palette::border(); }, 1, 11},
                               this);
        outer->addWidget(m_box);
        m_column = new QVBoxLayout(m_box);
        m_column->setContentsMargins(13, 10, 13, 10);
        m_column->setSpacing(7);

        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        m_title = new PageLabel(11, QFont::DemiBold, [] { return Palette::muted(); }, m_box);
        header->addWidget(m_title);
        header->addStretch(1);
        m_guide = new PlainTextButton(QStringLiteral("词根入门"), 11, QFont::Medium, [] { return Palette::deep(); }, m_box);
        m_guide->setToolTip(QStringLiteral("不熟悉词根词缀？点此查看零基础入门与高频词根速查"));
        QObject::connect(m_guide, &QAbstractButton::clicked, this, [this] { m_openGuide(std::nullopt); });
        header->addWidget(m_guide);
        m_badge = new CapsuleLabel({10.5, QFont::DemiBold, [] { return Palette::deep(); },
                                    faded([] { return Palette::accent(); }, 0.18), {}, 0, 8, 2},
                                   m_box);
        header->addWidget(m_badge);
        m_column->addLayout(header);

        m_rule = new SoftRule(m_box);
        m_text = new LinkedText(m_box);
        LinkHandler::route(m_text);
        m_column->addWidget(m_rule);
        m_column->addWidget(m_text);
    }

    // Runs for every card on each refresh, so it must cope with the same note again, a changed
    // note, or another note that has moved into this position. The header and visibility are
    // always brought up to date, while the chips are kept when possible so that a pick made by the
    // user survives.
    void setNote(const J &note, const QString &word)
    {
        // Without m_shown, a first call with an empty word and a note equal to a default J would
        // match the initial members and leave the card unfilled.
        if (m_shown && note == m_note && word == m_word)
            return;
        m_shown = true;
        m_note = note;
        m_word = word;
        const MnemonicSection::NoteView view = MnemonicSection::noteView(note);
        m_title->setPlainText(view.title);
        m_badge->setPlainText(view.badge);
        m_guide->setVisible(view.breakdown);
        setAccessibleName(view.title);
        m_box->setAccessibleName(view.title);

        // A new word or note text starts the chips afresh.
        const QString partsKey = word + QStringLiteral("\n") + note["text"].text();
        // Taken as empty for a plain note, which never gets a parts view.
        const J::Array breakdowns = view.breakdown ? note["breakdowns"].arrayValue() : J::Array();
        // The view is dropped when the note no longer has a breakdown, or when the word, the note
        // text or the breakdowns differ. A change to the note type alone updates the badge and
        // leaves the chips as picked.
        if (m_parts && (!view.breakdown || partsKey != m_partsKey || breakdowns != m_parts->breakdowns())) {
            // Deletion waits for the event loop because this can run inside a click on one of the
            // view's own controls, when a lookup changes the word. Hiding it first takes it off
            // the screen at once.
            m_parts->hide();
            m_parts->deleteLater();
            m_parts = nullptr;
        }
        if (view.breakdown && !m_parts) {
            m_parts = new MnemonicPartsView(breakdowns, actions(), m_box);
            // Index 1 is just below the header at 0, which pushes the rule and the text down.
            // Adding it at the end would put the chips under the text.
            m_column->insertWidget(1, m_parts);
        }
        m_partsKey = partsKey;

        const bool hasText = !view.shownText.trimmed().isEmpty();
        // The rule parts the chips from the text, so it shows only when both are there.
        m_rule->setVisible(hasText && view.breakdown);
        m_text->setVisible(hasText);
        // With blank text the label is hidden and keeps its old fields, which are replaced before
        // it is shown again.
        if (hasText) {
            LinkedText::Fields fields;
            fields.text = view.shownText;
            // Text left over from a breakdown is secondary to the chips and is set smaller than a
            // plain note's text.
            fields.size = view.breakdown ? 13 : 14.5;
            fields.color = [] { return Palette::ink(); };
            fields.accentLinks = true;
            fields.allowedLinks = view.allowedLinks;
            fields.boldWord = word;
            m_text->setFields(std::move(fields));
            m_text->setAccessibleName(view.shownText);
        }
    }

private:
    // Wires a parts view to the model. The closures hold this card, which is safe to capture in
    // them because the view is a descendant of the card. They ask the model for its word when
    // clicked, not when built, so a kept view does not pass on a stale word.
    MnemonicPartsView::Actions actions()
    {
        MnemonicPartsView::Actions actions;
        actions.lookupWord = [this](const QString &word) { m_model.lookup(word, true, false, false, false); };
        actions.loadFamily = [this](const QString &form, const QString &meaning,
                                    std::function<void(const J::Array &)> done) {
            m_model.lookupMorphemeFamily(form, meaning, m_model.word(), std::move(done));
        };
        actions.practiceGroup = [this](const QString &form, const QString &meaning) {
            m_model.openMorphemePractice(form, meaning, m_model.word());
        };
        actions.openGuide = m_openGuide;
        return actions;
    }

    // Held by reference, so the model must outlive the card.
    AppModel &m_model;
    std::function<void(const std::optional<QString> &)> m_openGuide;
    TintedBox *m_box;
    QVBoxLayout *m_column;
    PageLabel *m_title;
    PlainTextButton *m_guide;
    CapsuleLabel *m_badge;
    QWidget *m_rule;
    LinkedText *m_text;
    // Null while the note has no breakdown; otherwise owned by m_box as its Qt parent.
    MnemonicPartsView *m_parts = nullptr;
    // The word and the note text, joined by a line break, for which m_parts was last checked.
    QString m_partsKey;
    // False until the first setNote, when m_note and m_word do not yet describe anything on show.
    bool m_shown = false;
    J m_note;
    QString m_word;
};

// Everything turns on whether the breakdowns array has entries. A cloud note with one entry gets
// the title "词根拆解 · 云端助记" and shows remainingText; the same note with an empty array gets "云端助记"
// and shows its full text.
MnemonicSection::NoteView MnemonicSection::noteView(const J &note)
{
    NoteView view;
    const QString origin = isCloud(note) ? cloudLabel : localLabel;
    view.breakdown = !note["breakdowns"].arrayValue().isEmpty();
    view.title = view.breakdown ? QStringLiteral("词根拆解 · ") + origin : origin;
    view.shownText = view.breakdown ? note["remainingText"].text() : note["text"].text();
    view.badge = note["noteType"].text();
    // Stored in lower case, so "Port" and "port" become one entry.
    for (const QString &word : note["linkableWords"].texts())
        view.allowedLinks.insert(word.toLower());
    return view;
}

// The word is tested before the notes, so without a word the prompt to look one up wins. One cloud
// note is enough for the cloud label, yet the number counts all notes: two local and one cloud
// give "云端助记 · 3 条".
QString MnemonicSection::summary(const QString &word, const J::Array &notes)
{
    if (word.isEmpty())
        return QStringLiteral("查词后可查看助记");
    if (notes.isEmpty())
        return QStringLiteral("暂无助记");
    const bool cloud = std::any_of(notes.begin(), notes.end(), isCloud);
    return (cloud ? cloudLabel : localLabel) + QStringLiteral(" · ") + QString::number(notes.size()) +
           QStringLiteral(" 条");
}

// Creates the widgets in the order they appear. The header, edit button, primer and card layout
// must all exist before refresh() runs, since it uses each of them.
MnemonicSection::MnemonicSection(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAccessibleName(QStringLiteral("我的助记"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new SectionHeader(QStringLiteral("记"), QStringLiteral("我的助记"), this);
    m_header->setContentsMargins(0, 0, 0, 6);
    auto *roots = new StyledButton(QStringLiteral("词根入门"), PillButtonStyle{true});
    roots->setAccessibleName(roots->text());
    roots->setToolTip(QStringLiteral("零基础词根词缀入门、高频前后缀/词根速查与 1 分钟小测"));
    TourTargets::mark(roots, TourTarget::roots);
    connect(roots, &QAbstractButton::clicked, this, [this] { openGuide(std::nullopt); });
    m_header->addTrailing(roots);
    m_roots = roots;
    auto *edit = new StyledButton(QStringLiteral("编辑助记"), PillButtonStyle{true});
    edit->setAccessibleName(edit->text());
    connect(edit, &QAbstractButton::clicked, this, [this] { m_model.setSheet(AppSheet::mnemonic); });
    m_header->addTrailing(edit);
    m_edit = edit;
    column->addWidget(m_header);

    m_primer = new QWidget(this);
    auto *primerOuter = new QVBoxLayout(m_primer);
    primerOuter->setContentsMargins(0, 0, 0, 6);
    auto *box = new TintedBox(
        {faded([] { return Palette::wash(); }, 0.65), faded([] { return Palette::accent(); }, 0.28), 0.9, 10}, m_primer);
    primerOuter->addWidget(box);
    auto *primerRow = new QHBoxLayout(box);
    primerRow->setContentsMargins(13, 10, 13, 10);
    primerRow->setSpacing(12);
    auto *primerText = new QVBoxLayout;
    primerText->setSpacing(3);
    primerText->addWidget(new PageLabel(QStringLiteral("不了解词根词缀？零基础也能轻松上手"), 13, QFont::DemiBold,
                                        [] { return Palette::ink(); }, box));
    auto *primerBody = new PageLabel(
        QStringLiteral("内置 90+ 高频前缀、词根、后缀速查表与入门小测，查词时点词根积木即可串记同源词。"), 12,
        QFont::Normal, [] { return Palette::muted(); }, box);
    primerBody->setWordWrap(true);
    // Ignoring the width hint keeps this long sentence from forcing a minimum width on the whole
    // section; it wraps into whatever room the row leaves.
    primerBody->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    primerText->addWidget(primerBody);
    primerRow->addLayout(primerText, 1);
    // The row's spacing falls once between the text and the button; they
    // keep 30 apart at least.
    primerRow->addSpacing(18);
    auto *start = new StyledButton(QStringLiteral("3 分钟入门 →"), QuivButtonStyle{true, true}, box);
    start->setAccessibleName(start->text());
    connect(start, &QAbstractButton::clicked, this, [this] { openGuide(std::nullopt); });
    primerRow->addWidget(start, 0, Qt::AlignVCenter);
    column->addWidget(m_primer);

    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(0);
    column->addLayout(m_cardsLayout);

    // The signals report only later changes, so the current word and notes are read once here. If
    // both signals follow one lookup, the second pass is cheap: cards whose word and note are
    // unchanged return early.
    refresh();
    connect(&model, &AppModel::wordChanged, this, &MnemonicSection::refresh);
    connect(&model, &AppModel::notesChanged, this, &MnemonicSection::refresh);
}

void MnemonicSection::setCompact(bool compact)
{
    m_compact = compact;
}

QWidget *MnemonicSection::rootsButton() const
{
    return m_roots;
}

// Copied into a new list because callers see only QWidget pointers; the header merely
// forward-declares NoteCard. The cards remain owned by the section.
QList<QWidget *> MnemonicSection::cards() const
{
    QList<QWidget *> cards;
    for (NoteCard *card : m_cards)
        cards.append(card);
    return cards;
}

// The entry is set before the sheet, so whatever reacts to the sheet change already finds the
// right one. Passing nullopt also clears an entry left from an earlier visit.
void MnemonicSection::openGuide(const std::optional<QString> &entryId)
{
    m_model.setRootAffixFocusID(entryId);
    m_model.setSheet(AppSheet::rootAffixGuide);
}

// Cards are matched to notes by position, not by identity. Going from three notes to one removes
// the last two cards and gives the first card the remaining note, whichever it was.
void MnemonicSection::refresh()
{
    const QString word = m_model.word();
    const J::Array notes = m_model.notes();
    m_header->setCount(summary(word, notes));
    m_edit->setEnabled(!word.isEmpty());
    // The primer needs both to be empty, so notes without a word still hide it.
    m_primer->setVisible(word.isEmpty() && notes.isEmpty());

    // The card leaves m_cards before it is scheduled for deletion, so the list never holds a dying
    // card. Deletion is deferred because a click inside that card may have led here.
    while (m_cards.size() > notes.size()) {
        NoteCard *card = m_cards.takeLast();
        card->hide();
        card->deleteLater();
    }
    while (m_cards.size() < notes.size()) {
        auto *card = new NoteCard(m_model, [this](const std::optional<QString> &id) { openGuide(id); }, this);
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
    // Both lists now have the same length, so one index is valid for each.
    for (qsizetype index = 0; index < notes.size(); ++index)
        m_cards[index]->setNote(notes[index], word);
}
