#include "host/design.h"

#include "host/kicadschematic.h"
#include "host/pcadschematic.h"
#include "host/textcodec.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace perechen::host {

std::string designatorTooLong(std::string_view refDes)
{
    return "the designator \"" + utf8FromCp1251(refDes.substr(0, 20)) + "...\" is " + std::to_string(refDes.size())
           + " bytes long; the program's records hold at most " + std::to_string(kRecordRefDesBytes);
}

std::size_t lineStart(std::string_view b, std::size_t pos)
{
    while (pos > 0 && b[pos - 1] != '\n')
        --pos;
    return pos;
}

std::string indentOf(std::string_view b, std::size_t pos)
{
    const std::size_t ls = lineStart(b, pos);
    std::size_t e = ls;
    while (e < pos && (b[e] == ' ' || b[e] == '\t'))
        ++e;
    return std::string(b.substr(ls, e - ls));
}

bool onlyBlanksBefore(std::string_view b, std::size_t pos)
{
    return indentOf(b, pos).size() == pos - lineStart(b, pos);
}

std::string lineEndingOf(std::string_view b)
{
    const std::size_t lf = b.find('\n');
    return lf != std::string_view::npos && lf > 0 && b[lf - 1] == '\r' ? "\r\n" : "\n";
}

Span removalSpan(std::string_view b, Span form)
{
    const std::size_t formLine = lineStart(b, form.begin);
    const bool alone = onlyBlanksBefore(b, form.begin);
    std::size_t after = form.end;
    while (after < b.size() && (b[after] == ' ' || b[after] == '\t'))
        ++after;
    const bool lineEndsHere = after == b.size() || b[after] == '\n' || b[after] == '\r';
    if (alone && lineEndsHere) {
        if (after < b.size() && b[after] == '\r')
            ++after;
        if (after < b.size() && b[after] == '\n')
            ++after;
        return {formLine, after};
    }
    std::size_t begin = form.begin;
    while (begin > 0 && (b[begin - 1] == ' ' || b[begin - 1] == '\t'))
        --begin;
    return {begin, form.end};
}

std::string quoteEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

std::unique_ptr<Design> loadDesign(const std::string &path, std::string *error)
{
    std::string bytes;
    if (!readDesignFile(path, bytes, error))
        return nullptr;
    if (KicadSchematic::recognises(bytes))
        return KicadSchematic::load(path, error);
    const auto startsWith = [&](std::string_view head) {
        if (bytes.size() < head.size())
            return false;
        for (std::size_t i = 0; i < head.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(bytes[i])) != std::tolower(static_cast<unsigned char>(head[i])))
                return false;
        }
        return true;
    };
    // P-CAD's reader has its own words for the files it almost reads.
    if (startsWith("ACCEL_ASCII") || bytes.empty() || bytes.find('\0') != std::string::npos)
        return PcadSchematic::load(path, error);
    if (error != nullptr) {
        if (startsWith("EESchema Schematic File"))
            *error = path + " is a KiCad 5 schematic: open it in KiCad 6 or later and save it, then open the .kicad_sch";
        else if (startsWith("(kicad_pcb"))
            *error = path + " is a KiCad board, not a schematic: open the project's root .kicad_sch";
        else
            *error = path + " is neither a P-CAD ASCII schematic (ACCEL_ASCII) nor a KiCad schematic (kicad_sch)";
    }
    return nullptr;
}

} // namespace perechen::host
