#pragma once

#include "base/j.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// J's own JSON reader and writer: strict RFC 8259 text in UTF-8, read and
// written in one pass without an intermediate document. Used by J::decode and
// J::encode only.
namespace jcodec {

// Deeper nesting than this fails to decode and to encode, so neither a
// hostile line nor a runaway value can exhaust the stack.
constexpr int maxDepth = 512;

// Exactly one JSON value, optionally surrounded by white space. Invalid UTF-8
// (overlong forms, surrogates, code points beyond U+10FFFF), a number beyond
// the range of a double and anything after the value fail; so does a text of
// more than `maxValues` values (every scalar, array and object counts), when
// it is not negative. A \u escape of a lone surrogate reads as U+FFFD; a
// number too small for a double reads as zero; object keys are composed
// (NFC), and of keys that are then the same the last wins.
std::optional<J> read(QByteArrayView utf8, J::DecodeError *error, qsizetype maxValues = -1);

// Compact JSON: whole numbers below 2^53 without fraction or exponent, other
// numbers in their shortest round-trip form; control characters, U+2028 and
// U+2029 escaped, so the text holds no line break; a lone surrogate written
// as U+FFFD. Nullopt when a number is not finite or arrays and objects nest
// deeper than maxDepth.
std::optional<QByteArray> write(const J &value);

} // namespace jcodec
