/*
 * Shows a filterable word list in a fixed-size sheet and swaps in a flash-card page over the words
 * on view. Changes to the order, login or loading state lead to refresh(), which filters the list
 * again and calls rebuildRows() only if the result differs from m_shown. rebuildRows() empties the
 * row layout, and appendRows() fills it in batches, the later ones as the user scrolls.
 * loadMeanings() fetches dictionary texts for the whole list; these and the online meanings
 * gathered by the rows feed back into the filter. startPractice() and endPractice() add and remove
 * the practice page in m_pages, where m_practice tracks one at a time.
 */
#include "study/cards/stubbornview.h"

#include "study/cards/cardfaces.h"
#include "study/cards/stubbornflashcardview.h"
#include "base/preferences.h"
#include "engine/corebridge.h"
#include "model/appmodel.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/wordlistmeaning.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The spelling is the key for m_meanings, m_onlineMeanings and m_revealed, so the lookups only
// work while every reader of a row takes it from here, unchanged.
QString spellingOf(const J &row)
{
    return row["spelling"].text();
}

// The accessible name is fixed at creation. Code that changes the text later has to set the name
// again, as refresh() does for the refresh and direction buttons.
StyledButton *kitButton(const QString &text, bool accent, QWidget *parent)
{
    auto *button = new StyledButton(text, QuivButtonStyle{accent, true}, parent);
    button->setAccessibleName(text);
    return button;
}

// A panel of the list page: fill, radius and a thin outline.
class Panel final : public QWidget
{
public:
    Panel(std::function<QColor()> fill, qreal radius, qreal border, QWidget *parent)
        : QWidget(parent), m_fill(std::move(fill)), m_radius(radius), m_border(border)
    {
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off each side so that the outline, which is centred on the
        // rectangle's edge, stays inside the widget: a panel 100 wide is drawn from 0.5 to 99.5.
        paintRoundedPanel(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_fill(), Palette::border(),
                          m_border);
    }

private:
    // Called on each paint instead of storing a colour, so a repaint picks up the current palette.
    std::function<QColor()> m_fill;
    qreal m_radius;
    qreal m_border;
};

// The meaning of a row: pressed, it uncovers (or hides again) a concealed
// meaning; concealed, it sits on a wash-filled rounded rectangle.
class MeaningCell final : public QAbstractButton
{
public:
    explicit MeaningCell(QWidget *parent) : QAbstractButton(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 7, 8, 7);
        // Tab reaches the cell but a click leaves the focus where it was, for example in the
        // filter field.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Read only when painting. Whoever changes it must call update() and pass the same state to
    // the meaning inside, or the wash and the text disagree.
    bool concealed = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (concealed)
            paintRoundedPanel(painter, rect(), 6, Palette::wash(), Qt::transparent, 0);
        if (showsKeyboardFocus(this))
            paintFocusRing(painter, rect(), 6);
    }
};

// The small turning arc beside the status while the list is fetched.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(14, 14);
        // One turn is 360 / 30 = 12 steps of 50 ms, about 0.6 s.
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the arc is visible, so the setVisible() call in refresh() is all
    // that starts and stops it.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::muted(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start
        // angle therefore turns the arc clockwise, and 270 * 16 leaves a quarter of the circle
        // open.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace

StubbornView::StubbornView(AppModel &model, QSize size, QWidget *parent)
    : QWidget(parent), m_model(model), m_pages(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("顽固单词"));
    setAccessibleName(QStringLiteral("顽固单词"));
    setFixedSize(size);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DialogHeader(QStringLiteral("顽固单词"), [this] { m_model.setSheet(std::nullopt); }, this));
    layout->addWidget(m_pages, 1);
    // Has to come before the connections and the first refresh(), which use the widgets created
    // here without null checks.
    buildList();

    // The braced list compiles only while all the signals have the same member pointer type; a
    // signal with other parameters needs its own connect().
    for (auto signal : {&AppModel::stubbornOrderChanged, &AppModel::stubbornLoadingChanged, &AppModel::stubbornHintChanged,
                        &AppModel::loggedInChanged, &AppModel::stubbornSnapshotChanged, &AppModel::lastStubbornFetchChanged,
                        &AppModel::accountsChanged})
        connect(&model, signal, this, &StubbornView::refresh);
    // A changed word list needs new meanings, while a changed order only needs refresh().
    connect(&model, &AppModel::stubbornWordsChanged, this, &StubbornView::loadMeanings);
    // A running practice holds the words of the account it was started under, so it is closed when
    // the account changes.
    connect(&model, &AppModel::activeAccountIDChanged, this, &StubbornView::endPractice);
    // The rows carry palette colours written into their style sheets, which a repaint alone would
    // not change. Building them again reads the new colours.
    connect(&Palette::instance(), &Palette::appearanceChanged, this, &StubbornView::rebuildRows);

    refresh();
    loadMeanings();
    // Asked for last, so that the signals it may cause find the connections in place.
    m_model.refreshStubborn(false);
}

StubbornView::~StubbornView()
{
    m_meaningsTask.cancel();
}

void StubbornView::buildList()
{
    m_listPage = new QWidget(m_pages);
    m_pages->addWidget(m_listPage);
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(23, 23, 23, 23);
    column->setSpacing(13);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    titles->addWidget(CardFaces::label(QStringLiteral("顽固单词"), 24, QFont::DemiBold, Palette::ink(), m_listPage));
    m_subtitle = CardFaces::label({}, 12, QFont::Normal, Palette::muted(), m_listPage);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_start = kitButton(QStringLiteral("卡片自测"), true, m_listPage);
    m_refresh = kitButton(QStringLiteral("刷新"), false, m_listPage);
    connect(m_start, &QAbstractButton::clicked, this, &StubbornView::startPractice);
    // One button with two roles, chosen at the click: logged in it forces a refresh, logged out it
    // opens the account settings. refresh() switches the label on the same condition. The settings
    // page is chosen before the sheet opens.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_model.loggedIn()) {
            m_model.refreshStubborn(true);
        } else {
            m_model.setSettingsPage(QStringLiteral("墨墨账号"));
            m_model.setSheet(AppSheet(AppSheet::settings));
        }
    });
    header->addWidget(m_start);
    header->addSpacing(8);
    header->addWidget(m_refresh);
    column->addLayout(header);

    auto *controls = new Panel([] { return Palette::canvas(); }, 11, 0.8, m_listPage);
    auto *controlRows = new QVBoxLayout(controls);
    controlRows->setContentsMargins(12, 12, 12, 12);
    controlRows->setSpacing(10);
    m_filter = new QLineEdit(controls);
    m_filter->setPlaceholderText(QStringLiteral("筛选单词或释义"));
    m_filter->setAccessibleName(QStringLiteral("筛选单词或释义"));
    inputFrame(m_filter, 34);
    connect(m_filter, &QLineEdit::textChanged, this, [this] { refresh(); });
    controlRows->addWidget(m_filter);
    auto *sortRow = new QHBoxLayout;
    sortRow->setSpacing(10);
    sortRow->addWidget(CardFaces::label(QStringLiteral("排序"), 13, QFont::Normal, Palette::muted(), controls));
    Preferences &preferences = m_model.preferences();
    m_sort = new QuivPicker(QStringLiteral("排序"),
                            {{QStringLiteral("review"), QStringLiteral("复习时间")},
                             {QStringLiteral("alphabetical"), QStringLiteral("字母顺序")},
                             {QStringLiteral("random"), QStringLiteral("随机轮换")}},
                            preferences.stubbornSort(), std::nullopt, 34, controls);
    m_sort->setFixedWidth(136);
    m_sort->setAccessibleName(QStringLiteral("排序"));
    connect(m_sort, &QuivPicker::selectionChanged, this, [this](const QVariant &value) {
        // refresh() also sets the picker from the stored preference. Comparing first keeps such a
        // selection from reordering the list again, which matters most for the random order.
        if (value.toString() == m_model.preferences().stubbornSort())
            return;
        m_model.preferences().setStubbornSort(value.toString());
        m_model.reorderStubborn(QString());
    });
    sortRow->addWidget(m_sort);
    m_direction = kitButton(QStringLiteral("A–Z"), false, controls);
    // Only the preference is flipped here; the label follows in refresh(), so the button cannot
    // show a direction other than the stored one.
    connect(m_direction, &QAbstractButton::clicked, this, [this] {
        Preferences &prefs = m_model.preferences();
        prefs.setAlphabetDescending(!prefs.alphabetDescending());
        m_model.reorderStubborn(QString());
    });
    sortRow->addWidget(m_direction);
    sortRow->addStretch();
    m_conceal = new QCheckBox(QStringLiteral("遮住释义"), controls);
    m_conceal->setAccessibleName(QStringLiteral("遮住释义"));
    // Set before toggled is connected. Otherwise a stored "on" would save the preferences and call
    // rebuildRows() while m_rowLayout is still null.
    m_conceal->setChecked(preferences.concealMeanings());
    connect(m_conceal, &QCheckBox::toggled, this, [this](bool on) {
        m_model.preferences().setConcealMeanings(on);
        // Forgets the meanings uncovered one by one, so switching the box off and on again
        // conceals every row.
        m_revealed.clear();
        m_model.preferences().save();
        rebuildRows();
    });
    sortRow->addWidget(m_conceal);
    controlRows->addLayout(sortRow);
    column->addWidget(controls);

    auto *list = new Panel([] { return Palette::paper(); }, 10, 0.85, m_listPage);
    auto *listColumn = new QVBoxLayout(list);
    // Keeps the children one pixel inside the panel, so that they do not cover its outline. The
    // column header's corner radius of 9 is the panel's 10 less this pixel.
    listColumn->setContentsMargins(1, 1, 1, 1);
    listColumn->setSpacing(0);
    auto *columnHeader = new QWidget(list);
    columnHeader->setFixedHeight(32);
    columnHeader->setAttribute(Qt::WA_StyledBackground);
    columnHeader->setStyleSheet(QStringLiteral("background:%1;border-top-left-radius:9px;border-top-right-radius:9px;")
                                    .arg(Palette::wash().name()));
    auto *headerRow = new QHBoxLayout(columnHeader);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(0);
    QLabel *wordHeading = CardFaces::label(QStringLiteral("单词"), 11, QFont::DemiBold, Palette::muted(), columnHeader);
    wordHeading->setFixedWidth(180);
    headerRow->addWidget(wordHeading);
    QLabel *meaningHeading = CardFaces::label(QStringLiteral("释义"), 11, QFont::DemiBold, Palette::muted(), columnHeader);
    meaningHeading->setContentsMargins(8, 0, 0, 0);
    headerRow->addWidget(meaningHeading, 1);
    listColumn->addWidget(columnHeader);
    auto *divider = new QWidget(list);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(Palette::border().name()));
    listColumn->addWidget(divider);
    m_rows = new QWidget;
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 2, 0, 2);
    m_rowLayout->setSpacing(2);
    // This stretch stays the last item: it holds a short list at the top, rebuildRows() leaves it
    // in place, and appendRows() inserts in front of it.
    m_rowLayout->addStretch();
    m_scroller = verticalScroller(list, m_rows);
    m_scroller->setAccessibleName(QStringLiteral("顽固单词列表"));
    connect(m_scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Adds the next batch shortly before the end is reached: with a maximum of 1000, from
        // value 800 on. Once all rows are built, appendRows() does nothing.
        if (value >= m_scroller->verticalScrollBar()->maximum() - 200)
            appendRows();
    });
    listColumn->addWidget(m_scroller, 1);
    column->addWidget(list, 1);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_spinner = new Spinner(m_listPage);
    statusRow->addWidget(m_spinner);
    m_status = CardFaces::label({}, 12, QFont::Normal, Palette::muted(), m_listPage);
    statusRow->addWidget(m_status, 1);
    column->addLayout(statusRow);
}

// Keeps the model's order. A row passes if its spelling, its dictionary meaning or its online
// meaning contains the filter, ignoring case. Trimming only decides whether the filter counts as
// blank; otherwise the text is matched as typed, inner and outer spaces included.
QStringList StubbornView::visibleSpellings() const
{
    const QString filter = m_filter->text();
    const bool all = filter.trimmed().isEmpty();
    QStringList shown;
    for (const J &row : m_model.stubbornOrder()) {
        const QString spelling = spellingOf(row);
        if (all || spelling.contains(filter, Qt::CaseInsensitive)
            || m_meanings.value(spelling).contains(filter, Qt::CaseInsensitive)
            || m_onlineMeanings.value(spelling).contains(filter, Qt::CaseInsensitive))
            shown.append(spelling);
    }
    return shown;
}

// The order of the tests matters: logged out without a snapshot, logged out with one, logged in
// without a hint, and last the model's own hint. The hint is thus shown only when logged in.
QString StubbornView::statusText() const
{
    const bool cached = m_model.stubbornSnapshot().has_value();
    if (!m_model.loggedIn() && !cached)
        return QStringLiteral("登录墨墨账号后可查看顽固单词。");
    if (!m_model.loggedIn())
        return QStringLiteral("可点击缓存中的单词查词。登录墨墨账号后可刷新列表。");
    if (m_model.stubbornHint().isEmpty())
        return QStringLiteral("点击单词查词。手机端同步学习数据后可刷新。");
    return m_model.stubbornHint();
}

QString StubbornView::subtitleText() const
{
    QString text = m_model.titleAccount() + QStringLiteral(" · ") + QString::number(visibleSpellings().size())
                   + QStringLiteral(" 个单词");
    // The list counts as cached when a snapshot exists and either nobody is logged in or no fetch
    // is recorded. Logged in with a snapshot and a recorded fetch, the suffix is left out.
    if (m_model.stubbornSnapshot() && (!m_model.loggedIn() || !m_model.lastStubbornFetch()))
        text += QStringLiteral(" · 本地缓存");
    return text;
}

// Brings every control in line with the model and preferences. It may run often, as each keystroke
// in the filter calls it.
void StubbornView::refresh()
{
    const QStringList shown = visibleSpellings();
    m_subtitle->setText(subtitleText());
    m_start->setEnabled(!shown.isEmpty());
    const bool loading = m_model.stubbornLoading();
    m_refresh->setText(loading ? QStringLiteral("刷新中…")
                               : (m_model.loggedIn() ? QStringLiteral("刷新") : QStringLiteral("账号设置")));
    m_refresh->setAccessibleName(m_refresh->text());
    m_refresh->setEnabled(!loading);
    const Preferences &preferences = m_model.preferences();
    if (m_sort->selection().toString() != preferences.stubbornSort())
        m_sort->setSelection(preferences.stubbornSort());
    m_direction->setVisible(preferences.stubbornSort() == QLatin1String("alphabetical"));
    m_direction->setText(preferences.alphabetDescending() ? QStringLiteral("Z–A") : QStringLiteral("A–Z"));
    m_direction->setAccessibleName(m_direction->text());
    m_spinner->setVisible(loading);
    m_status->setText(statusMessage(statusText()));
    // Rows are costly to build and rebuilding drops the batches already scrolled in, so an
    // unchanged list keeps its rows.
    if (shown != m_shown)
        rebuildRows();
}

// Also called directly when the spellings are the same but the look or the meanings changed, which
// refresh() would not notice.
void StubbornView::rebuildRows()
{
    m_shown = visibleSpellings();
    // Stops at one item, the trailing stretch. takeAt() only hands over the layout item, so both
    // the row widget and the item are deleted here.
    while (m_rowLayout->count() > 1) {
        QLayoutItem *item = m_rowLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Must be reset before appendRows(), which continues from this index into m_shown.
    m_built = 0;
    appendRows();
}

// Builds up to rowBatch rows from m_built on. With 95 words, successive calls end at 40, 80 and
// 95, and a further call leaves the loop at once.
void StubbornView::appendRows()
{
    const bool concealing = m_model.preferences().concealMeanings();
    const int end = std::min<int>(m_shown.size(), m_built + rowBatch);
    for (; m_built < end; ++m_built) {
        const QString spelling = m_shown[m_built];
        auto *row = new QWidget(m_rows);
        row->setMinimumHeight(36);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 12, 0);
        line->setSpacing(10);
        auto *word = new QPushButton(spelling, row);
        word->setFlat(true);
        word->setCursor(Qt::PointingHandCursor);
        word->setAccessibleName(spelling);
        word->setFixedWidth(180);
        QFont font = word->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        word->setFont(font);
        word->setStyleSheet(QStringLiteral("QPushButton{color:%1;text-align:left;border:none;background:transparent;padding:0;}")
                                .arg(Palette::deep().name()));
        connect(word, &QPushButton::clicked, this, [this, spelling] {
            m_model.setSheet(std::nullopt);
            m_model.lookup(spelling, true, false, false, false);
        });
        line->addWidget(word, 0, Qt::AlignVCenter);

        auto *cell = new MeaningCell(row);
        const bool concealed = concealing && !m_revealed.contains(spelling);
        cell->concealed = concealed;
        cell->setAccessibleName(QStringLiteral("释义：") + spelling);
        auto *meaning = new WordListMeaning(m_model.core(), cell);
        WordListMeaning::Fields fields;
        fields.word = spelling;
        // Set only when the batch reply contained the word, so a word without an answer stays
        // distinct from one whose meaning is empty.
        if (m_meanings.contains(spelling))
            fields.local = m_meanings.value(spelling);
        fields.concealed = concealed;
        fields.lineByLine = true;
        meaning->setFields(fields);
        // Only stored, without a refresh: the text takes part in the filter from the next time
        // visibleSpellings() runs.
        meaning->onResolved = [this, spelling](const QString &text) { m_onlineMeanings.insert(spelling, text); };
        cell->layout()->addWidget(meaning);
        // Changes this row in place. Calling rebuildRows() from here would delete the cell while
        // its own click is being handled.
        connect(cell, &QAbstractButton::clicked, this, [this, spelling, cell, meaning] {
            if (!m_model.preferences().concealMeanings())
                return;
            if (m_revealed.contains(spelling))
                m_revealed.remove(spelling);
            else
                m_revealed.insert(spelling);
            cell->concealed = !m_revealed.contains(spelling);
            meaning->setConcealed(cell->concealed);
            cell->update();
        });
        line->addWidget(cell, 1);
        m_rowLayout->insertWidget(m_rowLayout->count() - 1, row);
    }
}

// Requests the meanings of the whole list, not just the rows shown, because the filter searches
// them too.
void StubbornView::loadMeanings()
{
    QStringList spellings;
    for (const J &row : m_model.stubbornWords())
        spellings.append(spellingOf(row));
    const QString content = spellings.join(QLatin1Char('\n'));
    // The joined spellings identify the request, so the same words in the same order are not asked
    // for twice, even while a reply is pending. A different order counts as a new list.
    if (content == m_meaningsKey)
        return;
    m_meaningsKey = content;
    m_meaningsTask.cancel();
    m_meaningsTask = CancelToken::create();
    // The callback keeps its own copy of this token. Checking m_meaningsTask instead would test
    // the newest request, and a late reply for an older list could overwrite the newer meanings.
    const CancelToken task = m_meaningsTask;
    QPointer<StubbornView> self(this);
    m_model.core().request(QStringLiteral("dictionary.batch"), J::Object{{"content", content}}, 240,
                           [self, task](const J &reply, const std::optional<CoreFailure> &failure) {
                               if (!self || task.isCancelled() || failure)
                                   return;
                               QHash<QString, QString> meanings;
                               for (const J &row : reply.arrayValue()) {
                                   // If the reply lists a word more than once, the first meaning
                                   // wins.
                                   if (!meanings.contains(row["word"].text()))
                                       meanings.insert(row["word"].text(), row["meaning"].text());
                               }
                               self->m_meanings = meanings;
                               // Explicit, because new meanings can leave the visible spellings
                               // unchanged. It also updates m_shown, so the refresh() that follows
                               // corrects the count and buttons without building the rows a second
                               // time.
                               self->rebuildRows();
                               self->refresh();
                           },
                           task);
}

// The words are taken once, at the start; later changes to the filter or order do not reach a
// running practice.
void StubbornView::startPractice()
{
    const QStringList words = visibleSpellings();
    if (words.isEmpty())
        return;
    endPractice();
    StubbornFlashcardView::Options options;
    options.title = QStringLiteral("顽固单词 · 卡片自测");
    // A filtered run covers only part of the list, so it neither loads nor keeps progress that
    // belongs to the whole list.
    options.persistsProgress = m_filter->text().trimmed().isEmpty();
    if (options.persistsProgress)
        options.savedProgress = m_model.loadFlashcardProgress(std::nullopt);
    StubbornFlashcardView::bindToModel(options, m_model);
    // The callbacks are handed to the practice view and hold guarded pointers, so a call after the
    // model is gone does nothing, and saving then reports false.
    QPointer<AppModel> model(&m_model);
    options.onSaveProgress = [model](const FlashcardProgressSnapshot &snapshot) {
        return model && model->saveFlashcardProgress(snapshot, std::nullopt);
    };
    options.onClearProgress = [model] {
        if (model)
            model->clearFlashcardProgress(std::nullopt);
    };
    options.trackMistakes = true;
    QPointer<StubbornView> self(this);
    options.close = [self] {
        if (self)
            self->endPractice();
    };
    auto *page = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(23, 23, 23, 23);
    m_practice = new StubbornFlashcardView(m_model.core(), m_model.scheduler(), words, std::move(options), page);
    layout->addWidget(m_practice);
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    m_practice->setFocus(Qt::OtherFocusReason);
}

// Reached from the close callback, an account change and startPractice(), so it has to accept
// being called with no practice open.
void StubbornView::endPractice()
{
    if (!m_practice)
        return;
    QWidget *page = m_practice->parentWidget();
    m_pages->setCurrentWidget(m_listPage);
    m_pages->removeWidget(page);
    // Deferred because the close callback can arrive from inside the practice view, a child of
    // this page; deleting at once would destroy an object whose code is still running.
    page->deleteLater();
    // The QPointer would clear itself only when the view is really destroyed, which is later.
    // Clearing it now makes a second call harmless and practice() return null straight away.
    m_practice = nullptr;
}
