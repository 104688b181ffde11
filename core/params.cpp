/*
 * Turns members of a request's params into checked C++ values, throwing an invalid_params error at
 * the first rule a value breaks. The string readers share one length check, and the integer
 * readers share one whole-number test and one range check, so the required and optional variants
 * differ mainly in how they treat a null member. No state is kept between calls.
 */
#include "core/params.h"

#include <cmath>

namespace {

QString quoted(const char *name)
{
    return QStringLiteral("参数“%1”").arg(QString::fromUtf8(name));
}

bool isAbsent(const J &value)
{
    return value.isNull();
}

// Text of exactly `maxLength` passes. A character outside the Basic Multilingual Plane counts as
// two, because the size is in UTF-16 units.
QString checkedLength(QString text, const char *name, qsizetype maxLength)
{
    if (text.size() > maxLength)
        throw invalidParams(QStringLiteral("%1过长（最多 %2 个字符）。").arg(quoted(name)).arg(maxLength));
    return text;
}

// The number as a whole number in range, or nullopt when it is not one.
std::optional<qint64> wholeNumber(const J &value)
{
    if (!value.isNumber())
        return std::nullopt;
    // Beyond 2^53 a double cannot hold every integer, so a very large value may already be rounded
    // here.
    const double number = value.doubleValue();
    // 2^63 is exactly representable; anything at or beyond it overflows.
    constexpr double limit = 9223372036854775808.0;
    // These tests must precede the cast, since converting an out-of-range double to qint64 is
    // undefined. 3.0 passes, 3.5 fails because trunc gives 3, and -2^63 is accepted while 2^63 is
    // not.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= limit || number < -limit)
        return std::nullopt;
    return qint64(number);
}

qint64 checkedRange(qint64 number, const char *name, qint64 minimum, qint64 maximum)
{
    if (number < minimum || number > maximum)
        throw invalidParams(QStringLiteral("%1须在 %2 到 %3 之间。").arg(quoted(name)).arg(minimum).arg(maximum));
    return number;
}

} // namespace

MethodError invalidParams(const QString &message)
{
    return MethodError(QStringLiteral("invalid_params"), message);
}

QString requireString(const J &params, const char *name, qsizetype maxLength)
{
    const J &value = params[name];
    if (!value.isString())
        throw invalidParams(QStringLiteral("%1缺失或不是文本。").arg(quoted(name)));
    return checkedLength(value.text(), name, maxLength);
}

QString requireNonEmptyString(const J &params, const char *name, qsizetype maxLength)
{
    QString text = requireString(params, name, maxLength);
    // Trimming serves only this test: the caller gets the text with its surrounding spaces, and
    // those spaces count towards `maxLength`.
    if (text.trimmed().isEmpty())
        throw invalidParams(QStringLiteral("%1不能为空。").arg(quoted(name)));
    return text;
}

std::optional<QString> optionalString(const J &params, const char *name, qsizetype maxLength)
{
    const J &value = params[name];
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        throw invalidParams(QStringLiteral("%1不是文本。").arg(quoted(name)));
    return checkedLength(value.text(), name, maxLength);
}

qint64 requireInt(const J &params, const char *name, qint64 minimum, qint64 maximum)
{
    const auto number = wholeNumber(params[name]);
    if (!number)
        throw invalidParams(QStringLiteral("%1缺失或不是整数。").arg(quoted(name)));
    return checkedRange(*number, name, minimum, maximum);
}

qint64 optionalInt(const J &params, const char *name, qint64 fallback, qint64 minimum, qint64 maximum)
{
    const J &value = params[name];
    // The fallback returns before the range check, so it may lie outside [minimum, maximum].
    if (isAbsent(value))
        return fallback;
    const auto number = wholeNumber(value);
    if (!number)
        throw invalidParams(QStringLiteral("%1不是整数。").arg(quoted(name)));
    return checkedRange(*number, name, minimum, maximum);
}

bool optionalBool(const J &params, const char *name, bool fallback)
{
    const J &value = params[name];
    if (isAbsent(value))
        return fallback;
    if (!value.isBool())
        throw invalidParams(QStringLiteral("%1不是真假值。").arg(quoted(name)));
    return value.boolValue();
}
