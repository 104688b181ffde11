/*
 * Stores the model reference and the compact flag that isCompact() reports.
 */
#include "ui/main/maintitlebar.h"

#include "model/appmodel.h"

MainTitlebar::MainTitlebar(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}

void MainTitlebar::setCompact(bool compact)
{
    m_compact = compact;
}
