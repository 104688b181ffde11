#pragma once

#include "core/methodtable.h"

#include <limits>
#include <optional>

// Readers for a request's "params". Each either returns the member in the
// wanted form or throws MethodError "invalid_params" whose Chinese message
// names the parameter, so handlers read their input in one line each.

// The longest "word" parameter a method takes: longer than any headword,
// and the application sends at most 100 characters.
inline constexpr qsizetype maxWordParamLength = 100;

// An "invalid_params" error with the given message.
MethodError invalidParams(const QString &message);

// A string member; missing or of another kind is an error. Longer than
// `maxLength` UTF-16 units is an error too (cap outside input before work).
QString requireString(const J &params, const char *name,
                      qsizetype maxLength = std::numeric_limits<qsizetype>::max());
// As requireString, and empty or blank text is an error as well.
QString requireNonEmptyString(const J &params, const char *name,
                              qsizetype maxLength = std::numeric_limits<qsizetype>::max());
// Missing or null reads as nullopt; a string is returned; any other kind is
// an error.
std::optional<QString> optionalString(const J &params, const char *name,
                                      qsizetype maxLength = std::numeric_limits<qsizetype>::max());
// A whole number within [minimum, maximum]; missing, fractional, of another
// kind or out of range is an error.
qint64 requireInt(const J &params, const char *name,
                  qint64 minimum = std::numeric_limits<qint64>::min(),
                  qint64 maximum = std::numeric_limits<qint64>::max());
// As requireInt, but missing or null reads as `fallback`.
qint64 optionalInt(const J &params, const char *name, qint64 fallback,
                   qint64 minimum = std::numeric_limits<qint64>::min(),
                   qint64 maximum = std::numeric_limits<qint64>::max());
// Missing or null reads as `fallback`; a bool is returned; any other kind is
// an error.
bool optionalBool(const J &params, const char *name, bool fallback);
