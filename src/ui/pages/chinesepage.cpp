/*
 * Builds a title, a hint and a scrolling column of result rows with a button below them, then
 * binds them to the model. Model signals drive the refresh methods, which copy state into the
 * widgets. Row and button clicks go back as model calls, and their results return through those
 * same signals.
 */
#include "ui/pages/chinesepage.h"

#include "model/appmodel.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/chineseresultlist.h"
#include "ui/pages/pagelabel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

ChinesePage::ChinesePage(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_title = new PageLabel(25, QFont::DemiBold, [] { return Palette::ink(); }, this);
    m_title->setWrappingSelectable();
    layout->addWidget(m_title);
    m_hint = new PageLabel(12, QFont::Normal, [] { return Palette::muted(); }, this);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);

    m_scroll = verticalScroller(this);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    // Each row keeps the gap under it, the last one above the button too.
    columnLayout->setContentsMargins(0, 0, 0, 12);
    columnLayout->setSpacing(0);
    m_list = new ChineseResultList(column);
    m_list->setAccessibleName(QStringLiteral("英文表达"));
    columnLayout->addWidget(m_list);
    m_more = new StyledButton(QStringLiteral("显示更多结果"), QuivButtonStyle{false, false}, column);
    m_more->setAccessibleName(m_more->text());
    m_more->hide();
    // Centred under the rows, which keep a gap on their right.
    auto *moreRow = new QHBoxLayout;
    moreRow->setContentsMargins(0, 0, ChineseResultList::trailingGap, 0);
    moreRow->addStretch(1);
    moreRow->addWidget(m_more);
    moreRow->addStretch(1);
    columnLayout->addLayout(moreRow);
    // Takes up spare height, so a short result list stays at the top of the scroll area.
    columnLayout->addStretch(1);
    setScrollerContent(m_scroll, column);
    layout->addWidget(m_scroll, 1);

    // The row's word, as the model wants it; an empty word is ignored there.
    connect(m_list, &ChineseResultList::wordChosen, this,
            [this](const QString &word) { m_model.lookup(word, true, false, false, false); });
    // The row's rectangle is in list coordinates, so its centre is mapped to the scrolled widget
    // first. Half the height plus 8 as margin brings the whole row into view: a row 60 high asks
    // for 38 above and below its centre.
    connect(m_list, &ChineseResultList::currentRowMoved, this, [this](const QRect &rect) {
        const QPoint centre = m_list->mapTo(m_scroll->widget(), rect.center());
        m_scroll->ensureVisible(centre.x(), centre.y(), 0, rect.height() / 2 + 8);
    });
    connect(m_more, &QAbstractButton::clicked, this, [this] { m_model.moreChinese(); });

    const auto refreshHeader = [this] {
        m_title->setPlainText(title(m_model.chineseQuery()));
        m_hint->setPlainText(m_model.chineseHint());
    };
    // Run once by hand, since the signals connected below report later changes only.
    refreshHeader();
    connect(&model, &AppModel::chineseQueryChanged, this, refreshHeader);
    connect(&model, &AppModel::chineseHintChanged, this, refreshHeader);
    refreshRows();
    connect(&model, &AppModel::chineseResultsChanged, this, &ChinesePage::refreshRows);
    connect(&model, &AppModel::chineseTotalChanged, this, &ChinesePage::refreshMore);
}

QString ChinesePage::title(const QString &query)
{
    return QStringLiteral("「") + query + QStringLiteral("」的英文表达");
}

void ChinesePage::refreshRows()
{
    // The button depends on the row count as well as the total, so new rows recheck it too.
    m_list->setRows(m_model.chineseResults());
    refreshMore();
}

void ChinesePage::refreshMore()
{
    // With 20 rows of 57 the button shows; at 57 of 57 it hides.
    m_more->setVisible(showsMore(m_model.chineseResults().size(), m_model.chineseTotal()));
}
