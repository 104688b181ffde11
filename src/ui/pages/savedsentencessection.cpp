#include "ui/pages/savedsentencessection.h"

#include "model/appmodel.h"

SavedSentencesSection::SavedSentencesSection(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}

void SavedSentencesSection::setCompact(bool compact)
{
    m_compact = compact;
}
