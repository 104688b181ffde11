/*
 * Walks a cursor over CSV text in memory and hands back one record per call. The header is read
 * first, with the width check off, and its field count then binds the records after it. Blank
 * lines are stepped over, then the parser works from a saved position and line number. When it
 * fails, the reader returns to that saved point and drops one physical line, so position and line
 * count must move together. The UTF-8 check stands apart and keeps no state.
 */
#include "csvreader.h"

#include <cstring>

CsvReader::CsvReader(std::string_view text)
    : m_text(text)
{
    // Left in place, the mark would become part of the first column's name, and a lookup by that
    // name would miss. Shorter text is fine, as substr clamps.
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
        m_pos = 3;
}

CsvReader::Result CsvReader::readHeader(std::vector<std::string> &names)
{
    // Zero turns off the width check in parseRecord, so the header may have any number of fields.
    // It stays zero when the header fails.
    m_width = 0;
    const Result result = next(names);
    if (result == Result::Record)
        m_width = names.size();
    return result;
}

CsvReader::Result CsvReader::next(std::vector<std::string> &fields)
{
    for (;;) {
        if (m_pos >= m_text.size())
            return Result::End;
        // A blank line is no record, not even an empty one.
        const char c = m_text[m_pos];
        if (c == '\n' || c == '\r') {
            m_pos += (c == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') ? 2 : 1;
            ++m_line;
            continue;
        }
        m_recordStart = m_pos;
        m_recordLine = m_line;
        const Result result = parseRecord(fields);
        if (result == Result::Record)
            return result;
        // Start again on the line after the one where the bad row began: an
        // unbalanced quote must not swallow the rows that follow it.
        m_pos = m_recordStart;
        m_line = m_recordLine;
        skipLine();
        return Result::Malformed;
    }
}

CsvReader::Result CsvReader::parseRecord(std::vector<std::string> &fields)
{
    const std::size_t size = m_text.size();
    const char *data = m_text.data();
    std::size_t count = 0;
    bool valid = true;

    for (;;) {
        // Strings left from an earlier call are cleared and refilled to reuse their buffers; the
        // resize after the loop drops any surplus.
        if (count == fields.size())
            fields.emplace_back();
        std::string &field = fields[count++];
        field.clear();

        if (m_pos < size && data[m_pos] == '"') {
            ++m_pos;
            for (;;) {
                const void *quote = std::memchr(data + m_pos, '"', size - m_pos);
                if (!quote)
                    return Result::Malformed; // unterminated quoted field
                const std::size_t at = std::size_t(static_cast<const char *>(quote) - data);
                const std::string_view chunk(data + m_pos, at - m_pos);
                for (char ch : chunk)
                    m_line += ch == '\n';
                field.append(chunk);
                m_pos = at + 1;
                // A doubled quote stands for one: "a""b" yields the chunk a, a quote, then the
                // chunk b.
                if (m_pos < size && data[m_pos] == '"') {
                    field.push_back('"');
                    ++m_pos;
                    continue;
                }
                break;
            }
            if (m_pos < size && data[m_pos] != ',' && data[m_pos] != '\n' && data[m_pos] != '\r')
                return Result::Malformed; // text after the closing quote
        } else {
            const std::size_t begin = m_pos;
            while (m_pos < size) {
                const char ch = data[m_pos];
                if (ch == ',' || ch == '\n' || ch == '\r')
                    break;
                ++m_pos;
            }
            // A quote in the middle of an unquoted field is kept as plain text. After a trailing
            // comma this assigns an empty field, so "a," has two.
            field.assign(data + begin, m_pos - begin);
        }

        valid = valid && isCleanUtf8(field);

        if (m_pos < size && data[m_pos] == ',') {
            ++m_pos;
            continue;
        }
        break;
    }

    // The record's line end.
    if (m_pos < size) {
        if (data[m_pos] == '\r')
            ++m_pos;
        if (m_pos < size && data[m_pos] == '\n')
            ++m_pos;
        ++m_line;
    }

    fields.resize(count);
    if (!valid || (m_width != 0 && count != m_width))
        return Result::Malformed;
    return Result::Record;
}

void CsvReader::skipLine()
{
    const std::size_t size = m_text.size();
    while (m_pos < size && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
        ++m_pos;
    if (m_pos < size && m_text[m_pos] == '\r')
        ++m_pos;
    if (m_pos < size && m_text[m_pos] == '\n')
        ++m_pos;
    ++m_line;
}

bool isCleanUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            if (lead == 0)
                return false;
            ++p;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // The length test comes first because p[1] may lie past the end. ED A0 80 fails here,
        // since A0 is above 9F.
        if (std::size_t(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}
