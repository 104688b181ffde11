#pragma once

#include "textrecognizer.h"

#include <QtPlugin>

#include <memory>

// What the text-recognition module offers the application: the tesseract
// recogniser, with tesseract and everything it links (leptonica, the image
// formats, OpenMP). TextRecognizer::create() loads it on the first
// recognition, so none of that is loaded at start.
class TextRecognizerModule
{
public:
    virtual ~TextRecognizerModule() = default;

    // A new recogniser with a worker thread of its own.
    virtual std::unique_ptr<TextRecognizer> create() = 0;
};

#define TextRecognizerModule_iid "app.quivera.TextRecognizerModule/1"
Q_DECLARE_INTERFACE(TextRecognizerModule, TextRecognizerModule_iid)
