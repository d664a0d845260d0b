#include "host/design.h"

#include "host/kicadschematic.h"
#include "host/pcadschematic.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace perechen::host {

bool readDesignFile(const std::string &path, std::string &bytes, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr)
            *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        if (error != nullptr)
            *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes = std::move(all).str();
    return true;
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
