/*
 * Reads a KiCad schematic hierarchy into a list of placed components. Each root file and every
 * sheet file it reaches are read through the caller's reader, checked and parsed once, then walked
 * depth first. Each symbol's designator and unit are resolved for the sheet path it sits at, from
 * KiCad 7 per-symbol instances or a KiCad 6 root instance table, and variant overrides can drop it
 * from the bill of materials. The placed symbols are then grouped by designator into components,
 * with the units of one part merged, and each symbol records which components use it. An
 * unreadable, self-containing, unannotated or clashing design returns false with a message.
 */
#include "design/kicadhierarchy.h"

#include "design/design.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

namespace perechen::design::kicad {

namespace fs = std::filesystem;

// Single-root form: the root file's own uuid starts the sheet path, and no variant is applied.
bool readHierarchy(const std::string &rootPath, const FileReader &read, Hierarchy &out, std::string *error)
{
    return readHierarchy({Root{rootPath, {}}}, {}, read, out, error);
}

bool readHierarchy(const std::vector<Root> &roots, const std::string &variant, const FileReader &read,
                   Hierarchy &out, std::string *error)
{
    // Only the annotation messages use this path; with several roots they name the first one.
    const std::string rootPath = roots.empty() ? std::string() : roots.front().path;
    const auto refuse = [&](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    // Cleared up front; on failure it keeps whatever files were read before the error.
    out = {};
    std::map<std::string, std::size_t> byPath;
    // Files are keyed by absolute, normalised path, so a sheet reached by two spellings, or placed
    // twice, is parsed once and shares one index.
    const auto key = [](const std::string &p) { return fs::absolute(fs::path(p)).lexically_normal().string(); };

    // Returns the file's index in out.files, or size_t(-1) with *why set when it cannot be read,
    // is not a schematic or does not parse.
    const auto openFile = [&](const std::string &path, std::string *why) -> std::size_t {
        const std::string k = key(path);
        if (const auto it = byPath.find(k); it != byPath.end())
            return it->second;
        auto f = std::make_unique<File>();
        f->path = path;
        if (!read(path, f->bytes, why))
            return static_cast<std::size_t>(-1);
        if (!recognises(f->bytes)) {
            *why = path + " is not a KiCad schematic: it does not begin with (kicad_sch";
            return static_cast<std::size_t>(-1);
        }
        if (!parseFile(*f, path, why))
            return static_cast<std::size_t>(-1);
        // Files are held by unique_ptr, so Instance pointers and File references taken earlier
        // stay valid while the vector grows.
        out.files.push_back(std::move(f));
        byPath.emplace(k, out.files.size() - 1);
        return out.files.size() - 1;
    };

    std::string why;
    std::vector<std::size_t> rootFiles;
    for (const Root &r : roots) {
        const std::size_t index = openFile(r.path, &why);
        if (index == static_cast<std::size_t>(-1))
            return refuse(why);
        // Comparing indices rather than strings also catches two spellings of one file.
        if (std::find(rootFiles.begin(), rootFiles.end(), index) != rootFiles.end())
            return refuse(r.path + " is named twice as a top-level sheet");
        rootFiles.push_back(index);
    }
    if (rootFiles.empty())
        return refuse("a design without a root sheet");
    // The first root decides the format. When it carries a KiCad 6 root instance table, symbols
    // without a matching KiCad 7 instance are looked up there by path6 plus the symbol uuid.
    const bool kicad6 = out.files[0]->haveRootInstances;
    std::unordered_map<std::string, Instance *> rootInstances;
    if (kicad6) {
        for (Instance &inst : out.files[0]->rootInstances)
            rootInstances.emplace(inst.path, &inst);
    }

    // One symbol as placed at one sheet path, before grouping by designator.
    struct Placed {
        Placement where;
        std::string reference; // UTF-8
        int unit = 1;
        std::string sheet; // the file, for messages
    };
    std::vector<Placed> placed;
    std::vector<std::size_t> stack;

    // KiCad 7+ names an instance by the sheet path from the root's uuid;
    // KiCad 6 by the sheet uuids below the root plus the symbol's own uuid.
    struct Walk {
        std::size_t file;
        // Example: root uuid R and sheet uuid S give path7 "/R/S" and path6 "/S/", so a symbol
        // with uuid U is looked up in the KiCad 6 table as "/S/U".
        std::string path7;
        std::string path6;
        // Set once any sheet above is out of the BOM and passed down. The subtree's symbols are
        // skipped, but its sheets are still opened and counted.
        bool excluded;
    };
    // std::function lets the lambda call itself. The stack holds the files on the current descent
    // only, and a false return leaves the message in why.
    std::function<bool(const Walk &)> walk = [&](const Walk &w) -> bool {
        stack.push_back(w.file);
        File &f = *out.files[w.file];
        // Counts how many sheet instances place this file; editing a shared file's fields later
        // depends on this count.
        ++f.uses;
        for (std::size_t si = 0; si < f.symbols.size(); ++si) {
            Symbol &s = f.symbols[si];
            if (w.excluded)
                continue;
            Placed p;
            p.where.file = w.file;
            p.where.symbol = si;
            p.where.sheetPath = w.path7;
            p.unit = s.unit;
            p.sheet = f.path;
            // The Reference field is only the fallback for when no instance matches this path.
            for (const Field &field : s.fields) {
                if (field.name == "Reference")
                    p.reference = field.value;
            }
            bool found = false;
            bool inBom = s.inBom;
            for (const Instance &inst : s.instances) {
                if (inst.path == w.path7) {
                    p.reference = inst.reference;
                    // A unit of zero or less in the instance falls back to the symbol's own unit.
                    p.unit = inst.unit > 0 ? inst.unit : s.unit;
                    found = true;
                    if (const VariantOverride *v = variant.empty() ? nullptr : inst.variant(variant)) {
                        p.where.variant = v;
                        // inBom in an override is tri-state: a negative value keeps the symbol's
                        // setting, and 0 or 1 replaces it. A dnp of 1 excludes the symbol whatever
                        // inBom says.
                        inBom = v->inBom >= 0 ? v->inBom == 1 : inBom;
                        if (v->dnp == 1)
                            inBom = false;
                    }
                    break;
                }
            }
            if (!inBom)
                continue;
            // Reached only for symbols kept in the BOM. The KiCad 6 instance is stored so that
            // value and footprint can be read and edited per instance.
            if (!found && kicad6) {
                if (const auto it = rootInstances.find(w.path6 + s.uuid); it != rootInstances.end()) {
                    p.reference = it->second->reference;
                    p.unit = it->second->unit > 0 ? it->second->unit : s.unit;
                    p.where.kicad6 = it->second;
                }
            }
            placed.push_back(std::move(p));
        }
        for (const SheetRef &sheet : f.sheets) {
            const fs::path base = fs::path(f.path).parent_path();
            // Sheet file names are taken relative to the parent file's directory.
            const std::string childPath = (base / fs::path(sheet.file)).lexically_normal().string();
            std::string childWhy;
            const std::size_t child = openFile(childPath, &childWhy);
            File &parent = *out.files[w.file];
            if (child == static_cast<std::size_t>(-1)) {
                why = parent.path + ": line " + std::to_string(sheet.line) + ": the sheet file " + sheet.file
                      + " cannot be read: " + childWhy;
                return false;
            }
            // Only an ancestor on the current descent counts as a loop; the same file placed on
            // two branches is allowed and reused.
            if (std::find(stack.begin(), stack.end(), child) != stack.end()) {
                why = parent.path + ": line " + std::to_string(sheet.line) + ": the sheet file " + sheet.file
                      + " contains itself";
                return false;
            }
            // Only the sheet instance whose path equals this parent's path7 can apply a variant
            // override to the sheet.
            bool inBom = sheet.inBom;
            for (const Instance &inst : sheet.instances) {
                const VariantOverride *v = variant.empty() || inst.path != w.path7 ? nullptr : inst.variant(variant);
                if (v != nullptr) {
                    inBom = v->inBom >= 0 ? v->inBom == 1 : inBom;
                    if (v->dnp == 1)
                        inBom = false;
                }
            }
            if (!walk({child, w.path7 + "/" + sheet.uuid, w.path6 + sheet.uuid + "/", w.excluded || !inBom}))
                return false;
        }
        // Popped only on success; after a failure the whole read is abandoned.
        stack.pop_back();
        return true;
    };
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const File &root = *out.files[rootFiles[i]];
        // A root's path7 starts at the caller's uuid or else the file's own; path6 starts empty
        // below the root.
        if (!walk({rootFiles[i], "/" + (roots[i].uuid.empty() ? root.uuid : roots[i].uuid), "/", false}))
            return refuse(why);
    }

    // The units of one part share its designator; anything else sharing one
    // is a design KiCad has not annotated.
    std::vector<std::string> unannotated;
    std::vector<std::string> duplicates;
    // Designators compare as the program's records give them: in
    // Windows-1251, without the blanks around them.
    std::map<std::string, std::size_t> byReference;
    std::set<std::pair<std::string, int>> unitsSeen;
    // Example: U1 unit 1 and U1 unit 2 of one lib id become one component with two units. A second
    // U1 unit 1, or a U1 with another lib id, is a duplicate.
    for (const Placed &p : placed) {
        const Symbol &s = out.files[p.where.file]->symbols[p.where.symbol];
        std::string refDes = toCp1251(p.reference, nullptr);
        const std::string key(designatorKey(refDes));
        // A blank designator, or one ending in '?' such as R?, marks the design unannotated and is
        // never checked for duplicates.
        if (key.empty() || key.back() == '?') {
            if (std::find(unannotated.begin(), unannotated.end(), p.reference) == unannotated.end())
                unannotated.push_back(key.empty() ? std::string("(empty)") : p.reference);
            continue;
        }
        // Checked only for annotated designators, against their byte length in Windows-1251.
        if (refDes.size() > kRecordRefDesBytes)
            return refuse(p.sheet + ": line " + std::to_string(s.line) + ": " + designatorTooLong(refDes));
        const auto it = byReference.find(key);
        if (it == byReference.end()) {
            // unitsSeen holds (designator, unit) pairs, so a later placement with a unit already
            // seen fails to insert below.
            unitsSeen.emplace(key, p.unit);
            byReference.emplace(key, out.components.size());
            PlacedComponent c;
            c.refDes = std::move(refDes);
            c.type = toCp1251(s.libId, nullptr);
            c.units.push_back(p.where);
            out.components.push_back(std::move(c));
            continue;
        }
        PlacedComponent &c = out.components[it->second];
        const Placement &firstUnit = c.units.front();
        // Compared against the lib id of the component's first unit.
        const bool clash = out.files[firstUnit.file]->symbols[firstUnit.symbol].libId != s.libId
                           || !unitsSeen.emplace(key, p.unit).second;
        if (clash) {
            if (std::find(duplicates.begin(), duplicates.end(), p.reference) == duplicates.end())
                duplicates.push_back(p.reference);
            continue;
        }
        c.units.push_back(p.where);
    }
    // Lists at most 20 names: 25 names give the first 20, then " and 5 more".
    const auto list = [](const std::vector<std::string> &names) {
        std::string s;
        for (std::size_t i = 0; i < names.size() && i < 20; ++i)
            s += (i > 0 ? ", " : "") + names[i];
        if (names.size() > 20)
            s += " and " + std::to_string(names.size() - 20) + " more";
        return s;
    };
    // Unannotated designators are reported before duplicates.
    if (!unannotated.empty())
        return refuse(rootPath + " is not fully annotated (" + list(unannotated)
                      + "): annotate the schematic in KiCad first");
    if (!duplicates.empty())
        return refuse(rootPath + ": different symbols share the designators " + list(duplicates)
                      + ": annotate the schematic in KiCad first");
    // Back-links from each symbol to every component that places it. A symbol in a sheet used
    // twice gets both components, so an edit can rebuild every view that shows it.
    for (std::size_t i = 0; i < out.components.size(); ++i) {
        for (const Placement &u : out.components[i].units)
            out.files[u.file]->symbols[u.symbol].users.push_back(i);
    }
    return true;
}


} // namespace perechen::design::kicad
