#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>

// JSON text written piece by piece, for hot paths that copy stored UTF-8
// straight into a reply without building a J value first. Strings follow
// J's encoder exactly: the same escapes (control characters, U+2028 and
// U+2029, so the text holds no line break), and bytes that are not UTF-8
// written as U+FFFD, so the text always decodes.
//
// The caller keeps the structure right (a key before each member value);
// commas are placed here.
class JsonText
{
public:
    JsonText &beginObject() { return open('{'); }
    JsonText &endObject() { return close('}'); }
    JsonText &beginArray() { return open('['); }
    JsonText &endArray() { return close(']'); }

    // A member name: plain ASCII chosen by the caller, written as it is.
    JsonText &key(QByteArrayView name);
    JsonText &string(QByteArrayView utf8);
    JsonText &string(const QByteArray &utf8) { return string(QByteArrayView(utf8)); }
    JsonText &string(const QString &text);
    // A whole number as a JSON string of its decimal digits.
    JsonText &numberText(qint64 value);
    JsonText &number(qint64 value);
    // Any number as J writes it: a whole one below 2^53 in digits, others in
    // the shortest form that reads back the same; not finite as 0.
    JsonText &real(double value);
    JsonText &null();
    JsonText &boolean(bool value);
    // A value that is JSON text already (an encoded J), written as it is.
    JsonText &raw(QByteArrayView json);

    QByteArray take() const { return QByteArray(m_data.get(), m_size); }

private:
    JsonText &open(char bracket);
    JsonText &close(char bracket);
    void separate();
    // Room for `more` bytes at the end; returns where they go.
    char *reserve(qsizetype more);
    void put(char c) { *reserve(1) = c, ++m_size; }

    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    // One bit a nesting level: set once the level has a value, so the next
    // one needs a comma. Deeper than 64 levels is not written by hand.
    std::uint64_t m_hasValue = 0;
    int m_depth = 0;
    bool m_afterKey = false;
};
