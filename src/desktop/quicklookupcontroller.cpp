#include "desktop/quicklookupcontroller.h"

#include "model/appmodel.h"

QuickLookupController::QuickLookupController(AppModel &model, QObject *parent) : QObject(parent), m_model(model)
{
}

void QuickLookupController::show()
{
    if (m_model.showWindow)
        m_model.showWindow();
    if (m_model.focusSearch)
        m_model.focusSearch();
}

void QuickLookupController::toggle()
{
    if (isVisible())
        hide();
    else
        show();
}

void QuickLookupController::hide()
{
}

bool QuickLookupController::isVisible() const
{
    return false;
}
