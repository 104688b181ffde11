#include "ui/pages/relatedwordssection.h"

#include "model/appmodel.h"

RelatedWordsSection::RelatedWordsSection(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}

void RelatedWordsSection::setCompact(bool compact)
{
    m_compact = compact;
}
