#pragma once

#include <QString>

// Where the engine finds its data and keeps the user's files.
struct EnginePaths
{
    // The application's resources folder (holds "dictionary.sqlite").
    QString resources;
    // The user's profile folder; may not exist yet.
    QString profile;

    // QUIVERA_RESOURCES when it is an absolute path, else the parent of the
    // executable's own folder (never the current directory, where a planted
    // file could stand in for ours). QUIVERA_PROFILE when absolute, else the
    // per-user data folder + "/Quivera".
    static EnginePaths fromEnvironment();
};
