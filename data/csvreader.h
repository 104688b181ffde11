#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reads comma-separated records (RFC 4180) from text held in memory: quoted
// fields with commas, doubled quotes and line breaks, LF or CR LF line ends.
// The header fixes the width; a record that does not parse cleanly, has
// another width or is not valid UTF-8 is reported as malformed and skipped
// from the start of its line, so one bad row never shifts the columns of
// the rows after it.
class CsvReader
{
public:
    enum class Result { Record, Malformed, End };

    // `text` must outlive the reader. A UTF-8 byte order mark is skipped.
    explicit CsvReader(std::string_view text);

    // Reads the first record as the header; its field count becomes the width.
    Result readHeader(std::vector<std::string> &names);
    // The next record into `fields` (reusing their storage). Blank lines are
    // skipped without a word.
    Result next(std::vector<std::string> &fields);

    // The 1-based line on which the last record (or malformed row) began.
    std::size_t line() const { return m_recordLine; }
    std::size_t width() const { return m_width; }

private:
    Result parseRecord(std::vector<std::string> &fields);
    void skipLine();

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::size_t m_recordStart = 0;
    std::size_t m_recordLine = 0;
    std::size_t m_width = 0;
};

// True when `bytes` is well-formed UTF-8 without NUL characters.
bool isCleanUtf8(std::string_view bytes);
