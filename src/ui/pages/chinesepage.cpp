#include "ui/pages/chinesepage.h"

#include "model/appmodel.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/wordrow.h"

#include <QAbstractButton>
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

    QScrollArea *scroll = verticalScroller(this);
    scroll->setAccessibleName(QStringLiteral("英文表达"));
    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 5, 0);
    listLayout->setSpacing(5);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(5);
    listLayout->addLayout(m_rows);
    m_more = new StyledButton(QStringLiteral("显示更多结果"), QuivButtonStyle{false, false}, list);
    m_more->setAccessibleName(m_more->text());
    connect(m_more, &QAbstractButton::clicked, this, [this] { m_model.moreChinese(); });
    listLayout->addWidget(m_more, 0, Qt::AlignHCenter);
    listLayout->addStretch(1);
    setScrollerContent(scroll, list);
    layout->addWidget(scroll, 1);

    const auto refreshHeader = [this] {
        m_title->setPlainText(title(m_model.chineseQuery()));
        m_hint->setPlainText(m_model.chineseHint());
    };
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
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // A row's own click can replace the list.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const J &result : m_model.chineseResults()) {
        const QString word = result.wordText();
        const QString kind = result["kind"].text();
        auto *row = new WordRow(word, kind, kind == QStringLiteral("完全匹配"), result["displayMeaning"].text(),
                                m_rows->parentWidget());
        connect(row, &QAbstractButton::clicked, this, [this, word] { m_model.lookup(word, true, false, false, false); });
        m_rows->addWidget(row);
    }
    refreshMore();
}

void ChinesePage::refreshMore()
{
    m_more->setVisible(m_model.chineseResults().size() < m_model.chineseTotal());
}
