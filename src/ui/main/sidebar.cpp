/*
 * Stores the model reference and the two size-class flags, which setSizeClass() replaces together
 * and the getters report.
 */
#include "ui/main/sidebar.h"

#include "model/appmodel.h"

#include <QLineEdit>

Sidebar::Sidebar(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}

void Sidebar::setSizeClass(bool compact, bool isShort)
{
    m_compact = compact;
    m_short = isShort;
}

QLineEdit *Sidebar::searchField() const
{
    return nullptr;
}

void Sidebar::focusSearch()
{
}
