#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace jcodec {
class Builder;
}

// The one JSON value of the application: engine requests and replies, and the
// profile files. Reading never fails: a missing member or a value of another
// kind reads as the neutral value (empty text, 0, false, empty list or map).
class J
{
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Array = QList<J>;
    using Object = QMap<QString, J>;

    J() = default;
    J(std::nullptr_t) {}
    J(bool value) : m_value(value) {}
    J(double value) : m_value(value) {}
    J(int value) : m_value(double(value)) {}
    J(qint64 value) : m_value(double(value)) {}
    J(quint64 value) : m_value(double(value)) {}
    J(const QString &value) : m_value(value) {}
    J(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    J(Array value);
    // Keys are composed (NFC) as the object is built; of canonically
    // equivalent keys, the member under the one sorting last is kept.
    J(Object value);

    J(const J &) = default;
    J(J &&) noexcept = default;
    J &operator=(const J &) = default;
    J &operator=(J &&) noexcept = default;
    // Takes nested arrays and objects apart a bounded number of levels at a
    // time, so a value of any depth is destroyed without exhausting the stack.
    ~J();

    // An array of strings, one element per text, in order.
    static J strings(const QStringList &texts);

    // Why a text did not decode.
    struct DecodeError
    {
        enum class Kind { Syntax, InvalidUtf8, TooDeep, TooManyValues };
        Kind kind = Kind::Syntax;
        // Where reading stopped, in bytes from the start of the text.
        qsizetype offset = 0;
        // What went wrong, in English, for logs.
        const char *reason = "";
        QString message() const;
    };

    // One JSON value of any kind; nullopt (and the parser's message in *error)
    // when the text is not exactly one valid JSON value. Arrays and objects
    // nest at most 512 deep.
    static std::optional<J> decode(QByteArrayView utf8, QString *error = nullptr);
    // As decode, with the reason for a failure; a text of more than
    // `maxValues` values (every scalar, array and object counts) fails too,
    // which bounds what a text from outside may cost in memory.
    static std::optional<J> decode(QByteArrayView utf8, DecodeError &error, qsizetype maxValues);
    // Compact UTF-8 JSON without any raw line break; nullopt when a number
    // anywhere in the value is not finite, or when arrays and objects nest
    // deeper than decode reads.
    std::optional<QByteArray> encode() const;

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isString() const { return kind() == Kind::String; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isBool() const { return kind() == Kind::Bool; }

    // Member `key` of an object; null for any other kind or a missing key.
    const J &operator[](QStringView key) const;
    const J &operator[](const char *key) const;
    bool contains(QStringView key) const;

    QString text() const;
    QString idText() const { return (*this)["id"].text(); }
    QString wordText() const { return (*this)["word"].text(); }
    // Truncated toward zero and clamped to the 64-bit range; 0 for NaN.
    qint64 intValue() const;
    double doubleValue() const;
    bool boolValue() const;
    const Array &arrayValue() const;
    const Object &objectValue() const;
    // The text of each item of an array (empty for an item that is not a
    // string); empty for any other kind.
    QStringList texts() const;

    // Same kind and equal payloads; 1 == 1.0, 1 != true, canonically
    // equivalent strings are equal, member order never matters. Object keys
    // are held composed (NFC), so canonically equivalent keys name the same
    // member, in keyed access as in comparison.
    friend bool operator==(const J &a, const J &b);
    friend bool operator!=(const J &a, const J &b) { return !(a == b); }

private:
    friend class jcodec::Builder;
    // For the decoder, which composes keys as it reads them.
    struct KeysComposed
    {
    };
    J(Object value, KeysComposed);

    using ArrayPtr = std::shared_ptr<const Array>;
    using ObjectPtr = std::shared_ptr<const Object>;
    // Index order matches Kind.
    std::variant<std::monostate, bool, double, QString, ArrayPtr, ObjectPtr> m_value;
};

// Debug and test output.
class QDebug;
QDebug operator<<(QDebug debug, const J &value);
