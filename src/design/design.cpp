#include "design/design.h"

#include "design/designfile.h"
#include "design/kicad/kicadschematic.h"
#include "design/pcad/pcadschematic.h"
#include "design/textcodec.h"

#include <cctype>
#include <filesystem>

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

namespace {

bool endsWith(const std::string &text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string designFileFor(const std::string &path)
{
    if (!endsWith(path, ".xml"))
        return path;
    std::filesystem::path project(path);
    project.replace_extension(".kicad_pro");
    std::error_code ec;
    if (std::filesystem::is_regular_file(project, ec))
        return project.string();
    std::filesystem::path root(path);
    root.replace_extension(".kicad_sch");
    if (std::filesystem::is_regular_file(root, ec))
        return root.string();
    return path;
}

bool designVariants(const std::string &path, std::vector<std::string> &names, std::string *error)
{
    names.clear();
    const std::string design = designFileFor(path);
    if (endsWith(design, ".kicad_pro") || endsWith(design, ".kicad_sch"))
        return KicadSchematic::variantNames(design, names, error);
    return true;
}

std::unique_ptr<Design> loadDesign(const std::string &path, std::string *error, const std::string &variant)
{
    return loadDesign(path, readDesignFile, error, variant, true);
}

std::unique_ptr<Design> loadDesign(const std::string &path, const FileReader &read, std::string *error,
                                   const std::string &variant, bool filesOnDisk)
{
    if (const std::string design = designFileFor(path); design != path)
        return loadDesign(design, read, error, variant, filesOnDisk);
    if (endsWith(path, ".kicad_pro"))
        return KicadSchematic::open(path, variant, read, error, filesOnDisk);
    std::string bytes;
    if (!read(path, bytes, error))
        return nullptr;
    if (KicadSchematic::recognises(bytes)) {
        // The root as read here, not read a second time: the reader's
        // memory is held to a few times the files' size.
        return KicadSchematic::open(
            path, variant,
            [&, root = true](const std::string &file, std::string &out, std::string *why) mutable {
                if (root && file == path) {
                    root = false;
                    out = std::move(bytes);
                    return true;
                }
                return read(file, out, why);
            },
            error, filesOnDisk);
    }
    if (!variant.empty()) {
        if (error != nullptr)
            *error = "unknown design variant \"" + variant + "\": only KiCad designs have variants, and " + path
                     + " is none";
        return nullptr;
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
        return PcadSchematic::load(path, std::move(bytes), error);
    if (error != nullptr) {
        if (endsWith(path, ".xml"))
            *error = path + " is taken for a KiCad netlist, but no project (.kicad_pro) or schematic (.kicad_sch) of its base name lies beside it";
        else if (startsWith("EESchema Schematic File"))
            *error = path + " is a KiCad 5 schematic: open it in KiCad 6 or later and save it, then open the .kicad_sch";
        else if (startsWith("(kicad_pcb"))
            *error = path + " is a KiCad board, not a schematic: open the project's root .kicad_sch";
        else
            *error = path + " is neither a P-CAD ASCII schematic (ACCEL_ASCII) nor a KiCad schematic (kicad_sch)";
    }
    return nullptr;
}

} // namespace perechen::design
