#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace perechen::design {

// Byte range [begin, end) of a file as read.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Layout of the parenthesised text formats, for edits that fit in: where the
// line holding pos begins, the blanks that indent it up to pos, and the line
// ending the file uses (that of its first line: "\r\n" or "\n").
std::size_t lineStart(std::string_view bytes, std::size_t pos);
std::string indentOf(std::string_view bytes, std::size_t pos);
bool onlyBlanksBefore(std::string_view bytes, std::size_t pos);
std::string lineEndingOf(std::string_view bytes);
// The line ending of the line holding pos; that of the file when the line
// is its last and has none.
std::string lineEndingAt(std::string_view bytes, std::size_t pos);
// The line feeds in [from, to) of bytes: pos stands on line 1 + lineFeeds(bytes, 0, pos).
std::size_t lineFeeds(std::string_view bytes, std::size_t from, std::size_t to);

// Why a file whose lines end in a bare CR (the old Macintosh way) is not
// read, naming it, or an empty text: its lines would all count as one, and
// every message would name the wrong line.
std::string bareCrRefusal(const std::string &name, std::string_view bytes);

// Where a removed parenthesised form is cut from a file's bytes: its whole
// line when it stands alone on it, else the form and the blanks before it.
Span removalSpan(std::string_view bytes, Span form);

// A text as the S-expression formats write it: in double quotes, with quotes,
// backslashes and line breaks escaped.
std::string quoteEscaped(std::string_view text);

} // namespace perechen::design
