/*
 * Finds the updater module's root object and hands out its work interface.
 */
#include "update/updatework.h"

#include "base/modules.h"

UpdateWork *UpdateWork::load()
{
    auto *module = qobject_cast<UpdateWorkModule *>(Modules::root("libquivera_updater.so", "updating"));
    return module ? &module->work() : nullptr;
}
