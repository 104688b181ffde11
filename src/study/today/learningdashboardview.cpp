/*
 * Shows the learning dashboard: key figures, a seven-day chart, the words looked up most often and
 * an exam countdown. The constructor builds the fixed widgets once and connects the model's and
 * preferences' signals to rebuild. That method reads the model afresh, works the figures out
 * through DashboardFigures and passes them to the cards, chart and banner, which store them and
 * paint from what they stored. The word buttons, by contrast, are removed and created again on
 * each rebuild.
 */
#include "study/today/learningdashboardview.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "study/today/dashboardfigures.h"
#include "study/today/roundedpanel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One key figure: its title, the value in its tint and a hint.
class KpiCard final : public QWidget
{
public:
    KpiCard(QString title, QColor tint, QWidget *parent) : QWidget(parent), m_title(std::move(title)), m_tint(tint)
    {
        // A plain QWidget has no size hint of its own, so with the fixed vertical policy this
        // minimum is what gives the card its height.
        setMinimumHeight(92);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    // The card paints its text itself and has no child labels, so the accessible name is put
    // together here. A value of 12 might read "近 7 天查词：12，查过的词".
    void set(const QString &value, const QString &hint)
    {
        m_value = value;
        m_hint = hint;
        setAccessibleName(m_title + QStringLiteral("：") + value + QStringLiteral("，") + hint);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedPanel(painter, QRectF(rect()), 11, faded(Palette::wash(), 0.65), Palette::border(), 0.8);
        const QRectF content = QRectF(rect()).adjusted(12, 12, -12, -12);
        const QFont titleFont = pixelFont(font(), 11, QFont::DemiBold);
        const QFont valueFont = pixelFont(font(), 22, QFont::Bold);
        const QFont hintFont = pixelFont(font(), 10.5);
        qreal y = content.top();
        // Draws one line at y, then moves y down by the line's height plus 4, so the calls below
        // must run from top to bottom. Text wider than the card less 12 on each side ends in an
        // ellipsis.
        const auto line = [&](const QFont &lineFont, const QColor &colour, const QString &content) {
            painter.setFont(lineFont);
            painter.setPen(colour);
            const QFontMetricsF metrics(lineFont);
            painter.drawText(QRectF(QRectF(rect()).left() + 12, y, QRectF(rect()).width() - 24, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             metrics.elidedText(content, Qt::ElideRight, QRectF(rect()).width() - 24));
            y += metrics.height() + 4;
        };
        line(titleFont, Palette::muted(), m_title);
        line(valueFont, m_tint, m_value);
        line(hintFont, Palette::muted(), m_hint);
    }

private:
    QString m_title;
    QColor m_tint;
    QString m_value;
    QString m_hint;
};

// The seven-day chart: per day its count, its bar and its label.
class BarChart final : public QWidget
{
public:
    explicit BarChart(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(112);
        setAccessibleName(QStringLiteral("近 7 天查词趋势图"));
        Palette::watch(this);
    }

    // Days and counts are paired by index, and a day without a count reads as 0. The members are
    // assigned before the loop because label reads m_days.
    void set(QList<QDate> days, QList<qint64> counts)
    {
        m_days = std::move(days);
        m_counts = std::move(counts);
        QStringList parts;
        for (int i = 0; i < m_days.size(); ++i)
            parts.append(QStringLiteral("%1 %2 个词").arg(label(i)).arg(m_counts.value(i)));
        setAccessibleDescription(parts.join(QStringLiteral("，")));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int columns = int(m_days.size());
        if (columns == 0)
            return;
        const qint64 largest = *std::max_element(m_counts.cbegin(), m_counts.cend());
        const qreal gap = 10;
        // The gaps lie between columns, one fewer than the columns: at a width of 570, seven
        // columns share 510 and get about 72.9 each.
        const qreal width = (qreal(this->width()) - gap * (columns - 1)) / columns;
        const QFont countFont = pixelFont(font(), 10.5, QFont::DemiBold);
        const qreal labelHeight = QFontMetricsF(pixelFont(font(), 10.5)).height();
        const qreal labelTop = height() - labelHeight;
        // Positions are worked out upwards from the label. The tallest bar (74), the gap over it
        // (5) and the count (14) need 93 above this point, which leaves 14 of the fixed height of
        // 112 for the label. Taller bars in barHeight would need a taller chart.
        const qreal barBottom = labelTop - 5;
        for (int i = 0; i < columns; ++i) {
            const qint64 count = m_counts.value(i);
            const qreal left = i * (width + gap);
            const qreal bar = DashboardFigures::barHeight(count, largest);
            const QRectF shape(left + (width - 26) / 2, barBottom - bar, 26, bar);
            QPainterPath path;
            path.addRoundedRect(shape, 5, 5);
            // A day without lookups still gets the 4-high stub from barHeight, in the border
            // colour and without a number, so its column does not look missing.
            if (count == 0) {
                painter.fillPath(path, Palette::border());
            } else {
                // The gradient spans this bar's own height, so a short bar shows the full range of
                // colour too.
                QLinearGradient gradient(shape.topLeft(), shape.bottomLeft());
                gradient.setColorAt(0, Palette::accent());
                gradient.setColorAt(1, Palette::deep());
                painter.fillPath(path, gradient);
            }
            painter.setFont(countFont);
            painter.setPen(Palette::deep());
            painter.drawText(QRectF(left, shape.top() - 5 - 14, width, 14), Qt::AlignCenter,
                             count == 0 ? QString() : QString::number(count));
            const bool last = i == columns - 1;
            painter.setFont(pixelFont(font(), 10.5, last ? QFont::DemiBold : QFont::Normal));
            painter.setPen(last ? Palette::ink() : Palette::muted());
            painter.drawText(QRectF(left, labelTop, width, labelHeight), Qt::AlignCenter, label(i));
        }
    }

private:
    QString label(int index) const
    {
        // Relies on the list ending with today, as DashboardFigures::days returns it.
        return DashboardFigures::dayLabel(m_days.value(index), index == m_days.size() - 1);
    }

    QList<QDate> m_days;
    QList<qint64> m_counts;
};

// The exam countdown: the exam's name, and the days left on the right.
class CountdownBanner final : public QWidget
{
public:
    explicit CountdownBanner(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(40);
        Palette::watch(this);
    }

    void set(const QString &name, qint64 days)
    {
        m_name = QStringLiteral("目标考试：") + name;
        m_days = QStringLiteral("还剩 %1 天").arg(days);
        setAccessibleName(m_name + QStringLiteral("，") + m_days);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor amber = QColor::fromRgbF(0.96f, 0.62f, 0.04f);
        paintRoundedPanel(painter, QRectF(rect()), 10, faded(amber, 0.14), faded(amber, 0.35), 0.8);
        // Darker amber on the light background, lighter on the dark one.
        const QColor ink = Palette::appearance() == Appearance::Dark ? QColor::fromRgbF(0.98f, 0.75f, 0.35f)
                                                                     : QColor::fromRgbF(0.65f, 0.34f, 0.03f);
        painter.setPen(ink);
        const QRectF content = QRectF(rect()).adjusted(14, 10, -14, -10);
        painter.setFont(pixelFont(font(), 12.5, QFont::DemiBold));
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, m_name);
        painter.setFont(pixelFont(font(), 13, QFont::Bold));
        painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, m_days);
    }

private:
    QString m_name;
    QString m_days;
};

// Creates a framed panel and hands its layout back through inner, which must not be null. The
// caller fills that layout; the panel owns it.
QWidget *block(QWidget *parent, QVBoxLayout **inner, int spacing)
{
    auto *panel = new RoundedPanel(12, &Palette::canvas, &Palette::border, 0.8, parent);
    *inner = new QVBoxLayout(panel);
    (*inner)->setContentsMargins(16, 16, 16, 16);
    (*inner)->setSpacing(spacing);
    return panel;
}

} // namespace

// These pointers own nothing: the widgets belong to the view through Qt's parent chain, and are
// kept here so that rebuild can update them.
struct LearningDashboardView::Private
{
    KpiCard *recent = nullptr;
    KpiCard *total = nullptr;
    KpiCard *repeated = nullptr;
    KpiCard *mastered = nullptr;
    BarChart *chart = nullptr;
    QWidget *words = nullptr;
    MorphemeFlowLayout *flow = nullptr;
    QLabel *noWords = nullptr;
    CountdownBanner *banner = nullptr;
    // Limits the refresh of context sentences to the first time the view is shown.
    bool refreshed = false;
};

LearningDashboardView::LearningDashboardView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("学习统计看板"));
    setAccessibleName(QStringLiteral("学习统计看板"));
    setFixedSize(650, 500);
    Palette::watch(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The callback clears the model's sheet instead of closing this widget itself.
    layout->addWidget(new DialogHeader(QStringLiteral("学习统计看板"), [this] { m_model.setSheet(std::nullopt); }, this));
    auto *content = new QWidget;
    QScrollArea *scroller = verticalScroller(this, content);
    layout->addWidget(scroller, 1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(15);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(tintedLabel(QStringLiteral("学习统计看板"), 22, QFont::Bold, &Palette::ink, content));
    titles->addWidget(tintedLabel(QStringLiteral("统计本机查词与自测记录，点击单词可直接复习。"), 12, QFont::Normal, &Palette::muted, content));
    column->addLayout(titles);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(10);
    d->recent = new KpiCard(QStringLiteral("近 7 天查词"), QColor::fromRgbF(0.05f, 0.65f, 0.91f), content);
    d->total = new KpiCard(QStringLiteral("累计查词"), QColor::fromRgbF(0.08f, 0.72f, 0.65f), content);
    d->repeated = new KpiCard(QStringLiteral("反复查词"), QColor::fromRgbF(0.85f, 0.47f, 0.02f), content);
    d->mastered = new KpiCard(QStringLiteral("卡片已掌握"), QColor::fromRgbF(0.06f, 0.72f, 0.50f), content);
    // Equal stretch factors share the row's width evenly among the cards.
    for (KpiCard *card : {d->recent, d->total, d->repeated, d->mastered})
        cards->addWidget(card, 1);
    column->addLayout(cards);

    QVBoxLayout *trend = nullptr;
    column->addWidget(block(content, &trend, 10));
    trend->addWidget(tintedLabel(QStringLiteral("近 7 天查词趋势"), 13.5, QFont::DemiBold, &Palette::ink, content));
    d->chart = new BarChart(content);
    trend->addWidget(d->chart);

    QVBoxLayout *top = nullptr;
    column->addWidget(block(content, &top, 10));
    top->addWidget(tintedLabel(QStringLiteral("最常复查的词"), 13.5, QFont::DemiBold, &Palette::ink, content));
    d->noWords = tintedLabel(QStringLiteral("暂无重复查询 2 次以上的单词，继续查词积累吧！"), 12, QFont::Normal, &Palette::muted, content);
    top->addWidget(d->noWords);
    d->words = new QWidget(content);
    d->flow = new MorphemeFlowLayout({8, 7, false, 185}, d->words);
    d->flow->setContentsMargins(0, 0, 0, 0);
    top->addWidget(d->words);

    d->banner = new CountdownBanner(content);
    column->addWidget(d->banner);
    // Takes up spare height, so the sections stay together at the top when the banner is hidden or
    // there are few words.
    column->addStretch(1);

    Preferences &preferences = model.preferences();
    // The loop compiles only while these signals have the same signature; one with other
    // parameters needs a connect of its own.
    for (auto signal : {&AppModel::historyChanged, &AppModel::stubbornTotalChanged, &AppModel::activeAccountIDChanged})
        connect(&model, signal, this, &LearningDashboardView::rebuild);
    connect(&preferences, &Preferences::showCountdownChanged, this, &LearningDashboardView::rebuild);
    connect(&preferences, &Preferences::examNameChanged, this, &LearningDashboardView::rebuild);
    connect(&preferences, &Preferences::examDateChanged, this, &LearningDashboardView::rebuild);
    // Must come last, because rebuild uses the widgets in d without checking for null.
    rebuild();
}

LearningDashboardView::~LearningDashboardView() = default;

// Rebuilds on each show because the figures depend on today's date, and none of the connected
// signals announces a new day.
void LearningDashboardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    rebuild();
    if (!d->refreshed) {
        // Set before the call, so a show event arriving during the refresh cannot start a second
        // one.
        d->refreshed = true;
        m_model.refreshContextSentences();
    }
}

void LearningDashboardView::rebuild()
{
    using namespace DashboardFigures;
    const QList<SearchRecord> history = m_model.history();
    // The date is read once, so the counts, the chart's days and the countdown agree even if
    // midnight passes during the rebuild.
    const QDate now = today();
    const QList<qint64> daily = dailyCounts(history, now);
    // Adds up records, not lookups: a word looked up five times, most recently today, adds 1 here
    // but 5 to the total card.
    qint64 recent = 0;
    for (qint64 count : daily)
        recent += count;
    d->recent->set(QString::number(recent), QStringLiteral("查过的词"));
    d->total->set(QString::number(totalLookups(history)), QStringLiteral("共 %1 个不同词").arg(history.size()));
    d->repeated->set(QString::number(repeatedCount(history)), QStringLiteral("查询 ≥ 3 次"));
    // Without saved progress the mastered card shows 0.
    const std::optional<FlashcardProgressSnapshot> progress = m_model.loadFlashcardProgress(std::nullopt);
    const qint64 stubborn = m_model.stubbornTotal();
    d->mastered->set(QString::number(progress ? progress->finishedCount() : 0),
                     stubborn < 1 ? QStringLiteral("来自卡片自测") : QStringLiteral("顽固词共 %1").arg(stubborn));
    d->chart->set(days(now), daily);

    // Later: a word's own button may be the one being clicked.
    while (QLayoutItem *item = d->flow->takeAt(0)) {
        // Hiding takes the old button off the screen at once, since deleteLater waits for the
        // event loop. The layout item is separate from its widget; takeAt gives it up, so it is
        // deleted here.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    // The threshold here is two lookups, while the repeated card counts from three, so a word
    // looked up twice can have a button although that card shows 0.
    const QList<SearchRecord> top = topRepeated(history);
    for (const SearchRecord &record : top) {
        const QString label = record.word + QStringLiteral(" · %1 次").arg(record.count);
        auto *word = new StyledButton(label, PillButtonStyle{false}, d->words);
        word->setAccessibleName(label);
        // The word is copied into the lambda because record ends with this rebuild, while the
        // button can be clicked long after. The click clears the sheet before it starts the
        // lookup.
        connect(word, &QAbstractButton::clicked, this, [this, found = record.word] {
            m_model.setSheet(std::nullopt);
            m_model.lookup(found, true, false, false, false);
        });
        d->flow->addWidget(word);
        // Qt does not show a child by itself when it is added to a parent already on screen, as
        // happens when a signal triggers the rebuild while the dashboard is open.
        word->show();
    }
    // Exactly one of the two is visible: the hint without repeated words, otherwise the buttons.
    d->noWords->setVisible(top.isEmpty());
    d->words->setVisible(!top.isEmpty());

    const Preferences &preferences = m_model.preferences();
    d->banner->setVisible(preferences.showCountdown());
    // A past or invalid exam date comes through daysLeft as 0, so the banner then reads "还剩 0 天",
    // and a blank name appears as "考试".
    d->banner->set(examName(preferences.examName()), daysLeft(now, preferences.examDate()));
}
