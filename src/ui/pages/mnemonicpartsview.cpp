/*
 * Shows how words break into parts and lets the reader pick parts to read about. BreakdownState
 * holds the rules: which parts are picked, and which explanation, related words and family follow
 * from that. MnemonicBreakdownView owns one such state and draws it; a click changes the state
 * first and then calls refresh(), which restyles the lasting chips and rebuilds the boxes.
 * Families arrive later through a callback that goes the same way. MnemonicPartsView stacks one
 * independent view per breakdown.
 */
#include "ui/pages/mnemonicpartsview.h"

#include "ui/kit/buttonstyles.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/morphemechipcard.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

// ---- BreakdownState ----

QList<int> BreakdownState::clickable() const
{
    // Positions count within parts(), not within the clickable ones: if the second of three parts
    // has no meaning, the result is 0 and 2.
    QList<int> positions;
    const J::Array all = parts();
    for (qsizetype index = 0; index < all.size(); ++index) {
        if (!all[index]["meaning"].text().isEmpty())
            positions.append(int(index));
    }
    return positions;
}

bool BreakdownState::overview() const
{
    // Picking everything reads the same as picking nothing. With a single clickable part,
    // selecting it is 1 >= 1, so that breakdown never leaves the overview.
    return selected.isEmpty() || selected.size() >= clickable().size();
}

// The selected positions in the order of the parts, whatever order they were clicked in; empty in
// the overview, even if the selection itself is not.
QList<int> BreakdownState::picked() const
{
    if (overview())
        return {};
    QList<int> positions;
    for (int position : selected) {
        // Drops positions past the last part, so callers can index parts() with the result without
        // a test.
        if (position < parts().size())
            positions.append(position);
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

QString BreakdownState::explanation() const
{
    const QList<int> positions = picked();
    // Nothing picked means the whole word's explanation; otherwise there is one line for each
    // picked part.
    if (positions.isEmpty())
        return breakdown["explanation"].text();
    QStringList lines;
    const J::Array all = parts();
    for (int position : positions) {
        const J &part = all[position];
        const QString focus = part["focusExplanation"].text();
        // A part without an explanation of its own falls back to its form and meaning, such as
        // "spect · look".
        lines.append(focus.isEmpty() ? part["form"].text() + QStringLiteral(" · ") + part["meaning"].text() : focus);
    }
    return lines.join(QLatin1Char('\n'));
}

// Examples of the picked parts, in part order and without repeats, six at most. Nothing is picked
// in the overview, so it has none.
QStringList BreakdownState::relatedWords() const
{
    QStringList words;
    QSet<QString> seen;
    const J::Array all = parts();
    for (int position : picked()) {
        for (const J &example : all[position]["examples"].arrayValue()) {
            const QString word = example.isString() ? example.text() : QString();
            // Repeats are found without regard to case and the first spelling wins: "Inspect"
            // followed by "inspect" gives just "Inspect".
            if (word.isEmpty() || seen.contains(word.toLower()))
                continue;
            seen.insert(word.toLower());
            words.append(word);
            if (words.size() == 6)
                return words;
        }
    }
    return words;
}

// One step of picking. With three clickable parts, clicking 0 from the overview gives {0},
// clicking 2 then gives {0, 2}, and clicking 1 would complete the set, so it is cleared and the
// overview returns. Clicking 0 while only it is selected also leads back there.
void BreakdownState::click(int position)
{
    // An open family closes on each click, as it may belong to a part that is no longer picked.
    familyKey.reset();
    familyMembers.clear();
    if (overview()) {
        // From the overview a click narrows to that one part, though the chips all look lit,
        // instead of taking it away from the full set.
        selected = {position};
    } else if (selected.contains(position)) {
        if (selected.size() == 1)
            selected.clear();
        else
            selected.remove(position);
    } else {
        selected.insert(position);
        if (selected.size() >= clickable().size())
            selected.clear();
    }
}

void BreakdownState::reset()
{
    // With nothing selected the state is already the overview, and a family opened from there
    // stays open.
    if (selected.isEmpty())
        return;
    selected.clear();
    familyKey.reset();
    familyMembers.clear();
}

// Identifies a family by form and meaning together, since one form can stand for parts with
// different meanings.
QString BreakdownState::familyKeyOf(const QString &form, const QString &meaning)
{
    return form + QLatin1Char('|') + meaning;
}

void BreakdownState::familyLoaded(const QString &form, const QString &meaning, const J::Array &members)
{
    // Cleared before the test for an empty reply; otherwise the family buttons would stay disabled
    // after a load that found nothing.
    loadingFamily = false;
    // An empty reply opens nothing and leaves a family that is already open as it was.
    if (members.isEmpty())
        return;
    familyTitle = QStringLiteral("「") + form + QStringLiteral("（") + meaning + QStringLiteral("）」同根词家族 · 共 ")
                  + QString::number(members.size()) + QStringLiteral(" 词");
    familyPart = std::pair{form, meaning};
    familyMembers = members;
    // The key goes with the members set above: refresh() shows the family box only when both are
    // there, and familyButton() compares the key to choose its title.
    familyKey = familyKeyOf(form, meaning);
}

namespace {

QColor faded(QColor colour, qreal alpha)
{
    // Scales the alpha the colour already has instead of replacing it: 0.8 on a colour of alpha
    // 0.5 gives 0.4.
    colour.setAlphaF(colour.alphaF() * float(alpha));
    return colour;
}

QFont pixelFont(int size, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

// A plain button around other widgets: the whole area clicks.
class QAbstractButtonProxy : public QAbstractButton
{
public:
    QAbstractButtonProxy(QWidget *content, std::function<void()> action)
        : QAbstractButton(content->parentWidget())
    {
        // The button took the content's old parent as its own in the initializer, so this must
        // come after it: the button stands where the content stood and now owns it.
        content->setParent(this);
        // Lets presses on the content and its children fall through to the button around it;
        // without it the labels would get them first.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, std::move(action));
    }
    // The layout answers the size questions, so a wrapped explanation inside still gets the height
    // its width calls for.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

protected:
    // The content paints itself, and QAbstractButton leaves this pure virtual, so an empty body is
    // needed.
    void paintEvent(QPaintEvent *) override {}
};

StyledButton *pill(const QString &title, QWidget *parent)
{
    auto *button = new StyledButton(title, PillButtonStyle{true}, parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

StyledButton *practiceButton(QWidget *parent)
{
    auto *button = new StyledButton(QStringLiteral("练这组"), QuivButtonStyle{true, true}, parent);
    button->setToolTip(QStringLiteral("把这组同根词放在一起对比词缀并做辨析小测"));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Fades `widget` in from transparent over `ms`, then drops the effect so
// the widget paints straight onto the window again.
void fadeIn(QWidget *widget, int ms, const QEasingCurve &curve)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    // A child of the widget, so a box replaced in the middle of its fade takes the animation with
    // it.
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(ms);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(curve);
    // Taking the effect off also deletes it, since the widget owns it. The widget as context keeps
    // this from running after the widget is gone.
    QObject::connect(animation, &QAbstractAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// One breakdown with its own picking and family state. The chips stay for
// the view's life and spring from one state to the next; the explanation box
// and the family box are built afresh after every change (a handful of
// widgets).
class MnemonicBreakdownView : public QWidget
{
public:
    MnemonicBreakdownView(const J &breakdown, const MnemonicPartsView::Actions &actions, QWidget *parent)
        : QWidget(parent), m_actions(actions)
    {
        // The order matters: buildRow() reads the parts from the state, and refresh() needs the
        // row and the chips that buildRow() makes.
        m_state.breakdown = breakdown;
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(8);
        buildRow();
        refresh();
    }

private:
    // Closes the family if it is the one shown, otherwise asks for it. A different family that is
    // open stays until the reply replaces it. Buttons leading here are made only when loadFamily
    // is set, so it is called without a test.
    void toggleFamily(const QString &form, const QString &meaning)
    {
        if (m_state.familyKey == BreakdownState::familyKeyOf(form, meaning)) {
            m_state.familyKey.reset();
            m_state.familyPart.reset();
            m_state.familyMembers.clear();
            return refresh();
        }
        // Set before the refresh, so the rebuilt button shows that it is loading and is disabled
        // until the reply.
        m_state.loadingFamily = true;
        refresh();
        // Never cancelled: a late family still opens; the view may be gone.
        QPointer<MnemonicBreakdownView> self(this);
        // Form and meaning are captured by value, because the button that supplied them is
        // replaced while the load is under way.
        m_actions.loadFamily(form, meaning, [self, form, meaning](const J::Array &members) {
            if (!self)
                return;
            self->m_state.familyLoaded(form, meaning, members);
            self->refresh();
        });
    }

    QWidget *familyButton(const QString &form, const QString &meaning, const QString &idle, const QString &close,
                          QWidget *parent)
    {
        const bool shown = m_state.familyKey == BreakdownState::familyKeyOf(form, meaning);
        // An open family comes first, then a running load, then the idle title. The loading flag
        // belongs to the whole view, so one load at a time can be started from here.
        auto *button = pill(shown ? close : m_state.loadingFamily ? QStringLiteral("加载中…") : idle, parent);
        button->setEnabled(!m_state.loadingFamily);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, form, meaning] { toggleFamily(form, meaning); });
        return button;
    }

    // The chips joined by "＋", "→" and, last, the explanation box. The 2 pt
    // above and below the row leave room for a lifted chip.
    void buildRow()
    {
        m_row = new ChipRow(this);
        m_flow = new MorphemeFlowLayout({7, 8, true, 185}, m_row);
        m_flow->setContentsMargins(0, 2, 0, 2);
        const J::Array parts = m_state.parts();
        // The colour is passed as a function, not a value, so the label can ask the palette for it
        // again.
        const auto glyph = [this](const QString &text, int size) {
            auto *label = new PageLabel(text, size, QFont::Bold, [] { return faded(Palette::accent(), 0.82); }, m_row);
            label->setAccessibleName(QString());
            return label;
        };
        // Two parts with meanings give chip, "＋", chip, "→"; refresh() then appends the
        // explanation box.
        for (qsizetype index = 0; index < parts.size(); ++index) {
            if (index > 0)
                m_flow->addWidget(glyph(QStringLiteral("＋"), 14));
            const J &part = parts[index];
            // A part without a meaning has nothing to explain: it gets a plain box that does not
            // click and no entry in m_chips, in step with clickable().
            if (part["meaning"].text().isEmpty()) {
                auto *box = new TintedBox({[] { return Palette::paper(); }, [] { return Palette::border(); }, 1.5, 10}, m_row);
                auto *boxRow = new QHBoxLayout(box);
                boxRow->setContentsMargins(11, 7, 11, 7);
                boxRow->addWidget(new PageLabel(part["form"].text(), 14, QFont::Bold, [] { return Palette::muted(); }, box));
                box->setAccessibleName(part["form"].text());
                m_flow->addWidget(box);
                continue;
            }
            auto *chip = new MorphemeChipCard(part, true, false, m_row);
            QObject::connect(chip, &QAbstractButton::clicked, this, [this, index] {
                m_state.click(int(index));
                refresh();
            });
            // Keyed by the position in parts(), the same number that click() gets and the
            // selection holds.
            m_chips.insert(int(index), chip);
            m_flow->addWidget(chip);
        }
        m_flow->addWidget(glyph(QStringLiteral("→"), 14));
        m_column->addWidget(m_row);
    }

    // Brings every part of the view to the state: the chips spring to their
    // new look, the explanation box and the family box are replaced.
    void refresh()
    {
        // In the overview the chips are lit and none is active; otherwise the picked ones are both
        // and the rest neither.
        const bool overview = m_state.overview();
        for (auto chip = m_chips.cbegin(); chip != m_chips.cend(); ++chip) {
            const bool picked = m_state.selected.contains(chip.key());
            chip.value()->setLit(overview || picked);
            chip.value()->setActive(!overview && picked);
        }

        // Read before the old box is replaced. The first refresh, from the constructor, has no box
        // yet and so does not animate.
        const bool animate = m_explanation && isVisible() && !Palette::reduceMotion();
        // Kept aside because explanationBox() overwrites m_shownExplanation, and the text should
        // fade only when it differs.
        const QString before = m_shownExplanation;
        const bool hadHints = m_hints != nullptr;
        const bool hadLinks = m_links != nullptr;
        // explanationBox() sets these two only when it builds the rows, so without clearing them
        // they would point into the box about to be deleted.
        m_hints = nullptr;
        m_links = nullptr;
        if (m_explanation) {
            m_flow->removeWidget(m_explanation);
            m_explanation->hide();
            // The click that led here may come from a button inside this box, so it must outlive
            // the handler. It is hidden at once, as it stays a child until the event loop deletes
            // it.
            m_explanation->deleteLater();
        }
        m_explanation = explanationBox(m_row);
        // Goes to the end of the flow, after the arrow, which works because the old box was taken
        // out first.
        m_flow->addWidget(m_explanation);
        if (animate) {
            // The text fades in when it changes; hints and links that appear
            // fade in on the chips' spring.
            if (m_shownExplanation != before)
                fadeIn(m_explanationText, 180, QEasingCurve::OutCubic);
            // The same curve and duration as the chips' spring, so the new rows settle together
            // with them.
            QEasingCurve spring;
            spring.setCustomType(&MorphemeChipCard::spring);
            if (m_hints && !hadHints)
                fadeIn(m_hints, MorphemeChipCard::springMs, spring);
            if (m_links && !hadLinks)
                fadeIn(m_links, MorphemeChipCard::springMs, spring);
        }

        if (m_family) {
            m_column->removeWidget(m_family);
            m_family->hide();
            // Deferred for the same reason as the explanation box: the click may come from inside
            // the family box.
            m_family->deleteLater();
            m_family = nullptr;
        }
        // Clicking a chip clears both, so the family box disappears with the next refresh and is
        // not built again.
        if (m_state.familyKey && !m_state.familyMembers.isEmpty()) {
            m_family = familyBox(this);
            m_column->addWidget(m_family);
        }
    }

    // Builds the box for the present state: the word and explanation on top; below them the
    // overview row, or the hints of a single picked part; last the links. With two or more parts
    // picked there are no hints, and the links hold related words alone. Besides returning the box
    // it sets m_explanationText, m_shownExplanation, m_hints and m_links, which refresh() reads
    // right after.
    QWidget *explanationBox(QWidget *parent)
    {
        auto *box = new TintedBox({[] { return faded(Palette::wash(), 0.8); }, [] { return faded(Palette::accent(), 0.42); }, 1, 10},
                                  parent);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(11, 6, 11, 6);
        column->setSpacing(6);

        const QString wordText = m_state.breakdown["word"].text();
        // Only the content of the clickable area; the proxy button below is wrapped around it once
        // it is filled.
        auto *wordButton = new QWidget(box);
        auto *wordColumn = new QVBoxLayout(wordButton);
        wordColumn->setContentsMargins(0, 0, 0, 0);
        wordColumn->setSpacing(1);
        if (!wordText.isEmpty())
            wordColumn->addWidget(new PageLabel(wordText, 13, QFont::Bold, [] { return Palette::ink(); }, wordButton));
        m_shownExplanation = m_state.explanation();
        auto *explanation = new PageLabel(m_shownExplanation, 12, QFont::Normal, [] { return Palette::deep(); }, wordButton);
        m_explanationText = explanation;
        explanation->setWordWrap(true);
        wordColumn->addWidget(explanation);
        // A click on the text goes back to the overview; when nothing is selected the state stays
        // as it is and the box is merely rebuilt.
        auto *click = new QAbstractButtonProxy(wordButton, [this] {
            m_state.reset();
            refresh();
        });
        click->setToolTip(QStringLiteral("点击还原完整构词解释"));
        click->setAccessibleName(wordText.isEmpty() ? m_state.explanation() : wordText);
        column->addWidget(click);

        // picked() is empty in the overview, so this is true only for one part picked out of
        // several. Otherwise `part` is an empty value, and the rows about a single part test `one`
        // first.
        const bool one = m_state.picked().size() == 1;
        const J part = one ? m_state.parts()[m_state.picked().first()] : J();
        if (m_state.overview()) {
            auto *overview = new QWidget(box);
            auto *flow = new MorphemeFlowLayout({6, 5, false, 185}, overview);
            flow->addWidget(new PageLabel(QStringLiteral("点积木看详解"), 10, QFont::Normal,
                                          [] { return faded(Palette::muted(), 0.85); }, overview));
            const QString form = m_state.breakdown["primaryFamilyForm"].text();
            const QString meaning = m_state.breakdown["primaryFamilyMeaning"].text();
            const qint64 count = m_state.breakdown["primaryFamilyCount"].intValue();
            // A family of one would show no relatives, so the button needs a count of at least 2
            // as well as a form and a loader. For "spect" with 5 words its title reads 「spect」同根词
            // (5) →.
            if (!form.isEmpty() && count >= 2 && m_actions.loadFamily) {
                flow->addWidget(familyButton(form, meaning,
                                             QStringLiteral("「") + form + QStringLiteral("」同根词 (") + QString::number(count)
                                                 + QStringLiteral(") →"),
                                             QStringLiteral("收起同根词"), overview));
                if (m_actions.practiceGroup) {
                    auto *practice = practiceButton(overview);
                    QObject::connect(practice, &QAbstractButton::clicked, this,
                                     [this, form, meaning] { m_actions.practiceGroup(form, meaning); });
                    flow->addWidget(practice);
                }
            }
            // Placed in the overview alone; a picked part offers its own family in the links row
            // instead.
            column->addWidget(overview);
        } else if (one && (!part["roleHint"].text().isEmpty() || !part["variantSummary"].text().isEmpty()
                           || !part["beginnerTip"].text().isEmpty())) {
            // Made only when at least one of the three texts is there, so no empty frame appears;
            // each line is then added only if it has text.
            auto *hints = new TintedBox({[] { return faded(Palette::paper(), 0.9); }, [] { return Palette::border(); }, 0.75, 7}, box);
            auto *hintColumn = new QVBoxLayout(hints);
            hintColumn->setContentsMargins(9, 6, 9, 6);
            hintColumn->setSpacing(2);
            if (!part["roleHint"].text().isEmpty())
                hintColumn->addWidget(new PageLabel(part["roleHint"].text(), 11, QFont::DemiBold, [] { return Palette::ink(); }, hints));
            if (!part["variantSummary"].text().isEmpty())
                hintColumn->addWidget(new PageLabel(QStringLiteral("常见拼写变体：") + part["variantSummary"].text(), 11,
                                                    QFont::Normal, [] { return Palette::deep(); }, hints));
            if (!part["beginnerTip"].text().isEmpty()) {
                auto *tip = new PageLabel(QStringLiteral("入门记法：") + part["beginnerTip"].text(), 11, QFont::Normal,
                                          [] { return Palette::muted(); }, hints);
                tip->setWordWrap(true);
                hintColumn->addWidget(tip);
            }
            column->addWidget(hints);
            m_hints = hints;
        }

        const QStringList related = m_state.relatedWords();
        const QString guideId = part["guideEntryId"].text();
        // The whole row depends on lookupWord, the family and guide buttons included. Several
        // picked parts get it only for related words; a single one also for its family or its
        // guide entry.
        if (m_actions.lookupWord && (!related.isEmpty() || (one && (m_actions.loadFamily || !guideId.isEmpty())))) {
            auto *links = new QWidget(box);
            auto *flow = new MorphemeFlowLayout({5, 5, false, 185}, links);
            if (!related.isEmpty()) {
                flow->addWidget(new PageLabel(QStringLiteral("同根词："), 11, QFont::Normal, [] { return Palette::muted(); }, links));
                for (const QString &word : related) {
                    auto *button = pill(word, links);
                    button->setToolTip(QStringLiteral("点击查询「") + word + QStringLiteral("」"));
                    // Captures the word by value, since the list it comes from ends with this
                    // method.
                    QObject::connect(button, &QAbstractButton::clicked, this, [this, word] { m_actions.lookupWord(word); });
                    flow->addWidget(button);
                }
            }
            // The family belongs to one form and meaning, so it is not offered for several parts
            // at once.
            if (one && m_actions.loadFamily) {
                const QString form = part["form"].text();
                const QString meaning = part["meaning"].text();
                flow->addWidget(familyButton(form, meaning, QStringLiteral("同根词家族 →"), QStringLiteral("收起家族"), links));
                if (m_actions.practiceGroup) {
                    auto *practice = practiceButton(links);
                    QObject::connect(practice, &QAbstractButton::clicked, this,
                                     [this, form, meaning] { m_actions.practiceGroup(form, meaning); });
                    flow->addWidget(practice);
                }
            }
            if (one && !guideId.isEmpty() && m_actions.openGuide) {
                auto *guide = pill(QStringLiteral("入门速查"), links);
                guide->setToolTip(QStringLiteral("在词根词缀入门手册中查看完整详解与例词"));
                QObject::connect(guide, &QAbstractButton::clicked, this, [this, guideId] { m_actions.openGuide(guideId); });
                flow->addWidget(guide);
            }
            column->addWidget(links);
            m_links = links;
        }
        return box;
    }

    // The open family as a box of word cards below the row. It reads the title, part and members
    // that familyLoaded() stored together, so refresh() builds it only once those are in place.
    QWidget *familyBox(QWidget *parent)
    {
        auto *box = new TintedBox({[] { return faded(Palette::paper(), 0.9); }, [] { return Palette::border(); }, 0.9, 10}, parent);
        box->setAccessibleName(m_state.familyTitle);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        auto *header = new QHBoxLayout;
        header->addWidget(new PageLabel(m_state.familyTitle, 11, QFont::DemiBold, [] { return Palette::deep(); }, box));
        header->addStretch(1);
        if (m_actions.practiceGroup && m_state.familyPart) {
            auto *practice = practiceButton(box);
            // A copy of the part the members were loaded for, so the button does not depend on
            // what the state holds later.
            const auto part = *m_state.familyPart;
            QObject::connect(practice, &QAbstractButton::clicked, this,
                             [this, part] { m_actions.practiceGroup(part.first, part.second); });
            header->addWidget(practice);
        }
        column->addLayout(header);
        auto *members = new QWidget(box);
        auto *flow = new MorphemeFlowLayout({7, 7, false, 185}, members);
        for (const J &member : m_state.familyMembers) {
            const QString word = member["word"].text();
            const QString meaning = member["meaning"].text();
            auto *card = new TintedBox({[] { return Palette::paper(); }, [] { return Palette::border(); }, 0.85, 8}, members);
            auto *cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(9, 6, 9, 6);
            cardColumn->setSpacing(2);
            cardColumn->addWidget(new PageLabel(word, 13, QFont::Bold, [] { return Palette::deep(); }, card));
            // Cuts the meaning to 150 pixels, measured in a font of the label's size and weight,
            // so a long gloss cannot stretch its card; the tool tip below gives it in full.
            auto *gloss = new PageLabel(QFontMetrics(pixelFont(11, QFont::Normal)).elidedText(meaning, Qt::ElideRight, 150), 11,
                                        QFont::Normal, [] { return Palette::muted(); }, card);
            cardColumn->addWidget(gloss);
            // The proxy takes the card's place under `members`, so it is the proxy, not the card,
            // that goes into the flow.
            auto *click = new QAbstractButtonProxy(card, [this, word] {
                // Tested at the click: without a lookup action the cards still show, but a click
                // on them does nothing.
                if (m_actions.lookupWord)
                    m_actions.lookupWord(word);
            });
            click->setToolTip(word + QLatin1Char('\n') + meaning);
            click->setAccessibleName(word);
            flow->addWidget(click);
        }
        column->addWidget(members);
        return box;
    }

    MnemonicPartsView::Actions m_actions;
    BreakdownState m_state;
    QVBoxLayout *m_column;
    ChipRow *m_row = nullptr;
    MorphemeFlowLayout *m_flow = nullptr;
    // The clickable chips by position in parts(); parts without a meaning are absent, so positions
    // may have gaps.
    QHash<int, MorphemeChipCard *> m_chips;
    // The box now in the row, replaced at each refresh; null only until the first one has built
    // it.
    QWidget *m_explanation = nullptr;
    QWidget *m_explanationText = nullptr;
    // The text in the present box, kept so the next refresh can tell whether it changed.
    QString m_shownExplanation;
    // The hints and links rows inside the present explanation box, each null when that box has
    // none; refresh() compares old and new to fade in only a row that has just appeared.
    QWidget *m_hints = nullptr;
    QWidget *m_links = nullptr;
    // Null while no family is shown.
    QWidget *m_family = nullptr;
};

} // namespace

MnemonicPartsView::MnemonicPartsView(const J::Array &breakdowns, Actions actions, QWidget *parent)
    : QWidget(parent), m_breakdowns(breakdowns), m_actions(std::move(actions))
{
    setAccessibleName(QStringLiteral("词根拆解"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The views get m_actions because the parameter has been moved from by now. Each keeps its own
    // copy and its own state, so picking in one breakdown leaves the others alone.
    for (const J &breakdown : breakdowns)
        column->addWidget(new MnemonicBreakdownView(breakdown, m_actions, this));
}

// The form and the meaning with a space between, such as "spect look", or the form alone when
// there is no meaning, without a trailing space.
QString MnemonicPartsView::chipText(const J &part)
{
    const QString meaning = part["meaning"].text();
    return meaning.isEmpty() ? part["form"].text() : part["form"].text() + QStringLiteral(" ") + meaning;
}
