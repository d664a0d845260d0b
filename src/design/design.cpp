#include "design/design.h"

#include "design/designfile.h"
#include "design/kicadschematic.h"
#include "design/pcadschematic.h"
#include "design/textcodec.h"

#include <cctype>

namespace perechen::design {

std::string_view designatorKey(std::string_view refDes)
{
    refDes = refDes.substr(0, refDes.find('\0'));
    const std::size_t first = refDes.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return refDes.substr(first, refDes.find_last_not_of(' ') - first + 1);
}

std::string designatorTooLong(std::string_view refDes)
{
    return "the designator \"" + utf8FromCp1251(refDes.substr(0, 20)) + "...\" is " + std::to_string(refDes.size())
           + " bytes long; the program's records hold at most " + std::to_string(kRecordRefDesBytes);
}

std::unique_ptr<Design> loadDesign(const std::string &path, std::string *error)
{
    std::string bytes;
    if (!readDesignFile(path, bytes, error))
        return nullptr;
    if (KicadSchematic::recognises(bytes)) {
        // The root as read here, not read a second time: the reader's
        // memory is held to a few times the files' size.
        return KicadSchematic::load(
            path,
            [&, root = true](const std::string &file, std::string &out, std::string *why) mutable {
                if (root && file == path) {
                    root = false;
                    out = std::move(bytes);
                    return true;
                }
                return readDesignFile(file, out, why);
            },
            error);
    }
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

} // namespace perechen::design
