/*
 * Shows what each cache category holds and runs the clearings through the model. The model answers
 * through callbacks: setItems() stores the figures and rebuildRows() makes the rows anew from
 * them. A clearing goes from the question through setBusy(true) to the model and then to
 * cleared(), which reports, measures again and only then unlocks the buttons. The callbacks hold
 * the page by QPointer, since it may be gone when the answer arrives.
 */
#include "settings/cachesettings.h"

#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/confirm.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A rounded panel in palette colours.
class Panel final : public QWidget
{
public:
    Panel(qreal radius, std::function<QColor()> fill, qreal borderWidth, QWidget *parent)
        : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_borderWidth(borderWidth)
    {
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedPanel(painter, QRectF(rect()), m_radius, m_fill(), Palette::border(), m_borderWidth);
    }

private:
    qreal m_radius;
    // Called at each paint instead of being kept as a colour, so a repaint picks up the palette of
    // that moment. It must hold a callable; an empty one throws.
    std::function<QColor()> m_fill;
    qreal m_borderWidth;
};

// The amount beside a category's title, in a capsule: accented while the
// category holds data, grey otherwise.
class SummaryBadge final : public QWidget
{
public:
    SummaryBadge(QString text, bool hasData, QWidget *parent) : QWidget(parent), m_text(std::move(text)), m_hasData(hasData)
    {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    // Shared by sizeHint() and paintEvent(): the capsule is measured with the very font it is
    // drawn in, or the bolder text of a category with data could be cut off.
    QFont textFont() const { return pixelFont(font(), 10.5, m_hasData ? QFont::DemiBold : QFont::Normal); }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(textFont());
        // Leaves 7 pixels at each side of the text and 2 above and below: text 40 wide and 14 high
        // gives 54 × 18, which paintEvent() rounds with radius 9 to a capsule.
        return {metrics.horizontalAdvance(m_text) + 14, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(rect());
        paintRoundedPanel(painter, shape, shape.height() / 2, m_hasData ? Palette::wash() : Palette::canvas(),
                          m_hasData ? faded(Palette::accent(), 0.32) : Palette::border(), 0.75);
        painter.setFont(textFont());
        painter.setPen(m_hasData ? Palette::deep() : Palette::muted());
        painter.drawText(shape, Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
    bool m_hasData;
};

StyledButton *themed(const QString &text, QWidget *parent)
{
    auto *button = new StyledButton(text, QuivButtonStyle{false, true}, parent);
    button->setAccessibleName(text);
    return button;
}

} // namespace

CacheSettings::CacheSettings(AppModel &model, std::function<void(const QString &)> report, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_report(std::move(report))
{
    // Replaceable from outside; the clearing methods treat an empty function as a refusal.
    ask = [this](const QString &title, const QString &message, const QString &action) {
        return confirm(title, message, action, this);
    };
    setAccessibleName(QStringLiteral("数据与缓存"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_header = tintedLabel(QString(), 12.5, QFont::Normal, &Palette::muted, this);
    header->addWidget(m_header);
    header->addStretch(1);
    m_refresh = new StyledButton(QStringLiteral("刷新统计"), PillButtonStyle{true}, this);
    m_refresh->setAccessibleName(QStringLiteral("刷新统计"));
    header->addWidget(m_refresh);
    m_clearAll = themed(QStringLiteral("一键清除全部"), this);
    header->addWidget(m_clearAll);
    column->addLayout(header);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(12);
    column->addLayout(m_rows);

    auto *note = new Panel(9, [] { return faded(Palette::paper(), 0.75); }, 0.65, this);
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(12, 12, 12, 12);
    QLabel *noteText = tintedLabel(QStringLiteral("安全说明：以上清理仅影响本机缓存与记录，不会退出墨墨账号，也不会删除本地助记和云词本。"),
                             11.5, QFont::Normal, &Palette::muted, note);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText);
    column->addWidget(note);

    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        m_model.loadCacheCategories([self = QPointer<CacheSettings>(this)](const QList<CacheCategoryInfo> &items) {
            if (!self)
                return;
            self->setItems(items);
            self->m_report(QStringLiteral("已刷新缓存统计。"));
        });
    });
    connect(m_clearAll, &QAbstractButton::clicked, this, &CacheSettings::clearAll);
    // No figures are known yet, so this only sets the header's text and disables the button for
    // all; the rows come with the first load, which showEvent() starts.
    rebuildRows();
}

void CacheSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag is set before the request, so being shown again while the answer is pending doesn't
    // ask twice. Later shows keep the figures there are.
    if (!m_loaded) {
        m_loaded = true;
        refreshStats();
    }
}

void CacheSettings::refreshStats()
{
    m_model.loadCacheCategories([self = QPointer<CacheSettings>(this)](const QList<CacheCategoryInfo> &items) {
        if (self)
            self->setItems(items);
    });
}

QList<CacheCategoryInfo> CacheSettings::withData() const
{
    QList<CacheCategoryInfo> list;
    for (const CacheCategoryInfo &item : m_items) {
        if (item.hasData)
            list.append(item);
    }
    return list;
}

QString CacheSettings::clearAllMessage(const QList<CacheCategoryInfo> &withData)
{
    QStringList titles;
    for (const CacheCategoryInfo &item : withData)
        titles.append(item.title);
    // arg() works on the first literal alone, before the titles are joined on, so a percent sign
    // in a title is left as it is. Two categories A and B give the count 2 and the line A、B.
    return QStringLiteral("将一并清除以下 %1 类本机缓存与记录：\n").arg(withData.size()) + titles.join(QStringLiteral("、"))
           + QStringLiteral("\n\n不会退出墨墨账号，也不会删除本地助记或云端词本。");
}

void CacheSettings::clearCategory(const CacheCategoryInfo &category)
{
    // The busy check comes before the question, so nobody is asked about a clearing that could not
    // start.
    if (m_busy || !ask || !ask(QStringLiteral("清除") + category.title, category.confirmMessage, QStringLiteral("清除")))
        return;
    setBusy(true);
    m_model.clearCacheCategory(category.id, [self = QPointer<CacheSettings>(this)](const QString &message) {
        if (self)
            self->cleared(message);
    });
}

void CacheSettings::clearAll()
{
    const QList<CacheCategoryInfo> chosen = withData();
    if (m_busy || chosen.isEmpty() || !ask || !ask(QStringLiteral("清除全部缓存"), clearAllMessage(chosen), QStringLiteral("全部清除")))
        return;
    setBusy(true);
    m_model.clearAllCaches([self = QPointer<CacheSettings>(this)](const QString &message) {
        if (self)
            self->cleared(message);
    });
}

void CacheSettings::cleared(const QString &message)
{
    m_report(message);
    m_model.loadCacheCategories([self = QPointer<CacheSettings>(this)](const QList<CacheCategoryInfo> &items) {
        if (!self)
            return;
        // Still busy here, so these rows come up disabled; setBusy(false) then builds them again
        // with usable buttons. Unlocking first would offer a clearing on the old figures.
        self->setItems(items);
        self->setBusy(false);
    });
}

void CacheSettings::setItems(const QList<CacheCategoryInfo> &items)
{
    m_items = items;
    rebuildRows();
    emit itemsChanged();
}

void CacheSettings::setBusy(bool busy)
{
    m_busy = busy;
    rebuildRows();
}

void CacheSettings::rebuildRows()
{
    const qsizetype count = withData().size();
    m_header->setText(count > 0 ? QStringLiteral("当前有 %1 类数据可清理").arg(count) : QStringLiteral("当前没有可清理的缓存。"));
    m_refresh->setEnabled(!m_busy);
    m_clearAll->setEnabled(!m_busy && count > 0);

    // Later: a row's own button may be the one being clicked.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Deletion waits for the event loop, and until then the old row is still a child of the
        // page, so it is hidden at once. takeAt() hands over the layout item, which has to be
        // deleted separately and leaves its widget alone.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    // The old buttons are about to be deleted; keeping their pointers would leave them dangling.
    m_clearButtons.clear();
    for (const CacheCategoryInfo &item : std::as_const(m_items)) {
        auto *row = new Panel(11, &Palette::paper, 0.75, this);
        row->setAccessibleName(item.title);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 12, 14, 12);
        rowLayout->setSpacing(14);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(5);
        auto *titleLine = new QHBoxLayout;
        titleLine->setSpacing(8);
        titleLine->addWidget(tintedLabel(item.title, 13.5, QFont::DemiBold, &Palette::ink, row));
        titleLine->addWidget(new SummaryBadge(item.summary, item.hasData, row));
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        QLabel *description = tintedLabel(item.description, 11.5, QFont::Normal, &Palette::muted, row);
        description->setWordWrap(true);
        texts->addWidget(description);
        rowLayout->addLayout(texts, 1);
        rowLayout->addSpacing(8);
        StyledButton *clear = themed(QStringLiteral("清除"), row);
        // Replaces the name themed() gave, which would be the same for every row.
        clear->setAccessibleName(QStringLiteral("清除") + item.title);
        clear->setEnabled(!m_busy && item.hasData);
        // The category is captured by value, so the button keeps its own copy when setItems()
        // replaces m_items.
        connect(clear, &QAbstractButton::clicked, this, [this, item] { clearCategory(item); });
        rowLayout->addWidget(clear);
        m_clearButtons.append(clear);
        m_rows->addWidget(row);
        // A child created under a visible parent starts hidden and has to be shown.
        row->show();
    }
}
