#pragma once

#include <QString>

#include <memory>

class QObject;
class QPluginLoader;

// The parts of the application that are loaded on first use, not at start:
// Qt plugins in the libraries folder beside the executable's (lib/quivera/),
// each behind a small interface that the application's own libraries declare.
// A module links those libraries in turn, so it shares their state.
namespace Modules {

// A module's file, in the libraries folder beside the executable's.
QString path(const QString &fileName);

// Loads the module `fileName` from path(). The loader is returned whether or
// not its instance() could be made; its errorString() says why not. Loading
// the same module again shares the library and its root object.
std::unique_ptr<QPluginLoader> load(const QString &fileName);

// The root object of the module `fileName`, loaded on the first call and kept
// for the rest of the run (the objects it makes run its code). Null when it
// cannot be loaded: the reason is logged once, saying that `feature` is
// unavailable. For the GUI thread.
QObject *root(const char *fileName, const char *feature);

} // namespace Modules
