#pragma once

#include "design/kicad/kicadfile.h"
#include "design/kicad/kicadproject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace perechen::design::kicad {

// A placed unit of a component: a symbol of a file of the hierarchy.
struct Placement {
    std::size_t file = 0;
    std::size_t symbol = 0;
    RootInstance *kicad6 = nullptr; // the root's entry for this instance
    std::uint32_t sheetPath = 0; // in Hierarchy::sheetPaths
    int unit = 1;                // the unit the instance places
    const VariantOverride *variant = nullptr; // the chosen variant's changes to it
};

// The symbols of the hierarchy's instances that share one designator: a
// sheet used twice gives its symbols twice, the units of one part make one
// component, and symbols left out of the bill of materials make none.
struct PlacedComponent {
    std::string refDes; // Windows-1251
    std::string type;   // the lib_id, Windows-1251
    std::vector<Placement> units;
};

struct Hierarchy {
    std::vector<std::unique_ptr<File>> files; // root first
    std::vector<PlacedComponent> components;
    // The sheet uuids from the root's down to each sheet instance walked, as
    // KiCad 7+ names an instance: one text for all the symbols it places.
    std::vector<std::string> sheetPaths;
    // The components by their designators, as designatorKey gives them.
    std::unordered_map<std::string, std::size_t> index;
};

// Gives the bytes of a file of the design, or false with *error set.
using FileReader = std::function<bool(const std::string &path, std::string &bytes, std::string *error)>;

// Reads the hierarchy from its root file and checks it: every sheet file
// readable and no sheet inside itself, every designator annotated, fitting
// the records and shared only by the units of one part. On refusal returns
// false with a message naming the file (and the line where one is to blame).
bool readHierarchy(const std::string &rootPath, const FileReader &read, Hierarchy &out, std::string *error);

// The same for a design of several root sheets, each walked in turn, as the
// design variant `variant` gives it (empty: the base design): its in-BOM and
// DNP changes decide which symbols are components, and each placement
// carries its changes to the fields. The files read stay in out.files also
// on refusal. Without `keepBytes` each file's bytes are let go of once it
// is read (File::read says what was read): the files are then read one
// after the other into the same room.
bool readHierarchy(const std::vector<Root> &roots, const std::string &variant, const FileReader &read,
                   Hierarchy &out, std::string *error, bool keepBytes = true);

} // namespace perechen::design::kicad
