#pragma once

#include "accessiblereader.h"

#include <QtPlugin>

#include <memory>

// What the accessibility module offers the application: the AT-SPI reader,
// with libatspi and the GObject libraries under it. AccessibleReader::create()
// loads it on the first reading, so none of that is loaded at start.
class AccessibleReaderModule
{
public:
    virtual ~AccessibleReaderModule() = default;

    // A new reader; it starts its worker on first use.
    virtual std::unique_ptr<AccessibleReader> create() = 0;
};

#define AccessibleReaderModule_iid "app.quivera.AccessibleReaderModule/1"
Q_DECLARE_INTERFACE(AccessibleReaderModule, AccessibleReaderModule_iid)
