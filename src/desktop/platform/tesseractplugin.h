/*
 * Makes the recogniser factory loadable as a Qt plugin; each create() call gives its caller a new
 * recogniser.
 */
#pragma once

#include "textrecognizermodule.h"

#include <QObject>

// The text-recognition module's root object.
class TesseractPlugin final : public QObject, public TextRecognizerModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TextRecognizerModule_iid)
    Q_INTERFACES(TextRecognizerModule)
public:
    std::unique_ptr<TextRecognizer> create() override;
};
