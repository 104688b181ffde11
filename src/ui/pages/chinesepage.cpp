#include "ui/pages/chinesepage.h"

#include "model/appmodel.h"

ChinesePage::ChinesePage(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}
