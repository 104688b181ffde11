#pragma once

#include <QString>

#include <memory>

class QPluginLoader;

// Loading the modules that hold Qt WebEngine (the Haici window, the login
// window). They are loaded on first use, so the web engine costs nothing at
// start; everything the engine needs of the application is prepared here,
// just before the first one loads.
namespace WebModules {

// A module's file, in the libraries folder beside the executable's
// (lib/quivera/).
QString path(const QString &fileName);

// Before the application object: asks Qt for GL contexts shared with the
// web engine, and installs the shared context uncreated so that Qt does not
// make it (and load the GL drivers) at start. Programs that may load a web
// module call it first thing in main().
void prepareApplication();

// Prepares the web engine (a GL context shared with it, no sandbox for
// root) and loads the module `fileName` from path(). The loader is returned
// whether or not its instance() could be made; its errorString() says why.
std::unique_ptr<QPluginLoader> load(const QString &fileName);

} // namespace WebModules
