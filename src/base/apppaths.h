#pragma once

#include <QString>

#include <optional>

// The fixed places the application works with.
namespace AppPaths {

// The shipped files (engine, logo, data): "share/quivera" beside the
// executable's bin/ folder. The build tree has the same layout. Never the
// working directory, so an engine planted there can never run. Empty before
// the QCoreApplication exists (the engine bridge then refuses to start).
QString resources();

// Points resources() elsewhere for the rest of the run (tests, a fake
// engine); an empty folder restores the default.
void overrideResources(const QString &folder);

// "~/.local/share/Quivera": the application's files and the engine's data.
// Fixed at first use; reading it creates nothing.
QString profile();

// Creates the profile folder (owner-only) when it is missing. Nullopt on
// success, otherwise the reason in Chinese.
std::optional<QString> ensureProfile();

// The build's version text.
QString version();

} // namespace AppPaths
