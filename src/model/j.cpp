/*
 * Gives JSON values their text form, lookups and comparison, leaving parsing and writing to Qt.
 * Decoding runs the text through Qt's reader and copies the tree with fromQt; encoding goes the
 * other way through toQt and can fail. The accessors do not fail: a missing key or a wrong kind
 * yields null, zero, false or something empty, so callers can chain lookups and check only the
 * end. Arrays and objects sit behind shared pointers to const data.
 */
#include "j.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// operator[] returns a reference, so the null it hands out for a missing member must outlive the
// call. The two empty containers below serve arrayValue and objectValue in the same way.
const J &nullValue()
{
    static const J value;
    return value;
}

const J::Array &emptyArray()
{
    static const J::Array value;
    return value;
}

const J::Object &emptyObject()
{
    static const J::Object value;
    return value;
}

// Copies the tree recursively. Numbers all become doubles, and Qt's undefined becomes null like a
// real null.
J fromQt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return J(value.toBool());
    case QJsonValue::Double:
        return J(value.toDouble());
    case QJsonValue::String:
        return J(value.toString());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        J::Array items;
        items.reserve(array.size());
        for (const QJsonValue &item : array)
            items.append(fromQt(item));
        return J(std::move(items));
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        J::Object members;
        for (auto it = object.begin(); it != object.end(); ++it)
            members.insert(it.key(), fromQt(it.value()));
        return J(std::move(members));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return J();
}

// Returns false if a number anywhere in the tree is infinite or NaN, since JSON cannot express
// these. One such number makes the whole conversion fail.
bool toQt(const J &value, QJsonValue &out)
{
    switch (value.kind()) {
    case J::Kind::Null:
        out = QJsonValue(QJsonValue::Null);
        return true;
    case J::Kind::Bool:
        out = QJsonValue(value.boolValue());
        return true;
    case J::Kind::Number:
        if (!std::isfinite(value.doubleValue()))
            return false;
        out = QJsonValue(value.doubleValue());
        return true;
    case J::Kind::String:
        out = QJsonValue(value.text());
        return true;
    case J::Kind::Array: {
        QJsonArray array;
        for (const J &item : value.arrayValue()) {
            QJsonValue converted;
            // out is assigned only once every item has converted, so a failure leaves the caller's
            // value untouched.
            if (!toQt(item, converted))
                return false;
            array.append(converted);
        }
        out = array;
        return true;
    }
    case J::Kind::Object: {
        QJsonObject object;
        const J::Object &members = value.objectValue();
        for (auto it = members.begin(); it != members.end(); ++it) {
            QJsonValue converted;
            if (!toQt(it.value(), converted))
                return false;
            object.insert(it.key(), converted);
        }
        out = object;
        return true;
    }
    }
    return false;
}

} // namespace

// The accessors dereference the stored pointer without a null check, so even an empty container
// must get an allocated one, as here and in the object constructor.
J::J(Array value) : m_value(std::make_shared<const Array>(std::move(value))) {}

J::J(Object value) : m_value(std::make_shared<const Object>(std::move(value))) {}

J J::strings(const QStringList &texts)
{
    Array items;
    items.reserve(texts.size());
    for (const QString &text : texts)
        items.append(J(text));
    return J(std::move(items));
}

std::optional<J> J::decode(QByteArrayView utf8, QString *error)
{
    // Qt's reader takes only an array or an object at the top level, so the
    // text is read as the single element of an array around it.
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 2);
    wrapped.append('[');
    wrapped.append(utf8.data(), utf8.size());
    wrapped.append(']');
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    // Empty text becomes "[]" and "1,2" becomes "[1,2]". Both parse without error, so the element
    // count is what rejects them, with the second message below.
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not exactly one JSON value");
        return std::nullopt;
    }
    return fromQt(document.array().first());
}

std::optional<QByteArray> J::encode() const
{
    QJsonValue converted;
    if (!toQt(*this, converted))
        return std::nullopt;
    // The compact form matters: it ends right at the bracket, while the indented form adds a line
    // break. "[5]" has 3 bytes, and taking 1 byte from position 1 leaves "5".
    QByteArray text = QJsonDocument(QJsonArray{converted}).toJson(QJsonDocument::Compact);
    // Drop the brackets of the wrapping array.
    return text.mid(1, text.size() - 2);
}

// A missing key, a member holding null and a value that is not an object all look alike here;
// contains tells the first two apart. The reference points into the shared object, so it must not
// outlive the last value holding that object.
const J &J::operator[](QStringView key) const
{
    if (const auto *object = std::get_if<ObjectPtr>(&m_value)) {
        const auto it = (*object)->constFind(key.toString());
        if (it != (*object)->constEnd())
            return it.value();
    }
    return nullValue();
}

bool J::contains(QStringView key) const
{
    const auto *object = std::get_if<ObjectPtr>(&m_value);
    return object && (*object)->contains(key.toString());
}

// Nothing is converted: the number 5 gives an empty string, not "5".
QString J::text() const
{
    if (const auto *string = std::get_if<QString>(&m_value))
        return *string;
    return {};
}

// Rounds toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN gives 0 and the infinities clamp,
// because casting a double outside the integer's range is undefined in C++.
qint64 J::intValue() const
{
    const auto *number = std::get_if<double>(&m_value);
    if (!number || std::isnan(*number))
        return 0;
    const double truncated = std::trunc(*number);
    // 2^63 is exactly representable; anything at or beyond it clamps.
    constexpr double limit = 9223372036854775808.0;
    if (truncated >= limit)
        return std::numeric_limits<qint64>::max();
    // Strictly less, unlike the upper test: -2^63 itself fits in qint64, while 2^63 does not.
    if (truncated < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

double J::doubleValue() const
{
    if (const auto *number = std::get_if<double>(&m_value))
        return *number;
    return 0;
}

// Only a real boolean counts; the number 1 gives false.
bool J::boolValue() const
{
    if (const auto *flag = std::get_if<bool>(&m_value))
        return *flag;
    return false;
}

// The reference is to the shared array itself, so it lasts only while some value still holds it.
const J::Array &J::arrayValue() const
{
    if (const auto *array = std::get_if<ArrayPtr>(&m_value))
        return **array;
    return emptyArray();
}

const J::Object &J::objectValue() const
{
    if (const auto *object = std::get_if<ObjectPtr>(&m_value))
        return **object;
    return emptyObject();
}

// Kinds must match first, so 1 and true differ. Arrays and objects compare their members through
// this same operator, and a NaN makes its containing number unequal even to itself.
bool operator==(const J &a, const J &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case J::Kind::Null:
        return true;
    case J::Kind::Bool:
        return a.boolValue() == b.boolValue();
    case J::Kind::Number:
        return a.doubleValue() == b.doubleValue();
    case J::Kind::String: {
        const QString &x = std::get<QString>(a.m_value);
        const QString &y = std::get<QString>(b.m_value);
        // Strings that differ only in Unicode composition are equal: "é" as one code point matches
        // "e" followed by a combining accent. The plain comparison goes first and spares equal
        // strings the normalizing.
        return x == y || x.normalized(QString::NormalizationForm_C) == y.normalized(QString::NormalizationForm_C);
    }
    case J::Kind::Array:
        return a.arrayValue() == b.arrayValue();
    case J::Kind::Object:
        return a.objectValue() == b.objectValue();
    }
    return false;
}

QDebug operator<<(QDebug debug, const J &value)
{
    // Restores the caller's stream settings on return, since noquote below would otherwise stay in
    // force.
    QDebugStateSaver saver(debug);
    const auto text = value.encode();
    debug.noquote() << "J(" << (text ? QString::fromUtf8(*text) : QStringLiteral("<not encodable>")) << ')';
    return debug;
}
