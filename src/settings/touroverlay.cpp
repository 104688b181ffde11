#include "settings/touroverlay.h"

#include "model/appmodel.h"

TourOverlay::TourOverlay(AppModel &model, QWidget *root) : QWidget(root), m_model(model), m_root(root)
{
    hide();
}
