#include "ui/pages/examsentencessection.h"

#include "model/appmodel.h"

ExamSentencesSection::ExamSentencesSection(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}

void ExamSentencesSection::setCompact(bool compact)
{
    m_compact = compact;
}
