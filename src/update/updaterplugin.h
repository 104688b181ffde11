#pragma once

#include "update/updatework.h"

#include <QObject>

// The update module's root object: hands out the work of the update work
// library.
class UpdaterPlugin final : public QObject, public UpdateWorkModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID UpdateWorkModule_iid)
    Q_INTERFACES(UpdateWorkModule)
public:
    UpdateWork &work() override;
};
