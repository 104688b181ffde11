#pragma once

#include "screentext.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

// Text recognition of captured images (tesseract), off the calling thread.
class TextRecognizer
{
public:
    enum class Languages {
        English,           // hover reading: "eng", dictionary correction off
        EnglishAndChinese, // screenshot translation: "eng+chi_sim"
    };
    using Result = std::variant<Recognition, CoreFailure>;
    using Done = std::function<void(Result)>;

    // Confidence (0 to 1) a line needs to enter the text, and a recognised
    // word to be given with its box (tesseract's scores, not another
    // recogniser's: tune them here).
    static constexpr float lineConfidence = 0.55f;
    static constexpr float wordConfidence = 0.82f;

    virtual ~TextRecognizer() = default;

    // Recognises `image`, which shows the screen rectangle `crop`; the words'
    // rectangles are mapped onto `crop`. Words are found only when a pointer
    // is given (its position is not used). The text is capped at
    // ScreenText::maxTextLength. `done` runs later on the thread that created the recogniser and
    // not at all once `context` is gone; a recogniser that cannot start (no
    // language data) answers CoreFailure "recognize".
    virtual void recognize(QImage image, QRectF crop, std::optional<QPointF> pointer, Languages languages,
                           QObject *context, Done done) = 0;

    // Loads what recognising `languages` needs before the first request, in
    // the background where it can, so that the first recognition starts at
    // once. Nothing is answered; a recogniser that cannot start says so on
    // its first recognition.
    virtual void prepare(Languages languages) { Q_UNUSED(languages); }

    static std::unique_ptr<TextRecognizer> create();
};
