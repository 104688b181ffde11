/*
 * Shows a word's related words as a row of group buttons, each opening a panel of entries beneath
 * it. The model holds the relations and the set of open groups: a click only changes that set, and
 * the model's signals then run refreshButtons() and refreshPanels(), which bring labels, chevrons
 * and panels into line. Panels are created when first opened and afterwards hidden, not destroyed,
 * so their entries are compared and rebuilt only on a difference. A change of the looked-up word
 * takes a separate path that renews just the tooltips naming it.
 */
#include "ui/pages/relatedwordssection.h"

#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/decoratedbutton.h"
#include "ui/kit/dropdownlist.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

constexpr int buttonSpacing = 6;
constexpr int gridColumnSpacing = 8;
constexpr int gridRowSpacing = 6;
constexpr int wordColumnWidth = 154;
constexpr int partOfSpeechWidth = 66;

// The label and help functions here test for "synonym" alone, so any other mode, an empty one
// included, gets the look-alike wording. Callers therefore check for an empty mode before they
// make a contrast button.
QString groupContrastLabel(const QString &mode)
{
    return mode == QStringLiteral("synonym") ? QStringLiteral("近义辨析") : QStringLiteral("形近区分");
}

QString groupContrastHelp(const QString &mode)
{
    return mode == QStringLiteral("synonym") ? QStringLiteral("对比各近义词的词性边界、语义侧重与常见搭配")
                                             : QStringLiteral("逐字母高亮标出拼写差异，并对比读音、词性与助记");
}

QString entryContrastLabel(const QString &mode)
{
    return mode == QStringLiteral("synonym") ? QStringLiteral("辨析") : QStringLiteral("区分");
}

QString entryContrastHelp(const QString &mode, const QString &word, const QString &entryWord)
{
    return QStringLiteral("将 ") + word + QStringLiteral(" 与 ") + entryWord +
           (mode == QStringLiteral("synonym") ? QStringLiteral(" 进行近义辨析") : QStringLiteral(" 进行形近区分"));
}

} // namespace

// The group buttons: one row when they fit side by side, otherwise two
// columns. The page's layout passes ask for the row's height many times
// over; the buttons' sizes and the placement at each width asked about are
// kept until a button's label or look changes.
class RelationButtonRow final : public QWidget
{
public:
    // The height depends on whether the buttons fit side by side, so the policy must announce
    // height-for-width; otherwise the page's layout would use sizeHint()'s one-row height at every
    // width.
    explicit RelationButtonRow(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(QWidget *button)
    {
        button->setParent(this);
        m_buttons.append(button);
        invalidate();
    }

    // Forgets the kept sizes; called when a button's label changes (the
    // button's own layout request arrives only later).
    void invalidate()
    {
        // Both caches go together, since every placement was computed from the kept hints.
        m_hints.reset();
        m_placements.clear();
    }

    // Whether buttons of these widths fit in one row of `available` pixels.
    static bool fitInOneRow(const QList<int> &widths, int available)
    {
        int total = 0;
        for (int width : widths)
            total += width;
        // Gaps lie between buttons only. Widths 100, 120, 90 and 110 make 420, plus three gaps of
        // 6 is 438: they fit at 438 px but not at 437. The lower bound of 0 keeps an empty row
        // from getting a negative gap.
        total += buttonSpacing * std::max<qsizetype>(0, widths.size() - 1);
        return total <= available;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return placements(width).second; }
    // The preferred width is exactly what fitInOneRow() accepts, so the height asked for with it
    // is that of a single row.
    QSize sizeHint() const override
    {
        int width = 0;
        for (const QSize &hint : hints())
            width += hint.width();
        width += buttonSpacing * std::max<qsizetype>(0, m_buttons.size() - 1);
        return {width, heightForWidth(width)};
    }
    // The minimum width is two 10 px columns and their gap, 28 px in all. Width 0 cannot hold any
    // button of real width in one row, so the height comes from the two-column arrangement.
    QSize minimumSizeHint() const override { return {2 * 10 + gridColumnSpacing, heightForWidth(0)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

    // With no QLayout installed, Qt sends this widget a LayoutRequest when a visible child's size
    // hint changes. The caches must go first, then updateGeometry() tells the outer layout that
    // the height may differ, and place() moves the buttons at once, because an unchanged size
    // would bring no resize event.
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            // A button's label changed size.
            invalidate();
            updateGeometry();
            place();
            break;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            invalidate();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

private:
    using Placement = std::pair<QList<QRect>, int>;

    // Relies on placementsFor() returning one rectangle per button, in the order of `m_buttons`,
    // from both of its branches.
    void place()
    {
        const QList<QRect> rects = placements(width()).first;
        for (qsizetype i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setGeometry(rects[i]);
    }

    // Asks every button for its size once and keeps the answers until invalidate(), so a height
    // query at a new width costs arithmetic only.
    const QList<QSize> &hints() const
    {
        if (!m_hints) {
            QList<QSize> hints;
            hints.reserve(m_buttons.size());
            for (const QWidget *button : m_buttons)
                hints.append(button->sizeHint());
            m_hints = std::move(hints);
        }
        return *m_hints;
    }

    // The reference points into the hash and lasts only until the next insertion or clearing, so
    // callers copy the part they need straight away.
    const Placement &placements(int available) const
    {
        if (const auto known = m_placements.constFind(available); known != m_placements.constEnd())
            return *known;
        // A window being resized asks about every width on the way.
        if (m_placements.size() >= 16)
            m_placements.clear();
        return *m_placements.insert(available, placementsFor(available));
    }

    // Computes positions without moving anything, which lets height queries try widths the row
    // does not have. The height returned beside the rectangles is what heightForWidth() reports.
    Placement placementsFor(int available) const
    {
        const QList<QSize> &hints = this->hints();
        QList<int> widths;
        widths.reserve(hints.size());
        for (const QSize &hint : hints)
            widths.append(hint.width());
        QList<QRect> rects;
        int height = 0;
        if (fitInOneRow(widths, available)) {
            int x = 0;
            for (qsizetype i = 0; i < m_buttons.size(); ++i) {
                const int h = hints[i].height();
                rects.append(QRect(x, 0, widths[i], h));
                x += widths[i] + buttonSpacing;
                height = std::max(height, h);
            }
            return {rects, height};
        }
        // The column width sets where the second button starts, not how wide a button is. At 308
        // px a column is (308 - 8) / 2 = 150, so the second starts at x = 158. The floor of 10
        // keeps the columns apart when the width asked about is 0.
        const int column = std::max(10, (available - gridColumnSpacing) / 2);
        int y = 0;
        // Takes the buttons in pairs; the inner bounds stop at the list's end, so an odd last
        // button gets a row to itself. The first inner loop must finish before the second, which
        // centres each button in the row's height: 26 px in a 30 px row sits 2 px down.
        for (qsizetype i = 0; i < m_buttons.size(); i += 2) {
            int rowHeight = 0;
            for (qsizetype j = i; j < std::min(i + 2, m_buttons.size()); ++j)
                rowHeight = std::max(rowHeight, hints[j].height());
            for (qsizetype j = i; j < std::min(i + 2, m_buttons.size()); ++j) {
                const int x = j == i ? 0 : column + gridColumnSpacing;
                const int h = hints[j].height();
                rects.append(QRect(x, y + (rowHeight - h) / 2, widths[j], h));
            }
            y += rowHeight + gridRowSpacing;
            // Takes back the gap after the last row: two rows of 28 px leave `y` at 68 and the
            // height at 62.
            height = y - gridRowSpacing;
        }
        return {rects, height};
    }

    QList<QWidget *> m_buttons;
    // Mutable because the const size queries fill both caches.
    mutable std::optional<QList<QSize>> m_hints;
    mutable QHash<int, Placement> m_placements;
};

namespace {

// A related word: a link-styled button whose text wraps within the word
// column.
class WordLinkButton final : public QAbstractButton
{
public:
    WordLinkButton(const QString &word, QWidget *parent) : QAbstractButton(parent)
    {
        setText(word);
        setAccessibleName(word);
        setFont(pixelFont(font(), 14, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // WA_Hover makes Qt repaint the button when the pointer enters or leaves, which is what
        // brings the underline in paintEvent() and takes it away.
        setAttribute(Qt::WA_Hover);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMaximumWidth(wordColumnWidth);
        Palette::watch(this);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFontMetricsF metrics(font());
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 100000),
                                                   Qt::AlignLeft | Qt::TextWordWrap, text());
        // An empty word still gets the height of one line.
        return std::max(int(std::ceil(bounds.height())), int(std::ceil(metrics.height())));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // One spare pixel is added to the rounded-up text width, then the column's limit applies:
        // 60.2 gives 62, while 200.5 gives 154 and the text wraps.
        const int width = std::min(wordColumnWidth, int(std::ceil(metrics.horizontalAdvance(text()))) + 1);
        return {width, heightForWidth(width)};
    }
    // A word may be squeezed to 40 px, or to its own width if that is less; the minimum height is
    // measured at 40 px to leave room for the wrapped lines.
    QSize minimumSizeHint() const override { return {std::min(sizeHint().width(), 40), heightForWidth(40)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont font = this->font();
        font.setUnderline(underMouse() && isEnabled());
        painter.setFont(font);
        painter.setPen(Palette::deep());
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    }
};

// A group button: the title and count, then the chevron that turns while
// the group is open.
class GroupButton final : public DecoratedButton
{
public:
    GroupButton(QWidget *parent)
        : DecoratedButton(PillButtonStyle{true}, parent)
        , m_chevron(new DropdownChevron(this))
    {
        // The label lives in `m_label`, not in the button's text(), so it has to be both painted
        // and measured through these two callbacks. The width adds 6 + 14 = 20 px for the chevron:
        // a label of 80.3 px asks for 101.
        setLabelPainter([this](QPainter &painter, const QRectF &content, const ChromeLook &) {
            painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
        });
        setLabelWidth([this](const QFont &font) {
            return int(std::ceil(QFontMetricsF(font).horizontalAdvance(m_label))) + gap + chevronSize;
        });
        // A checkable button flips itself on a click before toggle() runs; the refresh that
        // follows the model's change sets it again from the set of open groups.
        setCheckable(true);
    }

    void setLabel(const QString &label)
    {
        if (label == m_label)
            return;
        m_label = label;
        setAccessibleName(label);
        updateGeometry();
        update();
    }

    void setExpanded(bool expanded)
    {
        setChecked(expanded);
        m_chevron->setExpanded(expanded);
    }

protected:
    // Keeps the chevron inside the right padding and centred vertically: in a 120 px button with a
    // padding of 10 it starts at x = 96, in the space the label width reserved.
    void resizeEvent(QResizeEvent *event) override
    {
        DecoratedButton::resizeEvent(event);
        const ChromeLook look = currentLook();
        m_chevron->setGeometry(width() - look.horizontalPadding - chevronSize, (height() - chevronSize) / 2,
                               chevronSize, chevronSize);
    }

private:
    static constexpr int gap = 6;
    static constexpr int chevronSize = 14;
    QString m_label;
    DropdownChevron *m_chevron;
};

} // namespace

// One open group: its title with the group contrast button, then its
// entries with their senses, or a line saying there are none.
class RelationPanel final : public TintedBox
{
public:
    // The mode comes from the group's key and stays fixed. Where it is empty the panel has no
    // contrast button at all, so `m_groupContrast` stays null and must be tested before use.
    RelationPanel(AppModel &model, const RelatedWordsSection::Group &group, QWidget *parent)
        : TintedBox({[] { return Palette::wash(); }, {}, 0, 9}, parent)
        , m_model(model)
        , m_mode(RelatedWordsSection::contrastMode(group.key))
    {
        setAccessibleName(group.title);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(13, 13, 13, 13);
        m_layout->setSpacing(9);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(new PageLabel(group.title, 11, QFont::DemiBold, [] { return Palette::ink(); }, this));
        header->addStretch(1);
        if (!m_mode.isEmpty()) {
            m_groupContrast = new StyledButton(groupContrastLabel(m_mode), PillButtonStyle{true}, this);
            m_groupContrast->setAccessibleName(m_groupContrast->text());
            m_groupContrast->setToolTip(groupContrastHelp(m_mode));
            // `std::nullopt` asks for a contrast of the whole group, where an entry's button
            // passes its own word. The current word is read at the click, so the connection stays
            // right after another lookup.
            QObject::connect(m_groupContrast, &QAbstractButton::clicked, this,
                             [this] { m_model.openWordContrast(m_model.word(), m_mode, std::nullopt); });
            header->addWidget(m_groupContrast);
        }
        m_layout->addLayout(header);
        m_none = new PageLabel(QStringLiteral("暂无相关词条"), 13, QFont::Normal, [] { return Palette::muted(); }, this);
        m_layout->addWidget(m_none);
        // Forced, because `m_entries` is already empty and the comparison would return before the
        // widgets' first visibility is set.
        setEntries({}, true);
    }

    // Equal entries leave the list untouched, which keeps its widgets and any text selection.
    // Otherwise the whole list is replaced, and with none the "暂无相关词条" line takes its place.
    void setEntries(const J::Array &entries, bool force = false)
    {
        if (!force && entries == m_entries)
            return;
        m_entries = entries;
        if (m_groupContrast)
            m_groupContrast->setVisible(!entries.isEmpty());
        m_none->setVisible(entries.isEmpty());
        if (m_list) {
            // The click that looked a related word up may still be running
            // inside this list.
            m_list->hide();
            m_list->deleteLater();
            m_list = nullptr;
        }
        // These buttons belong to the list being deleted; left here, refreshWord() would later
        // reach through dangling pointers.
        m_entryContrasts.clear();
        if (!entries.isEmpty()) {
            m_list = buildList(entries);
            m_layout->addWidget(m_list);
        }
    }

    // Only tooltips hold the current word as text, so they alone need renewing when it changes but
    // the entries do not.
    void refreshWord()
    {
        for (const auto &[button, entryWord] : m_entryContrasts)
            button->setToolTip(plainToolTip(entryContrastHelp(m_mode, m_model.word(), entryWord)));
    }

private:
    QWidget *buildList(const J::Array &entries)
    {
        auto *list = new QWidget(this);
        auto *grid = new QGridLayout(list);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(15);
        grid->setVerticalSpacing(7);
        grid->setColumnStretch(1, 1);
        // Decided once for the whole list: one sense with a part of speech gives every entry that
        // column, so the meanings stay aligned.
        const bool partOfSpeech = RelatedWordsSection::showsPartOfSpeech(entries);
        const int columns = m_mode.isEmpty() ? 2 : 3;
        int row = 0;
        for (qsizetype index = 0; index < entries.size(); ++index) {
            const J &entry = entries[index];
            // A rule takes a grid row of its own before every entry but the first, so three
            // entries sit in rows 0, 2 and 4 with rules in 1 and 3.
            if (index > 0)
                grid->addWidget(new PageRule(list), row++, 0, 1, columns);
            const QString word = entry.wordText();
            auto *link = new WordLinkButton(word, list);
            // The word is captured by value, since the reference to the entry ends with this
            // function. The lookup may replace this very list while the click is still being
            // handled, which is why setEntries() defers the deletion.
            QObject::connect(link, &QAbstractButton::clicked, this,
                             [this, word] { m_model.lookup(word, true, false, false, false); });
            grid->addWidget(link, row, 0, Qt::AlignTop | Qt::AlignLeft);
            grid->addWidget(senses(entry["senses"].arrayValue(), partOfSpeech, list), row, 1, Qt::AlignTop);
            if (!m_mode.isEmpty()) {
                auto *contrast = new StyledButton(entryContrastLabel(m_mode), PillButtonStyle{true}, list);
                contrast->setAccessibleName(contrast->text() + QStringLiteral(" ") + word);
                contrast->setToolTip(plainToolTip(entryContrastHelp(m_mode, m_model.word(), word)));
                QObject::connect(contrast, &QAbstractButton::clicked, this,
                                 [this, word] { m_model.openWordContrast(m_model.word(), m_mode, word); });
                m_entryContrasts.append({contrast, word});
                grid->addWidget(contrast, row, 2, Qt::AlignTop | Qt::AlignRight);
            }
            ++row;
        }
        return list;
    }

    QWidget *senses(const J::Array &senses, bool partOfSpeech, QWidget *parent)
    {
        auto *column = new QWidget(parent);
        auto *grid = new QGridLayout(column);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        // Without parts of speech the meaning moves to column 0, leaving no empty column or gap
        // before it.
        const int meaningColumn = partOfSpeech ? 1 : 0;
        grid->setColumnStretch(meaningColumn, 1);
        for (qsizetype row = 0; row < senses.size(); ++row) {
            const J &sense = senses[row];
            if (partOfSpeech) {
                auto *pos = new PageLabel(sense["partOfSpeech"].text(), 12, QFont::Normal,
                                          [] { return Palette::muted(); }, column);
                pos->setWordWrap(true);
                pos->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // Each entry has its own grid, so a fixed width is what lines the meanings up from
                // one entry to the next.
                pos->setFixedWidth(partOfSpeechWidth);
                // Level with the first line of the larger meaning text.
                pos->setContentsMargins(0, 1, 0, 0);
                grid->addWidget(pos, int(row), 0, Qt::AlignTop);
            }
            auto *meaning =
                new PageLabel(sense["meaning"].text(), 13, QFont::Normal, [] { return Palette::deep(); }, column);
            meaning->setWrappingSelectable();
            meaning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(meaning, int(row), meaningColumn, Qt::AlignTop);
        }
        return column;
    }

    AppModel &m_model;
    QString m_mode;
    QVBoxLayout *m_layout;
    StyledButton *m_groupContrast = nullptr;
    PageLabel *m_none;
    QWidget *m_list = nullptr;
    J::Array m_entries;
    // Each entry's contrast button with its word, for renewing tooltips; the buttons are owned by
    // `m_list`.
    QList<std::pair<QAbstractButton *, QString>> m_entryContrasts;
};

// The list's order is the order of the group buttons. Each key also looks up the entries in the
// relations and stands for the group in the model's set of open groups.
const QList<RelatedWordsSection::Group> &RelatedWordsSection::groups()
{
    static const QList<Group> groups{
        {QStringLiteral("synonyms"), QStringLiteral("近义词")},
        {QStringLiteral("similar"), QStringLiteral("形近词")},
        {QStringLiteral("derivatives"), QStringLiteral("派生词")},
        {QStringLiteral("phrases"), QStringLiteral("常用短语")},
    };
    return groups;
}

QString RelatedWordsSection::contrastMode(const QString &key)
{
    // The contrast sheet's mode for synonyms is singular.
    if (key == QStringLiteral("synonyms"))
        return QStringLiteral("synonym");
    if (key == QStringLiteral("similar"))
        return QStringLiteral("similar");
    // An empty mode means that the group offers no contrast, as for derivatives and phrases.
    return {};
}

J::Array RelatedWordsSection::entries(const J &relations, const QString &key)
{
    return relations[key].arrayValue();
}

// Stops at the first sense with a part of speech; an empty text counts as none.
bool RelatedWordsSection::showsPartOfSpeech(const J::Array &entries)
{
    for (const J &entry : entries)
        for (const J &sense : entry["senses"].arrayValue())
            if (!sense["partOfSpeech"].text().isEmpty())
                return true;
    return false;
}

QString RelatedWordsSection::buttonLabel(const QString &title, qsizetype count)
{
    return title + QStringLiteral(" · ") + QString::number(count);
}

// All the group buttons must be in `m_groupButtons` before the first refreshButtons(), which looks
// each one up and uses it without a null check. The first refreshes are explicit because groups
// may already be open in the model. Both relation signals refresh buttons and panels alike, since
// each draws on the entries and on the open set.
RelatedWordsSection::RelatedWordsSection(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAccessibleName(QStringLiteral("相关词"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(9);
    m_buttons = new RelationButtonRow(this);
    for (const Group &group : groups()) {
        auto *button = new GroupButton(m_buttons);
        const QString key = group.key;
        connect(button, &QAbstractButton::clicked, this, [this, key] { toggle(key); });
        m_buttons->add(button);
        m_groupButtons.insert(key, button);
    }
    m_layout->addWidget(m_buttons);

    refreshButtons();
    refreshPanels();
    connect(&model, &AppModel::relationsChanged, this, [this] {
        refreshButtons();
        refreshPanels();
    });
    connect(&model, &AppModel::expandedRelationsChanged, this, [this] {
        refreshButtons();
        refreshPanels();
    });
    connect(&model, &AppModel::wordChanged, this, &RelatedWordsSection::refreshWord);
}

void RelatedWordsSection::setCompact(bool compact)
{
    // The group buttons find their own arrangement in the width they get.
    m_compact = compact;
}

QAbstractButton *RelatedWordsSection::groupButton(const QString &key) const
{
    return m_groupButtons.value(key);
}

QWidget *RelatedWordsSection::panel(const QString &key) const
{
    RelationPanel *panel = m_panels.value(key);
    // Tests isHidden() and not isVisible(), so an open panel is still found while the section
    // itself is off screen. An unknown key or a group never opened gives null.
    return panel && !panel->isHidden() ? panel : nullptr;
}

// Works on a copy of the set and hands it back whole; no widget is touched here, as the model's
// change signal brings the refresh.
void RelatedWordsSection::toggle(const QString &key)
{
    QSet<QString> expanded = m_model.expandedRelations();
    if (expanded.contains(key))
        expanded.remove(key);
    else
        expanded.insert(key);
    m_model.setExpandedRelations(expanded);
}

void RelatedWordsSection::refreshButtons()
{
    const J relations = m_model.relations();
    const QSet<QString> expanded = m_model.expandedRelations();
    for (const Group &group : groups()) {
        // The cast holds because the constructor puts nothing but GroupButtons into this map.
        auto *button = static_cast<GroupButton *>(m_groupButtons.value(group.key));
        button->setLabel(buttonLabel(group.title, entries(relations, group.key).size()));
        button->setExpanded(expanded.contains(group.key));
    }
    // A changed label posts its layout request for later, so the kept sizes are dropped now in
    // case the page asks for a height before then.
    m_buttons->invalidate();
}

void RelatedWordsSection::refreshPanels()
{
    const J relations = m_model.relations();
    const QSet<QString> expanded = m_model.expandedRelations();
    int position = 1; // after the buttons
    for (const Group &group : groups()) {
        RelationPanel *panel = m_panels.value(group.key);
        if (!expanded.contains(group.key)) {
            // A closed panel keeps its widgets and last entries. It misses changes while hidden,
            // but setEntries() runs before it is shown again.
            if (panel)
                panel->hide();
            continue;
        }
        if (!panel) {
            panel = new RelationPanel(m_model, group, this);
            m_panels.insert(group.key, panel);
            m_layout->insertWidget(position, panel);
        }
        panel->setEntries(entries(relations, group.key));
        // True for a new panel as well as a reopened one. A panel already open just receives its
        // entries, so a data change does not make it fade in again.
        if (panel->isHidden()) {
            panel->show();
            if (!Palette::reduceMotion()) {
                auto *effect = new QGraphicsOpacityEffect(panel);
                effect->setOpacity(0);
                panel->setGraphicsEffect(effect);
                auto *fade = new QPropertyAnimation(effect, "opacity", panel);
                fade->setDuration(200);
                fade->setStartValue(0.0);
                fade->setEndValue(1.0);
                fade->setEasingCurve(QEasingCurve::OutCubic);
                // Passing null deletes the effect, so the panel is rendered through it only during
                // the 200 ms fade and is painted directly afterwards.
                connect(fade, &QPropertyAnimation::finished, panel, [panel] { panel->setGraphicsEffect(nullptr); });
                fade->start(QAbstractAnimation::DeleteWhenStopped);
            }
        }
        ++position;
    }
}

void RelatedWordsSection::refreshWord()
{
    // Includes the closed panels: one reopened with equal entries is not rebuilt, so it would
    // otherwise show tooltips with the former word.
    for (RelationPanel *panel : std::as_const(m_panels))
        panel->refreshWord();
}
