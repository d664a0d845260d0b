#pragma once

#include <functional>
#include <string>
#include <vector>

// A KiCad project file (.kicad_pro, JSON): what the program needs of it to
// read the design it belongs to.
namespace perechen::design::kicad {

// A root sheet of a design: its file and the uuid its instance paths begin
// with, which KiCad 10 may give differently from the file's own uuid; an
// empty uuid means the file's own.
struct Root {
    std::string path;
    std::string uuid;
};

struct VariantName {
    std::string name;        // UTF-8
    std::string description; // UTF-8
};

struct Project {
    std::string path;
    // KiCad 10 lists them in "schematic"."top_level_sheets"; an older
    // project has one: the schematic of the project's own base name.
    std::vector<Root> roots; // paths with the project's folder
    std::vector<VariantName> variants;
};

using ProjectReader = std::function<bool(const std::string &path, std::string &bytes, std::string *error)>;

// Reads the project file at path; false with *error naming it when it is no
// JSON object or its lists are not what KiCad writes.
bool readProject(const std::string &path, const ProjectReader &read, Project &out, std::string *error);

// The project a schematic belongs to: the .kicad_pro in its folder of the
// same base name, else the only .kicad_pro there; empty when there is none
// (or several of other names).
std::string projectBeside(const std::string &schematic);

// Whether a and b name the same file (by their absolute, normalised paths).
bool samePath(const std::string &a, const std::string &b);

} // namespace perechen::design::kicad
