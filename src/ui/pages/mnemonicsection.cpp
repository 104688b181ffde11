#include "ui/pages/mnemonicsection.h"

#include "model/appmodel.h"

MnemonicSection::MnemonicSection(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
}

void MnemonicSection::setCompact(bool compact)
{
    m_compact = compact;
}

QWidget *MnemonicSection::rootsButton() const
{
    return nullptr;
}
