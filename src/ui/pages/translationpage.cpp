#include "ui/pages/translationpage.h"

#include "model/appmodel.h"

TranslationPage::TranslationPage(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}
