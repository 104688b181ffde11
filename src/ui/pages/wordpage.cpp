#include "ui/pages/wordpage.h"

#include "model/appmodel.h"

WordPage::WordPage(AppModel &model, bool compact, QWidget *parent) : QWidget(parent), m_model(model), m_compact(compact)
{
}

void WordPage::setCompact(bool compact)
{
    m_compact = compact;
}
