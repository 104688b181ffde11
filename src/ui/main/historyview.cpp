/*
 * Keeps the model reference and fixes the widget at sheetSize.
 */
#include "ui/main/historyview.h"

#include "model/appmodel.h"

HistoryView::HistoryView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedSize(sheetSize);
}
