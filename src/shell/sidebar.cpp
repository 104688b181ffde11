/*
 * Builds the side column: quick lookup with its tool buttons, suggestions and recent words in a
 * split, and the cloud card. Clicks and edits call the model, and change signals from the model
 * and the preferences run the refresh methods, which copy the state into the widgets. The
 * constructor builds every block before it connects signals and runs each refresh once, because
 * the refresh methods use the widget pointers unchecked. Row clicks look words up in the lists
 * cached by the last refresh.
 */
#include "shell/sidebar.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tourtargets.h"
#include "shell/cloudcard.h"
#include "shell/mainbuttons.h"
#include "shell/sidebarlists.h"
#include "shell/sidebarsplit.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal headingSize = 11;
constexpr qreal fieldTextSize = 13;
// Our symbols leave a margin inside their 24-unit square, so a symbol meant
// to stand as tall as text of a given size is drawn in a box a quarter
// larger.
constexpr qreal symbolBox = 1.25;
// 12.5 times 1.25 is a box of 15.625, which SymbolView centres in a widget of 16 by 16; the lookup
// button's symbol gets 16.25.
constexpr qreal fieldSymbolSize = 12.5 * symbolBox;
constexpr qreal lookupSymbolSize = 13 * symbolBox;
constexpr qreal unreadDotSize = 5.5;
constexpr qreal unreadDotGap = 4;

// This is a key as well as a label: the button carries it as its accessible name, and toolButton()
// finds the button by it.
const QString mistakeBookLabel = QStringLiteral("错题本");

QColor unreadRed()
{
    return QColor::fromRgbF(0.90f, 0.22f, 0.32f);
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(label->font(), headingSize, QFont::DemiBold));
    tintText(label, &Palette::muted);
    return label;
}

// One of the kit's symbols, painted and nothing else.
class SymbolView final : public QWidget
{
public:
    // The colour is passed as a function and asked for at each paint, so a palette change needs
    // only a repaint and no new widget.
    SymbolView(QString name, qreal size, std::function<QColor()> color, QWidget *parent)
        : QWidget(parent)
        , m_name(std::move(name))
        , m_size(size)
        , m_color(std::move(color))
    {
        // Clicks on the symbol go to the widget beneath it, as if the symbol weren't there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Rounded up so that a fractional size isn't cut off at the edge; the paint code centres
        // the exact box in the spare room.
        const int side = int(std::ceil(size));
        setFixedSize(side, side);
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box(0, 0, m_size, m_size);
        box.moveCenter(QRectF(rect()).center());
        Icons::paint(painter, m_name, box, m_color());
    }

private:
    QString m_name;
    qreal m_size;
    std::function<QColor()> m_color;
};

// The hot key's label on a washed rounded rectangle.
class HotKeyBadge final : public QLabel
{
public:
    explicit HotKeyBadge(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(pixelFont(font(), 10, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    // Replaces the label's own hint to make room for the painted background: 5 on each side and
    // 1.5 above and below the text. It is measured from the current text, so the size follows the
    // hot key.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSizeF(metrics.horizontalAdvance(text()) + 2 * paddingX, metrics.height() + 2 * paddingY)
            .toSize()
            .expandedTo(QSize(1, 1));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::wash());
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        painter.setPen(Palette::deep());
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr qreal paddingX = 5;
    static constexpr qreal paddingY = 1.5;
};

// "先回想": a capsule with a dot that lights up while recall mode is on.
class RecallSwitch final : public QAbstractButton
{
public:
    explicit RecallSwitch(QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("先回想"));
        setAccessibleName(text());
        setCheckable(true);
        // Reachable by Tab only: a click on the switch doesn't take the focus away from the search
        // field.
        setFocusPolicy(Qt::TabFocus);
        noFocusRing(this);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    QSize sizeHint() const override
    {
        // Measured with the wider (semibold) weight so the switch keeps its
        // size when it turns on.
        const QFontMetricsF metrics(labelFont(true));
        const qreal width = paddingX + dot + spacing + metrics.horizontalAdvance(text()) + paddingX;
        // toSize() rounds to the nearest pixel and may round down, so one pixel is added to keep
        // the label from being cut. The fixed parts of the width come to 7 + 6 + 4 + 7 = 24
        // besides the text.
        return QSizeF(width, metrics.height() + 2 * paddingY).toSize() + QSize(1, 0);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool on = isChecked();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        // Half the height as the radius makes both ends full half circles, whatever the font's
        // height.
        const qreal radius = bounds.height() / 2;
        QColor outline = on ? Palette::accent() : Palette::border();
        if (on)
            outline.setAlphaF(0.75f);
        paintRoundedPanel(painter, bounds, radius, on ? Palette::wash() : QColor(Qt::transparent), outline, borderWidth);

        QColor dotColor = on ? Palette::accent() : Palette::muted();
        if (!on)
            dotColor.setAlphaF(0.55f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor);
        painter.drawEllipse(QRectF(paddingX, bounds.center().y() - dot / 2, dot, dot));

        // The label gets heavier when on. It still fits, because sizeHint() measured the heavier
        // weight for both states.
        painter.setFont(labelFont(on));
        painter.setPen(on ? Palette::deep() : Palette::muted());
        painter.drawText(QRectF(paddingX + dot + spacing, 0, bounds.width() - paddingX - dot - spacing, bounds.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        if (showsKeyboardFocus(this))
            paintFocusRing(painter, bounds, radius);
    }

private:
    QFont labelFont(bool on) const { return pixelFont(font(), 10.5, on ? QFont::DemiBold : QFont::Medium); }

    static constexpr qreal paddingX = 7;
    static constexpr qreal paddingY = 2.5;
    static constexpr qreal dot = 6;
    static constexpr qreal spacing = 4;
    static constexpr qreal borderWidth = 0.9;
};

// "错题本" with the red dot beside it while something new waits there.
class MistakeBookButton final : public DecoratedButton
{
public:
    explicit MistakeBookButton(QWidget *parent)
        : DecoratedButton(LookupButtonStyle{false, true, true, std::nullopt}, parent)
    {
        setAccessibleName(mistakeBookLabel);
        setLabelPainter([this](QPainter &painter, const QRectF &content, const ChromeLook &) {
            const QFontMetricsF metrics(painter.font());
            // Text and dot are centred as one group. For a content 60 wide and a text of 36, the
            // unread dot adds 4 + 5.5 = 9.5, so the text starts at 30 - 45.5 / 2 = 7.25 and the
            // dot ends at 52.75, leaving 7.25 on both sides. Without the dot the text starts at
            // 12.
            const qreal dotRoom = m_unread ? unreadDotGap + unreadDotSize : 0;
            // The dot's room is taken off first, so in a narrow button the text is elided and the
            // dot stays whole. The clamp keeps the width from going negative when the content is
            // narrower than the dot and its gap.
            const qreal textRoom = std::max(0.0, content.width() - dotRoom);
            const QString shown = metrics.elidedText(mistakeBookLabel, Qt::ElideRight, textRoom);
            const qreal textWidth = metrics.horizontalAdvance(shown);
            const qreal left = content.center().x() - (textWidth + dotRoom) / 2;
            // The extra pixel keeps the last character from being clipped when the measured width
            // is fractional; left alignment means it doesn't shift the text.
            painter.drawText(QRectF(left, content.top(), textWidth + 1, content.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            if (m_unread) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(unreadRed());
                painter.drawEllipse(QRectF(left + textWidth + unreadDotGap, content.center().y() - unreadDotSize / 2,
                                           unreadDotSize, unreadDotSize));
            }
        });
        // Reports the width of the full label, before any eliding, plus the dot's room when
        // unread. It must agree with the painter above on that room.
        setLabelWidth([this](const QFont &labelFont) {
            const qreal dotRoom = m_unread ? unreadDotGap + unreadDotSize : 0;
            return int(std::ceil(QFontMetricsF(labelFont).horizontalAdvance(mistakeBookLabel) + dotRoom));
        });
    }

    bool unread() const { return m_unread; }
    void setUnread(bool unread)
    {
        if (m_unread == unread)
            return;
        m_unread = unread;
        // The dot changes the width the button asks for, so the layout is told as well as the
        // painting.
        updateGeometry();
        update();
    }

private:
    bool m_unread = false;
};

StyledButton *makeToolButton(const QString &label, QWidget *parent)
{
    auto *button = new StyledButton(label, LookupButtonStyle{false, true, true, std::nullopt}, parent);
    button->setAccessibleName(label);
    return button;
}

// The three buttons of a tool row share its width equally, whatever their
// labels.
QHBoxLayout *toolRow(const QList<QAbstractButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    for (QAbstractButton *button : buttons) {
        // Ignored makes the layout disregard the label's own width, so the equal stretch alone
        // decides. A row 230 wide loses 14 to its two gaps and gives each button 72. Without it, a
        // longer label, or the unread dot appearing, could shift the neighbours.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(button, 1);
    }
    return row;
}

} // namespace

namespace SidebarText {

QString recallTooltip(bool on)
{
    return on ? QStringLiteral("先回想模式（已开启）：再次查询已查过的单词时会先遮住释义 2 秒，点击可关闭")
              : QStringLiteral("先回想模式（已关闭）：开启后，再次查询已查过的单词时会先遮住释义 2 秒，帮你主动回忆");
}

QString sentencesTooltip(qsizetype count)
{
    // A count of zero gets the text that describes the feature instead of a line saying there are
    // none.
    return count > 0 ? QStringLiteral("我的例句（共 %1 条）").arg(count) : QStringLiteral("我的例句（浏览、编辑与例句自测）");
}

QString mistakesTooltip(qsizetype count)
{
    return count > 0 ? QStringLiteral("错题本（待巩固 %1 词）").arg(count) : QStringLiteral("错题本（答错自动收录与随机抽测）");
}

QString historyCount(qsizetype total)
{
    return QStringLiteral("全部 %1 条").arg(total);
}

std::optional<QString> countBadge(qint64 lookups)
{
    // A word looked up once gets no badge; the second lookup is the first to show one, as "2次".
    if (lookups <= 1)
        return std::nullopt;
    return QString::number(lookups) + QStringLiteral("次");
}

QString hotKeyLabel(const ShortcutMap &shortcuts)
{
    // Without a "search" entry the label is empty, and refreshHotKey() hides the badge for that.
    const auto found = shortcuts.constFind(QStringLiteral("search"));
    if (found == shortcuts.constEnd())
        return {};
    // A label stored with the symbols of another desktop reads in words.
    return NativeShortcut::labelFromSymbols(found->label);
}

} // namespace SidebarText

SidebarMetrics SidebarMetrics::of(bool compact, bool isShort)
{
    // The two flags act independently: `compact` sets the widths and side insets, while `isShort`
    // overrides only the vertical measures. When it is false, those keep the struct's default
    // values.
    SidebarMetrics m;
    m.columnWidth = compact ? 220 : 264;
    m.horizontalInset = compact ? 14 : 17;
    if (isShort) {
        m.verticalInset = 7;
        m.blockSpacing = 6;
        m.lookupSpacing = 5;
        m.halfSpacing = 4;
        m.fieldHeight = 32;
        m.emptyInset = 6;
    }
    return m;
}

Sidebar::Sidebar(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    m_quickLookup = buildQuickLookup();
    column->addWidget(m_quickLookup);
    // C++ leaves open which of the two builders runs first, so neither may use a widget that the
    // other creates.
    m_split = new SidebarSplit(buildSuggestions(), buildRecent(), this);
    // The split alone has a stretch, so it takes up the height that the lookup block and the cloud
    // card leave over.
    column->addWidget(m_split, 1);
    m_cloudCard = new CloudCard(model, this);
    TourTargets::mark(m_cloudCard, TourTarget::cloud);
    column->addWidget(m_cloudCard);

    Preferences &preferences = model.preferences();
    connect(&model, &AppModel::searchChanged, this, &Sidebar::refreshSearch);
    connect(&model, &AppModel::suggestionsChanged, this, &Sidebar::refreshSuggestions);
    // The current word decides which row is marked as selected, in both lists.
    connect(&model, &AppModel::wordChanged, this, [this] {
        refreshSuggestions();
        refreshRecent();
    });
    // Counts in the suggestion badges come from the history.
    connect(&model, &AppModel::historyChanged, this, [this] {
        refreshSuggestions();
        refreshRecent();
    });
    connect(&model, &AppModel::contextSentencesChanged, this, &Sidebar::refreshToolTips);
    connect(&model, &AppModel::mistakeItemsChanged, this, &Sidebar::refreshToolTips);
    // The unread flag belongs to this refresh too, since refreshToolTips() also sets the dot on
    // the mistake book button.
    connect(&model, &AppModel::mistakeHasUnreadChanged, this, &Sidebar::refreshToolTips);
    connect(&preferences, &Preferences::recallModeEnabledChanged, this, &Sidebar::refreshRecall);
    connect(&preferences, &Preferences::shortcutsChanged, this, &Sidebar::refreshHotKey);

    Palette::watch(this);
    // Called directly because setSizeClass() returns early when the flags equal their starting
    // values, which would leave the layouts without their measures.
    applyMetrics();
    refreshSearch();
    refreshSuggestions();
    refreshRecent();
    refreshRecall();
    refreshHotKey();
    refreshToolTips();
}

QWidget *Sidebar::buildQuickLookup()
{
    auto *block = new QWidget(this);
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);

    // The heading and the search row share a widget of their own, so the tour target marks both
    // without the tool buttons below.
    m_searchGroup = new QWidget(block);
    TourTargets::mark(m_searchGroup, TourTarget::search);
    auto *group = new QVBoxLayout(m_searchGroup);
    group->setContentsMargins(0, 0, 0, 0);

    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(6);
    headingRow->addWidget(heading(QStringLiteral("快速查词"), m_searchGroup));
    m_hotKeyBadge = new HotKeyBadge(m_searchGroup);
    headingRow->addWidget(m_hotKeyBadge);
    // At least 4 between the badge and the switch, besides the row's spacing.
    headingRow->addSpacerItem(new QSpacerItem(6 + 4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *recall = new RecallSwitch(m_searchGroup);
    // `clicked` comes from the user, whereas refreshRecall() calling setChecked() emits only
    // `toggled`. Connecting to `toggled` would make each refresh flip the mode again.
    connect(recall, &QAbstractButton::clicked, this, [this] {
        m_model.toggleRecallMode();
        // The button has already flipped its own check mark by now. Reading the preference back
        // makes the switch show the stored mode and not its own guess.
        refreshRecall();
    });
    m_recallSwitch = recall;
    headingRow->addWidget(recall);
    group->addLayout(headingRow);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(6);
    m_searchBox = new QWidget(m_searchGroup);
    controlSurface(m_searchBox);
    m_searchBox->setToolTip(QStringLiteral("输入英文查释义，或用中文找单词"));
    auto *box = new QHBoxLayout(m_searchBox);
    box->setContentsMargins(10, 0, 10, 0);
    box->setSpacing(7);
    box->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), fieldSymbolSize, [] { return Palette::muted(); },
                                  m_searchBox));
    m_field = new QLineEdit(m_searchBox);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("输入英文或中文"));
    m_field->setToolTip(m_searchBox->toolTip());
    m_field->setAccessibleName(QStringLiteral("输入英文或中文"));
    m_field->setFont(pixelFont(m_field->font(), fieldTextSize, QFont::Normal));
    // The field's focus changes are watched in eventFilter(), which saves a QLineEdit subclass.
    m_field->installEventFilter(this);
    m_field->setTextMargins(0, 0, 0, 0);
    noFocusRing(m_field);
    plainFieldColours(m_field);
    box->addWidget(m_field, 1);
    searchRow->addWidget(m_searchBox, 1);

    // Every edit by the user reaches the model and asks for suggestions;
    // text set from the model (below) is not an edit.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        // suggest() takes no text, so the new text has to be in the model before the call. If this
        // leads back to refreshSearch(), the texts are equal and the field is left alone.
        m_model.setSearch(text);
        m_model.suggest();
    });
    // Return and the lookup button share this. It reads the text from the model, not the field;
    // the two match because each edit is stored as it is typed.
    auto lookUp = [this] { m_model.lookup(m_model.search(), true, false, false, false); };
    connect(m_field, &QLineEdit::returnPressed, this, lookUp);

    auto *lookupButton = new DecoratedButton(QuivButtonStyle{true, true}, m_searchGroup);
    // The symbol takes its colour from the look handed to the painter, so it follows the button's
    // own text colour.
    lookupButton->setLabelPainter([](QPainter &painter, const QRectF &content, const ChromeLook &look) {
        QRectF box(0, 0, lookupSymbolSize, lookupSymbolSize);
        box.moveCenter(content.center());
        Icons::paint(painter, QStringLiteral("magnifyingglass"), box, look.text);
    });
    lookupButton->setToolTip(QStringLiteral("查词"));
    lookupButton->setAccessibleName(QStringLiteral("查词"));
    connect(lookupButton, &QAbstractButton::clicked, this, lookUp);
    m_lookupButton = lookupButton;
    searchRow->addWidget(lookupButton);
    group->addLayout(searchRow);
    blockLayout->addWidget(m_searchGroup);

    StyledButton *translate = makeToolButton(QStringLiteral("段落翻译"), block);
    connect(translate, &QAbstractButton::clicked, this, [this] { m_model.enterTranslation(); });
    StyledButton *capture = makeToolButton(QStringLiteral("截图翻译"), block);
    connect(capture, &QAbstractButton::clicked, this, [this] {
        // The callback may be unset; the button then does nothing.
        if (m_model.captureScreen)
            m_model.captureScreen();
    });
    StyledButton *today = makeToolButton(QStringLiteral("今日学习"), block);
    connect(today, &QAbstractButton::clicked, this, [this] {
        // The study plan is for a logged-in account. Otherwise the click leads to the account page
        // in settings, and the page is chosen before the sheet is set so that the settings window
        // can open on it.
        if (m_model.loggedIn()) {
            m_model.setSheet(AppSheet::todayPlan);
        } else {
            m_model.setSettingsPage(QStringLiteral("墨墨账号"));
            m_model.setSheet(AppSheet::settings);
        }
    });
    StyledButton *sentences = makeToolButton(QStringLiteral("我的例句"), block);
    TourTargets::mark(sentences, TourTarget::sentences);
    connect(sentences, &QAbstractButton::clicked, this, [this] { m_model.setSheet(AppSheet::contextReview); });
    auto *mistakes = new MistakeBookButton(block);
    connect(mistakes, &QAbstractButton::clicked, this, [this] {
        // Opening the book counts as having seen what is new, so the flag is cleared first; the
        // dot follows through mistakeHasUnreadChanged.
        m_model.setMistakeHasUnread(false);
        m_model.setSheet(AppSheet::mistakeBook);
    });
    StyledButton *dashboard = makeToolButton(QStringLiteral("学习统计"), block);
    dashboard->setToolTip(QStringLiteral("学习统计看板"));
    connect(dashboard, &QAbstractButton::clicked, this, [this] { m_model.setSheet(AppSheet::dashboard); });

    // This list gives the tab order of the tools and is what toolButton() searches.
    // refreshToolTips() uses the buttons it finds without a null check, so the labels here and
    // there must change together.
    m_tools = {translate, capture, today, sentences, mistakes, dashboard};
    blockLayout->addLayout(toolRow({translate, capture, today}));
    blockLayout->addLayout(toolRow({sentences, mistakes, dashboard}));
    return block;
}

QWidget *Sidebar::buildSuggestions()
{
    m_suggestionPane = new QWidget;
    auto *pane = new QVBoxLayout(m_suggestionPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->addWidget(heading(QStringLiteral("单词建议"), m_suggestionPane));
    m_suggestions = new SidebarRowList(m_suggestionPane);
    m_suggestions->setAccessibleName(QStringLiteral("单词建议"));
    connect(m_suggestions, &SidebarRowList::rowClicked, this, [this](int index) {
        // The index comes from a row widget and is checked against the cached words, so one past
        // the end of a shorter list is ignored.
        if (index < m_suggestionWords.size())
            m_model.lookup(m_suggestionWords[index], true, false, false, true);
    });
    pane->addWidget(m_suggestions, 1);
    return m_suggestionPane;
}

QWidget *Sidebar::buildRecent()
{
    m_recentPane = new QWidget;
    auto *pane = new QVBoxLayout(m_recentPane);
    pane->setContentsMargins(0, 0, 0, 0);
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(heading(QStringLiteral("最近查词"), m_recentPane));
    headingRow->addStretch(1);
    auto *count = new PlainButton(m_recentPane);
    count->setTextFont(10, QFont::Normal);
    count->setColor([] { return Palette::deep(); });
    // The count doubles as the way into the full history, since the list below shows only the
    // latest part of it.
    connect(count, &QAbstractButton::clicked, this, [this] { m_model.setSheet(AppSheet::history); });
    m_historyButton = count;
    headingRow->addWidget(count);
    pane->addLayout(headingRow);
    m_recent = new SidebarRowList(m_recentPane);
    m_recent->setAccessibleName(QStringLiteral("最近查词"));
    m_recent->setEmptyText(QStringLiteral("查过的单词会出现在这里"));
    connect(m_recent, &SidebarRowList::rowClicked, this, [this](int index) {
        if (index < m_recentWords.size())
            m_model.lookup(m_recentWords[index], true, false, false, false);
    });
    pane->addWidget(m_recent, 1);
    return m_recentPane;
}

void Sidebar::setSizeClass(bool compact, bool isShort)
{
    // Repeated calls with the same class, as can happen during a resize, cost no new layout.
    if (m_compact == compact && m_short == isShort)
        return;
    m_compact = compact;
    m_short = isShort;
    applyMetrics();
}

void Sidebar::applyMetrics()
{
    // The measures are always worked out from both flags and applied in full, so a switch back
    // from short restores the normal values without remembering them.
    const SidebarMetrics m = SidebarMetrics::of(m_compact, m_short);
    layout()->setContentsMargins(m.horizontalInset, m.verticalInset, m.horizontalInset, m.verticalInset);
    layout()->setSpacing(m.blockSpacing);
    m_quickLookup->layout()->setSpacing(m.lookupSpacing);
    m_searchGroup->layout()->setSpacing(m.lookupSpacing);
    m_searchBox->setFixedHeight(m.fieldHeight);
    // The button is a square as high as the field beside it, so the two stay level in either size
    // class.
    m_lookupButton->setFixedSize(m.fieldHeight, m.fieldHeight);
    m_suggestionPane->layout()->setSpacing(m.halfSpacing);
    m_recentPane->layout()->setSpacing(m.halfSpacing);
    m_recent->setEmptyInset(m.emptyInset);
    m_split->setShort(m_short);
    m_cloudCard->setShort(m_short);
}

QLineEdit *Sidebar::searchField() const
{
    return m_field;
}

void Sidebar::focusSearch()
{
    // A QLineEdit selects all its text when focus arrives by Tab or a shortcut; with this reason
    // it keeps the selection and cursor as they were.
    m_field->setFocus(Qt::OtherFocusReason);
}

QAbstractButton *Sidebar::toolButton(const QString &label) const
{
    // Matching goes by accessible name, not by painted text, because the mistake book button draws
    // its label itself. An unknown label gives null.
    for (QAbstractButton *button : m_tools) {
        if (button->accessibleName() == label)
            return button;
    }
    return nullptr;
}

bool Sidebar::showsUnreadDot() const
{
    // dynamic_cast passes a null pointer through as null, so a button that isn't found simply
    // counts as having no dot.
    const auto *mistakes = dynamic_cast<const MistakeBookButton *>(toolButton(mistakeBookLabel));
    return mistakes && mistakes->unread();
}

void Sidebar::refreshSearch()
{
    // Only a different text is written back, so typing keeps its cursor.
    if (m_field->text() != m_model.search()) {
        m_field->setText(m_model.search());
        // A field nobody types in shows where the text begins.
        if (!m_field->hasFocus())
            m_field->setCursorPosition(0);
    }
}

bool Sidebar::eventFilter(QObject *watched, QEvent *event)
{
    // A long word scrolled to its end while typing reads from its start once
    // the focus has moved on (but not while a menu or another window only
    // borrows it).
    if (watched == m_field && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            m_field->setCursorPosition(0);
    }
    // The base class returns false here, so the field still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void Sidebar::refreshSuggestions()
{
    // The list is cached before the rows are set, because both the row callback and a later click
    // read words from it by index.
    m_suggestionWords = m_model.suggestions();
    const QString word = m_model.word();
    // `word` is a local captured by reference, so this callback may run only while setRows() is
    // running.
    m_suggestions->setRows(int(m_suggestionWords.size()), [this, &word](SidebarRow &row, int index) {
        const QString &suggestion = m_suggestionWords[index];
        row.setWord(suggestion);
        row.setBadge(SidebarText::countBadge(m_model.lookupCount(suggestion)));
        // The comparison is exact, including case: a suggestion that differs from the current word
        // in any letter isn't marked.
        row.setSelected(suggestion == word);
    });
    orderTabs();
}

void Sidebar::refreshRecent()
{
    const QList<SearchRecord> history = m_model.history();
    // The button shows the size of the whole history, while the rows below stop at `recentLimit`.
    m_historyButton->setText(SidebarText::historyCount(history.size()));
    m_historyButton->setAccessibleName(m_historyButton->text());
    m_historyButton->updateGeometry();
    // The minimum is taken in the wider type and narrowed afterwards, so a very long history can't
    // overflow the int.
    const int shown = int(std::min<qsizetype>(history.size(), SidebarText::recentLimit));
    // Rebuilt before setRows(), whose callback reads it. A history shorter than the limit gives
    // fewer words, and an empty one gives no rows.
    m_recentWords.clear();
    for (int i = 0; i < shown; ++i)
        m_recentWords.append(history[i].word);
    const QString word = m_model.word();
    m_recent->setRows(shown, [this, &word](SidebarRow &row, int index) {
        row.setWord(m_recentWords[index]);
        row.setTrailing(SidebarRow::Trailing::Arrow);
        row.setSelected(m_recentWords[index] == word);
    });
    orderTabs();
}

// Tab goes through the sidebar top to bottom, then on to the page. The
// lists make their rows as they need them, after the rest of the window
// exists, so a new row is put back in its place here.
void Sidebar::orderTabs()
{
    // The number of rows made stands for the set of rows: while it is unchanged the chain is taken
    // to be still right, which spares the work on most refreshes.
    const qsizetype made = m_suggestions->madeRows().size() + m_recent->madeRows().size();
    if (made == m_orderedRows)
        return;
    m_orderedRows = made;
    // Each list's rows follow the controls above them, and the history button sits between the
    // lists because it heads the second one.
    QList<QWidget *> chain{m_recallSwitch, m_field, m_lookupButton};
    for (QAbstractButton *tool : std::as_const(m_tools))
        chain.append(tool);
    for (SidebarRow *row : m_suggestions->madeRows())
        chain.append(row);
    chain.append(m_historyButton);
    for (SidebarRow *row : m_recent->madeRows())
        chain.append(row);
    // The constructor already reaches this through its first refresh, so the cloud card and both
    // lists must exist before any refresh runs.
    chain.append(QList<QWidget *>{m_cloudCard->refreshButton(), m_cloudCard->picker(), m_cloudCard->openButton(),
                                  m_cloudCard->createButton()});
    // setTabOrder() places its second widget right after its first, so the pairs have to go front
    // to back: A with B, then B with C, gives A, B, C. In reverse order, moving B behind A would
    // leave C where it was.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void Sidebar::refreshRecall()
{
    const bool on = m_model.preferences().recallModeEnabled();
    // Setting the check mark from the preference keeps the switch right when the mode is changed
    // elsewhere, and it doesn't emit `clicked`, so the mode isn't toggled again.
    m_recallSwitch->setChecked(on);
    m_recallSwitch->setToolTip(SidebarText::recallTooltip(on));
    m_recallSwitch->update();
}

void Sidebar::refreshHotKey()
{
    const QString label = SidebarText::hotKeyLabel(m_model.preferences().shortcuts());
    m_hotKeyBadge->setText(label);
    m_hotKeyBadge->setAccessibleName(label);
    // An empty label would still paint a small washed rectangle because of the padding, so the
    // badge is hidden instead.
    m_hotKeyBadge->setVisible(!label.isEmpty());
    m_hotKeyBadge->updateGeometry();
}

void Sidebar::refreshToolTips()
{
    toolButton(QStringLiteral("我的例句"))->setToolTip(SidebarText::sentencesTooltip(m_model.contextSentences().size()));
    // The cast reaches setUnread(), which the common button type in `m_tools` doesn't have.
    auto *mistakes = dynamic_cast<MistakeBookButton *>(toolButton(mistakeBookLabel));
    mistakes->setToolTip(SidebarText::mistakesTooltip(m_model.mistakeItems().size()));
    // setUnread() returns early when the flag is unchanged, so refreshes caused by the other
    // signals don't lay the row out again.
    mistakes->setUnread(m_model.mistakeHasUnread());
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::sidebar());
}
