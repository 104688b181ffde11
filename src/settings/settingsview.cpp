#include "settings/settingsview.h"

#include "model/appmodel.h"

SettingsView::SettingsView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}
