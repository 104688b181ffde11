#pragma once

#include "base/corefailure.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QRegularExpression;

// One word found on the screen. Coordinates everywhere in this folder are
// Qt's global logical coordinates: origin at the top-left of the virtual
// desktop, y growing downward (X11, AT-SPI's screen coordinates and our
// captures all agree, so no flipping is needed).
struct ScreenWord
{
    QString word;
    QRectF bounds;
    // 0 to 1: 1 for a word read through the accessibility bus, the
    // recogniser's confidence for a recognised word.
    float confidence = 1;

    friend bool operator==(const ScreenWord &, const ScreenWord &) = default;
};

// What text recognition found in an image: the lines it trusts, joined with
// "\n", and (only when asked with a pointer) every English word with its
// rectangle on the screen.
struct Recognition
{
    QString text;
    QList<ScreenWord> words;
};

// Screen text helpers without state. The reading and recognising services
// themselves sit behind AccessibleReader and TextRecognizer.
namespace ScreenText {

// An English word: ASCII letters, optionally joined by ', ’ or - to more
// letters ("don't", "well-known", "rock'n'roll").
const QRegularExpression &wordPattern();
// The same, anchored at both ends.
const QRegularExpression &wholeWordPattern();

// The whole string is one English word of at most 60 characters.
bool englishWord(QStringView text);

// Fingerprints: 128 × 32 grey pixels, one byte each, row after row.
constexpr int fingerprintWidth = 128;
constexpr int fingerprintHeight = 32;
constexpr int fingerprintSize = fingerprintWidth * fingerprintHeight;
// The whole image scaled (not cropped) into 128 × 32 grey; all zero for a
// null image.
QByteArray fingerprint(const QImage &image);
// Whether two fingerprints show the same picture: the first is not empty,
// both have the same length, and the summed absolute difference is below
// twice the length.
bool stable(const QByteArray &first, const QByteArray &second);

// The longest recognised or read text handed on, in UTF-16 units; longer
// text is cut (at a code point boundary) before anyone classifies it.
constexpr int maxTextLength = 20000;
QString capped(const QString &text, int limit = maxTextLength);

} // namespace ScreenText

Q_DECLARE_METATYPE(ScreenWord)
Q_DECLARE_METATYPE(Recognition)
