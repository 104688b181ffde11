/*
 * Shows the current word's saved sentences as a stack of cards below a divider and a counted
 * header. Both model signals, word changed and sentences changed, lead to one refresh, which reads
 * the word and its list from the model and fits the number of cards to it. Each card then turns
 * its sentence into labels through the section's static helpers, which read the record and touch
 * no widgets. Card buttons call straight back into the model; the cards are updated only when a
 * later signal brings a new list.
 */
#include "ui/pages/savedsentencessection.h"

#include "model/appmodel.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/sectionheader.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Bounds both sides of the tag display: a card builds this many tag labels, and shownTags returns
// no more tags than that, so each returned tag has a label.
constexpr int maxTags = 3;

// Components run from 0 to 1. These colours are fixed, unlike the ones read from Palette.
QColor srgb(qreal red, qreal green, qreal blue, qreal alpha = 1)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Colours are handed over as functions, so Palette is read when one is called and not when the
// look is built. The unsynced look alone uses fixed amber tones instead of Palette.
CapsuleLabel::Look kindLook(SavedSentencesSection::Kind kind)
{
    // The three empty entries are the text, fill and border colours, and the switch fills them for
    // each Kind. A new Kind needs its own case, or its look would leave with empty colour
    // functions.
    CapsuleLabel::Look look{10.5, QFont::DemiBold, {}, {}, {}, 0.75, 7, 2, false};
    switch (kind) {
    case SavedSentencesSection::Kind::cloud:
        look.text = [] { return Palette::deep(); };
        look.fill = faded([] { return Palette::accent(); }, 0.18);
        look.border = faded([] { return Palette::accent(); }, 0.32);
        break;
    case SavedSentencesSection::Kind::unsynced:
        look.text = [] { return srgb(0.65, 0.34, 0.03); };
        look.fill = [] { return srgb(0.96, 0.62, 0.04, 0.16); };
        look.border = [] { return srgb(0.96, 0.62, 0.04, 0.35); };
        break;
    case SavedSentencesSection::Kind::local:
        look.text = [] { return Palette::muted(); };
        look.fill = [] { return Palette::paper(); };
        look.border = [] { return Palette::border(); };
        break;
    }
    return look;
}

} // namespace

// One saved sentence: where it lives, its source and tags, the sentence with
// the word highlighted, its translation, and reading, editing and deleting.
class SavedSentenceCard final : public QWidget
{
public:
    // Builds the widgets once, with no sentence in them yet. The labels stay blank until
    // setSentence runs, so a new card needs that call before it is of use.
    SavedSentenceCard(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 6);
        auto *box = new TintedBox(
            {faded([] { return Palette::wash(); }, 0.7), [] { return Palette::border(); }, 0.85, 11}, this);
        outer->addWidget(box);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(13, 10, 13, 10);
        column->setSpacing(6);

        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        m_labels = new QHBoxLayout;
        m_labels->setSpacing(5);
        // The local look is only a starting value; setSentence sets the real one.
        m_kind = new CapsuleLabel(kindLook(SavedSentencesSection::Kind::local), box);
        m_labels->addWidget(m_kind);
        m_source = new CapsuleLabel({11, QFont::DemiBold, [] { return Palette::deep(); },
                                     [] { return Palette::paper(); }, faded([] { return Palette::accent(); }, 0.24),
                                     0.75, 8, 2, true},
                                    box);
        m_labels->addWidget(m_source);
        // The tag labels are made up front and later shown or hidden, so changing the sentence
        // never adds or removes widgets in the row.
        for (int index = 0; index < maxTags; ++index) {
            auto *tag = new CapsuleLabel({10.5, QFont::Normal, [] { return Palette::muted(); },
                                          [] { return Palette::paper(); }, [] { return Palette::border(); }, 0.7, 6,
                                          1.5, true},
                                         box);
            m_labels->addWidget(tag);
            m_tags.append(tag);
        }
        top->addLayout(m_labels);
        top->addStretch(1);
        // The row's spacing falls once between the labels and the buttons;
        // they keep 16 apart at least.
        top->addSpacing(10);
        auto *speak = new StyledButton(QStringLiteral("朗读"), PillButtonStyle{true}, box);
        speak->setAccessibleName(speak->text());
        speak->setToolTip(QStringLiteral("朗读例句"));
        // The handlers read m_sentence at the time of the click and capture no sentence of their
        // own. That matters because refresh reuses cards: a card that moves on to another sentence
        // then speaks, edits and deletes the one it shows.
        QObject::connect(speak, &QAbstractButton::clicked, this,
                         [this] { m_model.speakSentence(m_sentence["sentence"].text()); });
        top->addWidget(speak);
        auto *edit = new PlainTextButton(QStringLiteral("编辑"), 11, QFont::Medium, [] { return Palette::deep(); }, box);
        QObject::connect(edit, &QAbstractButton::clicked, this,
                         [this] { m_model.openContextSentenceEditor(m_sentence); });
        top->addWidget(edit);
        auto *remove =
            new PlainTextButton(QStringLiteral("删除"), 11, QFont::Normal, [] { return Palette::muted(); }, box);
        QObject::connect(remove, &QAbstractButton::clicked, this,
                         [this] { m_model.deleteContextSentence(m_sentence, false); });
        top->addWidget(remove);
        column->addLayout(top);

        m_text = new LinkedText(box);
        LinkHandler::route(m_text);
        column->addWidget(m_text);
        m_translation = new SpacedTextLabel(12.5, [] { return Palette::muted(); }, 3, box);
        column->addWidget(m_translation);
    }

    // Fills the card for a sentence and the word it is shown under. The word counts as input too,
    // since it decides the highlights: the same sentence under another word has to be laid out
    // again.
    void setSentence(const J &sentence, const QString &word)
    {
        // Refresh calls this for unchanged cards as well, so equal input ends here. m_shown lets
        // the first call through even when its input equals the empty initial members; without it
        // such a card would keep its starting labels.
        if (m_shown && sentence == m_sentence && word == m_word)
            return;
        m_shown = true;
        m_sentence = sentence;
        m_word = word;

        const SavedSentencesSection::Kind kind = SavedSentencesSection::kind(sentence);
        m_kind->setLook(kindLook(kind));
        m_kind->setPlainText(SavedSentencesSection::kindText(kind));
        m_source->setPlainText(SavedSentencesSection::sourceLine(sentence));
        const QStringList tags = SavedSentencesSection::shownTags(sentence);
        for (int index = 0; index < maxTags; ++index) {
            // Labels past the last tag are hidden and also emptied, so no tag of an earlier
            // sentence stays behind. With two tags, labels 0 and 1 show and label 2 is cleared.
            m_tags[index]->setVisible(index < tags.size());
            m_tags[index]->setPlainText(index < tags.size() ? tags[index] : QString());
        }

        LinkedText::Fields fields;
        fields.text = sentence["sentence"].text();
        fields.highlights = SavedSentencesSection::highlightWords(word, sentence);
        fields.size = 14;
        fields.color = [] { return Palette::ink(); };
        m_text->setFields(std::move(fields));
        m_text->setAccessibleName(sentence["sentence"].text());

        const QString translation = sentence["translation"].text();
        // A hidden widget takes no room in its layout, so a sentence without a translation leaves
        // no blank line.
        m_translation->setVisible(!translation.isEmpty());
        m_translation->setPlainText(translation);
        setAccessibleName(sentence["sentence"].text());
    }

private:
    AppModel &m_model;
    QHBoxLayout *m_labels;
    CapsuleLabel *m_kind;
    CapsuleLabel *m_source;
    // Holds exactly maxTags labels once the constructor is done; setSentence indexes it on that
    // basis.
    QList<CapsuleLabel *> m_tags;
    LinkedText *m_text;
    SpacedTextLabel *m_translation;
    bool m_shown = false;
    J m_sentence;
    QString m_word;
};

// The cloud id is tested first: without one the sentence is local whatever its origin says. With
// one, only the origin "cloud" makes it a cloud sentence, and any other origin counts as unsynced.
SavedSentencesSection::Kind SavedSentencesSection::kind(const J &sentence)
{
    if (sentence["cloudId"].text().isEmpty())
        return Kind::local;
    return sentence["origin"].text() == QStringLiteral("cloud") ? Kind::cloud : Kind::unsynced;
}

// The local case leaves the switch for the final return, which gives the function a result on each
// path. Having no default lets compilers warn when a new Kind is not handled.
QString SavedSentencesSection::kindText(Kind kind)
{
    switch (kind) {
    case Kind::cloud:
        return QStringLiteral("云端例句");
    case Kind::unsynced:
        return QStringLiteral("待同步");
    case Kind::local:
        break;
    }
    return QStringLiteral("本地例句");
}

// Only Kind::cloud enters the bracket; unsynced sentences count in the total alone. Two cloud, one
// unsynced and two local sentences give "本词 5 条（云端 2）". An empty list gives "本词 0 条", not an empty
// text.
QString SavedSentencesSection::countText(const J::Array &sentences)
{
    const auto isCloud = [](const J &sentence) { return kind(sentence) == Kind::cloud; };
    const qsizetype cloud = std::count_if(sentences.begin(), sentences.end(), isCloud);
    QString text = QStringLiteral("本词 ") + QString::number(sentences.size());
    if (cloud > 0)
        return text + QStringLiteral(" 条（云端 ") + QString::number(cloud) + QStringLiteral("）");
    return text + QStringLiteral(" 条");
}

// Counts below 1, negative ones included, leave the source as it is. A source "A" with a
// reviewCount of 2 becomes "A · 已自测 2 次".
QString SavedSentencesSection::sourceLine(const J &sentence)
{
    const qint64 reviews = sentence["reviewCount"].intValue();
    const QString source = sentence["source"].text();
    if (reviews < 1)
        return source;
    return source + QStringLiteral(" · 已自测 ") + QString::number(reviews) + QStringLiteral(" 次");
}

// Empty tags are skipped before the limit is checked, so they use up no place: "", "a", "b", "c",
// "d" gives "a", "b", "c".
QStringList SavedSentencesSection::shownTags(const J &sentence)
{
    QStringList tags;
    for (const QString &tag : sentence["tags"].texts()) {
        if (tag.isEmpty())
            continue;
        tags.append(tag);
        if (tags.size() == maxTags)
            break;
    }
    return tags;
}

// For the word "run" with the matched form "ran" both are returned, so an inflected form is
// highlighted too. Equal values are not merged, and the list is empty when both are.
QStringList SavedSentencesSection::highlightWords(const QString &word, const J &sentence)
{
    QStringList words;
    if (!word.isEmpty())
        words.append(word);
    const QString matched = sentence["matchedForm"].text();
    if (!matched.isEmpty())
        words.append(matched);
    return words;
}

SavedSentencesSection::SavedSentencesSection(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAccessibleName(QStringLiteral("我的例句"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The divider, header and cards sit inside this one widget, so refresh can show or hide them
    // together.
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *rule = new QWidget(m_body);
    auto *ruleLayout = new QVBoxLayout(rule);
    ruleLayout->setContentsMargins(0, 12, 0, 12);
    ruleLayout->addWidget(new PageRule(rule));
    column->addWidget(rule);

    m_header = new SectionHeader(QStringLiteral("句"), QStringLiteral("我的例句"), m_body);
    m_header->setContentsMargins(0, 0, 0, 6);
    auto *add = new StyledButton(QStringLiteral("＋ 添加例句"), PillButtonStyle{true});
    add->setAccessibleName(add->text());
    add->setToolTip(QStringLiteral("新建自定义例句，支持同步到墨墨云端"));
    // No sentence is passed here, where a card's edit button passes its own.
    connect(add, &QAbstractButton::clicked, this, [this] { m_model.openContextSentenceEditor(std::nullopt); });
    m_header->addTrailing(add);
    column->addWidget(m_header);

    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(0);
    column->addLayout(m_cardsLayout);

    // Runs after the body, header and card layout exist, because refresh uses all three. It fills
    // the section at once, without waiting for a signal.
    refresh();
    connect(&model, &AppModel::wordChanged, this, &SavedSentencesSection::refresh);
    connect(&model, &AppModel::contextSentencesChanged, this, &SavedSentencesSection::refresh);
}

void SavedSentencesSection::setCompact(bool compact)
{
    m_compact = compact;
}

// Follows the cards, so it answers for the last refresh and not for later changes in the model.
bool SavedSentencesSection::hasContent() const
{
    return !m_cards.isEmpty();
}

// Copies the pointers because a QList of cards does not convert to a QList of widgets. The cards
// stay owned by the section, and a later refresh may delete some, so callers should not keep the
// list.
QList<QWidget *> SavedSentencesSection::cards() const
{
    QList<QWidget *> cards;
    for (SavedSentenceCard *card : m_cards)
        cards.append(card);
    return cards;
}

// Cards are matched to sentences by position, not by identity. If A, B, C loses B, the third card
// goes, the second takes over C, and the first returns early from setSentence.
void SavedSentencesSection::refresh()
{
    const QString word = m_model.word();
    const J::Array sentences = m_model.contextSentences(word);
    m_body->setVisible(!sentences.isEmpty());
    m_header->setCount(countText(sentences));

    while (m_cards.size() > sentences.size()) {
        // A card's own delete button may be what emptied the list.
        SavedSentenceCard *card = m_cards.takeLast();
        // deleteLater acts only once control is back in the event loop, so the card is hidden now
        // to keep it from showing until then.
        card->hide();
        card->deleteLater();
    }
    while (m_cards.size() < sentences.size()) {
        auto *card = new SavedSentenceCard(m_model, m_body);
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
    for (qsizetype index = 0; index < sentences.size(); ++index)
        m_cards[index]->setSentence(sentences[index], word);
}
