/*
 * Converts between J and Qt's JSON values by walking the tree recursively, and builds a text
 * decoder and encoder on top. Decoding parses first and then walks the Qt tree; encoding walks the
 * J first and then prints it. Both report failure as an empty optional.
 */
#pragma once

#include "base/j.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <optional>

// J read and written through Qt's QJsonDocument, with the value wrapped in an
// array (Qt reads only an array or an object at the top level): the way J
// used to work, kept as the reference its own codec is tested against and the
// baseline it is measured against.

inline J fromQt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return J(value.toBool());
    case QJsonValue::Double:
        // Every number passes through a double, so integers beyond 2^53 can be rounded:
        // 9007199254740993 arrives as 9007199254740992.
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
    // Null and Undefined both become a null J.
    default:
        return J();
    }
}

// Returns false when some value has no JSON form, and then leaves `out` untouched, since it is
// assigned only after a conversion has succeeded.
inline bool toQt(const J &value, QJsonValue &out)
{
    switch (value.kind()) {
    case J::Kind::Null:
        out = QJsonValue(QJsonValue::Null);
        return true;
    case J::Kind::Bool:
        out = QJsonValue(value.boolValue());
        return true;
    case J::Kind::Number:
        // JSON has no way to write NaN or an infinity, so these are refused rather than changed
        // into something else.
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
            // One item that cannot be converted fails the whole array, and through the recursion
            // the whole document.
            QJsonValue converted;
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

inline std::optional<J> qtDecode(QByteArrayView utf8)
{
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 2);
    wrapped.append('[');
    wrapped.append(utf8.data(), utf8.size());
    wrapped.append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // The size check refuses texts that become valid only through the wrapping: "1,2" parses as
    // [1,2] with two values, and an empty text as [] with none.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return fromQt(document.array().first());
}

inline std::optional<QByteArray> qtEncode(const J &value)
{
    QJsonValue converted;
    if (!toQt(value, converted))
        return std::nullopt;
    const QByteArray text = QJsonDocument(QJsonArray{converted}).toJson(QJsonDocument::Compact);
    // Cuts off the wrapping brackets: "[true]" has 6 bytes, so 4 are taken from position 1,
    // leaving "true".
    return text.mid(1, text.size() - 2);
}
