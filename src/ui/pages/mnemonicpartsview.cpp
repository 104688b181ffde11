#include "ui/pages/mnemonicpartsview.h"

#include "ui/kit/buttonstyles.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/morphemerolepalette.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

// ---- BreakdownState ----

QList<int> BreakdownState::clickable() const
{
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
    return selected.isEmpty() || selected.size() >= clickable().size();
}

QList<int> BreakdownState::picked() const
{
    if (overview())
        return {};
    QList<int> positions;
    for (int position : selected) {
        if (position < parts().size())
            positions.append(position);
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

QString BreakdownState::explanation() const
{
    const QList<int> positions = picked();
    if (positions.isEmpty())
        return breakdown["explanation"].text();
    QStringList lines;
    const J::Array all = parts();
    for (int position : positions) {
        const J &part = all[position];
        const QString focus = part["focusExplanation"].text();
        lines.append(focus.isEmpty() ? part["form"].text() + QStringLiteral(" · ") + part["meaning"].text() : focus);
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList BreakdownState::relatedWords() const
{
    QStringList words;
    QSet<QString> seen;
    const J::Array all = parts();
    for (int position : picked()) {
        for (const J &example : all[position]["examples"].arrayValue()) {
            const QString word = example.isString() ? example.text() : QString();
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

void BreakdownState::click(int position)
{
    familyKey.reset();
    familyMembers.clear();
    if (overview()) {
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
    if (selected.isEmpty())
        return;
    selected.clear();
    familyKey.reset();
    familyMembers.clear();
}

QString BreakdownState::familyKeyOf(const QString &form, const QString &meaning)
{
    return form + QLatin1Char('|') + meaning;
}

void BreakdownState::familyLoaded(const QString &form, const QString &meaning, const J::Array &members)
{
    loadingFamily = false;
    if (members.isEmpty())
        return;
    familyTitle = QStringLiteral("「") + form + QStringLiteral("（") + meaning + QStringLiteral("）」同根词家族 · 共 ")
                  + QString::number(members.size()) + QStringLiteral(" 词");
    familyPart = std::pair{form, meaning};
    familyMembers = members;
    familyKey = familyKeyOf(form, meaning);
}

namespace {

QColor faded(QColor colour, qreal alpha)
{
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

// One clickable part: its form, role tag and meaning on a rounded chip,
// tinted while lit or hovered, outlined in the accent while active.
class MorphemeChipCard : public QAbstractButton
{
public:
    MorphemeChipCard(const J &part, bool lit, bool active, QWidget *parent)
        : QAbstractButton(parent)
        , m_form(part["form"].text())
        , m_role(part["role"].text())
        , m_meaning(part["meaning"].text())
        , m_lit(lit)
    {
        setCheckable(true);
        setChecked(active);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_form + QStringLiteral("，点击查看构词含义"));
        const QString focus = part["focusExplanation"].text();
        setToolTip(focus.isEmpty() ? m_meaning : focus);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics form(pixelFont(14, QFont::Bold));
        const QFontMetrics role(pixelFont(10, QFont::DemiBold));
        const QFontMetrics meaning(pixelFont(11, QFont::Normal));
        int top = form.horizontalAdvance(m_form);
        if (!m_role.isEmpty())
            top += 5 + role.horizontalAdvance(m_role) + 10;
        const int width = std::max(top, meaning.horizontalAdvance(m_meaning)) + 18;
        return {width + 4, form.height() + 2 + meaning.height() + 10 + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool highlighted = m_lit || underMouse();
        const bool active = isChecked();
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        QPainterPath shape;
        shape.addRoundedRect(box.adjusted(0.65, 0.65, -0.65, -0.65), 9, 9);
        painter.fillPath(shape, highlighted ? faded(Palette::wash(), active ? 1.0 : 0.78) : Palette::paper());
        painter.setPen(QPen(active ? Palette::accent() : highlighted ? faded(Palette::accent(), 0.78) : Palette::border(), 1.3));
        painter.drawPath(shape);

        const QFont formFont = pixelFont(14, QFont::Bold);
        const QFontMetrics formMetrics(formFont);
        qreal x = box.left() + 9;
        const qreal top = box.top() + 5;
        painter.setFont(formFont);
        painter.setPen(Palette::deep());
        painter.drawText(QPointF(x, top + formMetrics.ascent()), m_form);
        x += formMetrics.horizontalAdvance(m_form) + 5;
        if (!m_role.isEmpty()) {
            const MorphemeRolePalette::Colors colors = MorphemeRolePalette::colors(m_role);
            const QFont roleFont = pixelFont(10, QFont::DemiBold);
            const QFontMetrics roleMetrics(roleFont);
            const QRectF tag(x, top + (formMetrics.height() - roleMetrics.height() - 3) / 2,
                             roleMetrics.horizontalAdvance(m_role) + 10, roleMetrics.height() + 3);
            QPainterPath tagShape;
            tagShape.addRoundedRect(tag, 5, 5);
            painter.fillPath(tagShape, colors.bg);
            painter.setPen(QPen(colors.border, 0.7));
            painter.drawPath(tagShape);
            painter.setFont(roleFont);
            painter.setPen(colors.fg);
            painter.drawText(tag, Qt::AlignCenter, m_role);
        }
        const QFont meaningFont = pixelFont(11, QFont::Normal);
        painter.setFont(meaningFont);
        painter.setPen(Palette::muted());
        painter.drawText(QPointF(box.left() + 9, top + formMetrics.height() + 2 + QFontMetrics(meaningFont).ascent()),
                         m_meaning);
    }

private:
    QString m_form;
    QString m_role;
    QString m_meaning;
    bool m_lit;
};

// A plain button around other widgets: the whole area clicks.
class QAbstractButtonProxy : public QAbstractButton
{
public:
    QAbstractButtonProxy(QWidget *content, std::function<void()> action)
        : QAbstractButton(content->parentWidget())
    {
        content->setParent(this);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, std::move(action));
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

protected:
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

// One breakdown with its own picking and family state; rebuilt from the
// state after every change (a handful of widgets).
class MnemonicBreakdownView : public QWidget
{
public:
    MnemonicBreakdownView(const J &breakdown, const MnemonicPartsView::Actions &actions, QWidget *parent)
        : QWidget(parent), m_actions(actions)
    {
        m_state.breakdown = breakdown;
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 2, 0, 2);
        m_column->setSpacing(8);
        rebuild();
    }

private:
    void toggleFamily(const QString &form, const QString &meaning)
    {
        if (m_state.familyKey == BreakdownState::familyKeyOf(form, meaning)) {
            m_state.familyKey.reset();
            m_state.familyPart.reset();
            m_state.familyMembers.clear();
            return rebuild();
        }
        m_state.loadingFamily = true;
        rebuild();
        // Never cancelled: a late family still opens; the view may be gone.
        QPointer<MnemonicBreakdownView> self(this);
        m_actions.loadFamily(form, meaning, [self, form, meaning](const J::Array &members) {
            if (!self)
                return;
            self->m_state.familyLoaded(form, meaning, members);
            self->rebuild();
        });
    }

    QWidget *familyButton(const QString &form, const QString &meaning, const QString &idle, const QString &close,
                          QWidget *parent)
    {
        const bool shown = m_state.familyKey == BreakdownState::familyKeyOf(form, meaning);
        auto *button = pill(shown ? close : m_state.loadingFamily ? QStringLiteral("加载中…") : idle, parent);
        button->setEnabled(!m_state.loadingFamily);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, form, meaning] { toggleFamily(form, meaning); });
        return button;
    }

    void rebuild()
    {
        if (m_content) {
            m_content->hide();
            m_content->deleteLater();
        }
        m_content = new QWidget(this);
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_column->addWidget(m_content);

        auto *row = new QWidget(m_content);
        auto *flow = new MorphemeFlowLayout({7, 8, true, 185}, row);
        const J::Array parts = m_state.parts();
        const bool overview = m_state.overview();
        const auto glyph = [row](const QString &text, int size) {
            auto *label = new PageLabel(text, size, QFont::Bold, [] { return faded(Palette::accent(), 0.82); }, row);
            label->setAccessibleName(QString());
            return label;
        };
        for (qsizetype index = 0; index < parts.size(); ++index) {
            if (index > 0)
                flow->addWidget(glyph(QStringLiteral("＋"), 14));
            const J &part = parts[index];
            if (part["meaning"].text().isEmpty()) {
                auto *box = new TintedBox({[] { return Palette::paper(); }, [] { return Palette::border(); }, 1.5, 10}, row);
                auto *boxRow = new QHBoxLayout(box);
                boxRow->setContentsMargins(11, 7, 11, 7);
                boxRow->addWidget(new PageLabel(part["form"].text(), 14, QFont::Bold, [] { return Palette::muted(); }, box));
                box->setAccessibleName(part["form"].text());
                flow->addWidget(box);
                continue;
            }
            const bool picked = m_state.selected.contains(int(index));
            auto *chip = new MorphemeChipCard(part, overview || picked, !overview && picked, row);
            QObject::connect(chip, &QAbstractButton::clicked, this, [this, index] {
                m_state.click(int(index));
                rebuild();
            });
            flow->addWidget(chip);
        }
        flow->addWidget(glyph(QStringLiteral("→"), 14));
        flow->addWidget(explanationBox(row));
        column->addWidget(row);

        if (m_state.familyKey && !m_state.familyMembers.isEmpty())
            column->addWidget(familyBox(m_content));
    }

    QWidget *explanationBox(QWidget *parent)
    {
        auto *box = new TintedBox({[] { return faded(Palette::wash(), 0.8); }, [] { return faded(Palette::accent(), 0.42); }, 1, 10},
                                  parent);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(11, 6, 11, 6);
        column->setSpacing(6);

        const QString wordText = m_state.breakdown["word"].text();
        auto *wordButton = new QWidget(box);
        auto *wordColumn = new QVBoxLayout(wordButton);
        wordColumn->setContentsMargins(0, 0, 0, 0);
        wordColumn->setSpacing(1);
        if (!wordText.isEmpty())
            wordColumn->addWidget(new PageLabel(wordText, 13, QFont::Bold, [] { return Palette::ink(); }, wordButton));
        auto *explanation = new PageLabel(m_state.explanation(), 12, QFont::Normal, [] { return Palette::deep(); }, wordButton);
        explanation->setWordWrap(true);
        wordColumn->addWidget(explanation);
        auto *click = new QAbstractButtonProxy(wordButton, [this] {
            m_state.reset();
            rebuild();
        });
        click->setToolTip(QStringLiteral("点击还原完整构词解释"));
        click->setAccessibleName(wordText.isEmpty() ? m_state.explanation() : wordText);
        column->addWidget(click);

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
            column->addWidget(overview);
        } else if (one && (!part["roleHint"].text().isEmpty() || !part["variantSummary"].text().isEmpty()
                           || !part["beginnerTip"].text().isEmpty())) {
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
        }

        const QStringList related = m_state.relatedWords();
        const QString guideId = part["guideEntryId"].text();
        if (m_actions.lookupWord && (!related.isEmpty() || (one && (m_actions.loadFamily || !guideId.isEmpty())))) {
            auto *links = new QWidget(box);
            auto *flow = new MorphemeFlowLayout({5, 5, false, 185}, links);
            if (!related.isEmpty()) {
                flow->addWidget(new PageLabel(QStringLiteral("同根词："), 11, QFont::Normal, [] { return Palette::muted(); }, links));
                for (const QString &word : related) {
                    auto *button = pill(word, links);
                    button->setToolTip(QStringLiteral("点击查询「") + word + QStringLiteral("」"));
                    QObject::connect(button, &QAbstractButton::clicked, this, [this, word] { m_actions.lookupWord(word); });
                    flow->addWidget(button);
                }
            }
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
        }
        return box;
    }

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
            auto *gloss = new PageLabel(QFontMetrics(pixelFont(11, QFont::Normal)).elidedText(meaning, Qt::ElideRight, 150), 11,
                                        QFont::Normal, [] { return Palette::muted(); }, card);
            cardColumn->addWidget(gloss);
            auto *click = new QAbstractButtonProxy(card, [this, word] {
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
    QWidget *m_content = nullptr;
};

} // namespace

MnemonicPartsView::MnemonicPartsView(const J::Array &breakdowns, Actions actions, QWidget *parent)
    : QWidget(parent), m_breakdowns(breakdowns), m_actions(std::move(actions))
{
    setAccessibleName(QStringLiteral("词根拆解"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const J &breakdown : breakdowns)
        column->addWidget(new MnemonicBreakdownView(breakdown, m_actions, this));
}

QString MnemonicPartsView::chipText(const J &part)
{
    const QString meaning = part["meaning"].text();
    return meaning.isEmpty() ? part["form"].text() : part["form"].text() + QStringLiteral(" ") + meaning;
}
