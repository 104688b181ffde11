/*
 * Offers the AT-SPI reader as a Qt plugin; Q_INTERFACES lets the loader's qobject_cast find the
 * interface.
 */
#pragma once

#include "accessiblereadermodule.h"

#include <QObject>

// The accessibility module's root object.
class AtspiPlugin final : public QObject, public AccessibleReaderModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AccessibleReaderModule_iid)
    Q_INTERFACES(AccessibleReaderModule)
public:
    std::unique_ptr<AccessibleReader> create() override;
};
