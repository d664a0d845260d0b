#include "design/kicad/kicadhierarchy.h"

#include "design/textcodec.h"

#include "design/design.h"
#include "design/designfile.h"
#include "design/filestamps.h"
#include "design/sexpr/sexpr.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>

#include <sys/stat.h>

namespace perechen::design::kicad {

namespace fs = std::filesystem;

namespace {

// What makes two names one file: its device and inode, so a symbolic link,
// a hard link or "./x" beside "x" is read once. A name that cannot be
// looked at (a reader that is no file system) is its own, normalised.
std::string identityOf(const std::string &path)
{
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0)
        return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return "name " + fs::absolute(fs::path(path)).lexically_normal().string();
}

} // namespace

bool readHierarchy(const std::string &rootPath, const FileReader &read, Hierarchy &out, std::string *error)
{
    return readHierarchy({Root{rootPath, {}}}, {}, read, out, error);
}

bool readHierarchy(const std::vector<Root> &roots, const std::string &variant, const FileReader &read,
                   Hierarchy &out, std::string *error, bool keepBytes)
{
    const std::string rootPath = roots.empty() ? std::string() : roots.front().path;
    const auto refuse = [&](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    out = {};
    std::map<std::string, std::size_t> byIdentity;
    sexpr::Tree scratch;
    // The room each file is read into when its bytes are let go of: the
    // next file is read where the last one was, still in the cache.
    std::string room;

    const auto openFile = [&](const std::string &path, std::string *why) -> std::size_t {
        const std::string identity = identityOf(path);
        if (const auto it = byIdentity.find(identity); it != byIdentity.end())
            return it->second;
        auto f = std::make_unique<File>();
        f->path = path;
        if (!keepBytes)
            f->bytes.swap(room);
        const auto letGo = [&] {
            if (!keepBytes)
                f->bytes.swap(room);
        };
        if (!read(path, f->bytes, why)) {
            letGo();
            return static_cast<std::size_t>(-1);
        }
        if (!recognises(f->bytes)) {
            *why = path + " is not a KiCad schematic: it does not begin with (kicad_sch";
            letGo();
            return static_cast<std::size_t>(-1);
        }
        if (!parseFile(*f, path, why, &scratch)) {
            letGo();
            return static_cast<std::size_t>(-1);
        }
        if (!keepBytes) {
            f->read = {true, f->bytes.size(), contentDigest(f->bytes)};
            letGo();
        }
        out.files.push_back(std::move(f));
        byIdentity.emplace(identity, out.files.size() - 1);
        return out.files.size() - 1;
    };

    std::string why;
    std::vector<std::size_t> rootFiles;
    for (const Root &r : roots) {
        const std::size_t index = openFile(r.path, &why);
        if (index == static_cast<std::size_t>(-1))
            return refuse(why);
        if (std::find(rootFiles.begin(), rootFiles.end(), index) != rootFiles.end())
            return refuse(r.path + " is named twice as a top-level sheet");
        rootFiles.push_back(index);
    }
    if (rootFiles.empty())
        return refuse("a design without a root sheet");
    const bool kicad6 = out.files[0]->haveRootInstances;
    std::unordered_map<std::string, RootInstance *> rootInstances;
    if (kicad6) {
        for (RootInstance &inst : out.files[0]->rootInstances)
            rootInstances.emplace(*inst.path, &inst);
    }

    static const std::string noReference;
    struct Placed {
        Placement where;
        const std::string *reference = &noReference; // UTF-8, in the file model
    };
    std::vector<Placed> placed;

    // KiCad 7+ names an instance by the sheet path from the root's uuid;
    // KiCad 6 by the sheet uuids below the root plus the symbol's own uuid.
    // Both paths are one text each, grown on the way down and cut on the way
    // up: a deep chain of sheets costs its depth, not its depth squared.
    std::string path7;
    std::string path6;
    // The sheets being walked, root first, without recursion: a chain of
    // sheets as deep as the bound allows must not exhaust the stack.
    struct Frame {
        std::size_t file;
        std::size_t nextSheet;
        std::size_t path7Size;
        std::size_t path6Size;
        bool excluded;
    };
    std::vector<Frame> frames;
    std::vector<bool> walking; // by file: on the way from the root to here
    std::size_t instances = 0;
    const auto tooMany = [&] {
        return rootPath + " holds more than " + std::to_string(kMaxDesignInstances)
               + " component and sheet instances (sheets used within sheets multiply them); the program "
                 "reads designs of at most "
               + std::to_string(kMaxDesignInstances);
    };
    const auto enter = [&](std::size_t file, bool excluded) {
        File &f = *out.files[file];
        ++f.uses;
        instances += f.symbols.size();
        if (instances > kMaxDesignInstances)
            return false;
        walking.resize(out.files.size(), false);
        walking[file] = true;
        frames.push_back({file, 0, path7.size(), path6.size(), excluded});
        const auto sheetPath = static_cast<std::uint32_t>(out.sheetPaths.size());
        if (!excluded)
            out.sheetPaths.push_back(path7);
        // The file holds each of its texts once: a field named Reference
        // has the name at that text's address.
        const auto named = f.texts.find("Reference");
        const std::string *referenceName = named != f.texts.end() ? &*named : nullptr;
        for (std::size_t si = 0; si < f.symbols.size(); ++si) {
            Symbol &s = f.symbols[si];
            if (excluded)
                continue;
            Placed p;
            p.where.file = file;
            p.where.symbol = si;
            p.where.sheetPath = sheetPath;
            p.where.unit = s.unit;
            for (const Field &field : f.fieldsOf(s)) {
                if (field.name == referenceName)
                    p.reference = field.value;
            }
            bool found = false;
            bool inBom = s.inBom;
            for (const Instance &inst : f.instancesOf(s)) {
                if (*inst.path == path7) {
                    p.reference = &inst.reference;
                    p.where.unit = inst.unit > 0 ? inst.unit : s.unit;
                    found = true;
                    if (const VariantOverride *v = variant.empty() ? nullptr : inst.variant(variant)) {
                        p.where.variant = v;
                        inBom = v->inBom >= 0 ? v->inBom == 1 : inBom;
                        if (v->dnp == 1)
                            inBom = false;
                    }
                    break;
                }
            }
            if (!inBom)
                continue;
            if (!found && kicad6) {
                if (const auto it = rootInstances.find(path6 + std::string(f.uuidOf(s))); it != rootInstances.end()) {
                    p.reference = &it->second->reference;
                    p.where.unit = it->second->unit > 0 ? it->second->unit : s.unit;
                    p.where.kicad6 = it->second;
                }
            }
            placed.push_back(std::move(p));
        }
        return true;
    };
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const File &root = *out.files[rootFiles[i]];
        path7 = "/" + (roots[i].uuid.empty() ? root.uuid : roots[i].uuid);
        path6 = "/";
        if (!enter(rootFiles[i], false))
            return refuse(tooMany());
        while (!frames.empty()) {
            Frame &frame = frames.back();
            const File &parent = *out.files[frame.file];
            if (frame.nextSheet == parent.sheets.size()) {
                walking[frame.file] = false;
                frames.pop_back();
                if (!frames.empty()) {
                    path7.resize(frames.back().path7Size);
                    path6.resize(frames.back().path6Size);
                }
                continue;
            }
            const SheetRef &sheet = parent.sheets[frame.nextSheet++];
            bool inBom = sheet.inBom;
            for (const Instance &inst : sheet.instances) {
                const VariantOverride *v = variant.empty() || *inst.path != path7 ? nullptr : inst.variant(variant);
                if (v != nullptr) {
                    inBom = v->inBom >= 0 ? v->inBom == 1 : inBom;
                    if (v->dnp == 1)
                        inBom = false;
                }
            }
            const bool excluded = frame.excluded || !inBom;
            if (++instances > kMaxDesignInstances)
                return refuse(tooMany());
            const fs::path base = fs::path(parent.path).parent_path();
            const std::string childPath = (base / fs::path(sheet.file)).lexically_normal().string();
            std::string childWhy;
            const std::size_t child = openFile(childPath, &childWhy);
            if (child == static_cast<std::size_t>(-1))
                return refuse(parent.path + ": line " + std::to_string(sheet.line) + ": the sheet file " + sheet.file
                              + " cannot be read: " + childWhy);
            if (child < walking.size() && walking[child])
                return refuse(parent.path + ": line " + std::to_string(sheet.line) + ": the sheet file " + sheet.file
                              + " contains itself");
            path7 += "/" + sheet.uuid;
            path6 += sheet.uuid + "/";
            if (!enter(child, excluded))
                return refuse(tooMany());
        }
    }

    // The units of one part share its designator; anything else sharing one
    // is a design KiCad has not annotated.
    std::vector<std::string> unannotated;
    std::vector<std::string> duplicates;
    // Designators compare as the program's records give them: in
    // Windows-1251, without the blanks around them.
    std::unordered_map<std::string, std::size_t> &byReference = out.index;
    byReference.reserve(placed.size());
    out.components.reserve(placed.size());
    for (Placed &p : placed) {
        const Symbol &s = out.files[p.where.file]->symbols[p.where.symbol];
        std::string refDes = toCp1251(*p.reference, nullptr);
        const std::string key(designatorKey(refDes));
        if (key.empty() || key.back() == '?') {
            if (std::find(unannotated.begin(), unannotated.end(), *p.reference) == unannotated.end())
                unannotated.push_back(key.empty() ? std::string("(empty)") : *p.reference);
            continue;
        }
        if (refDes.size() > kRecordRefDesBytes) {
            // The line is counted in the file's bytes, read again if let go of.
            File &f = *out.files[p.where.file];
            std::string why;
            if (f.read.letGo && !read(f.path, f.bytes, &why))
                return refuse(f.path + ": " + designatorTooLong(refDes));
            return refuse(f.path + ": line " + std::to_string(lineOf(f, s)) + ": " + designatorTooLong(refDes));
        }
        const auto [it, added] = byReference.try_emplace(key, out.components.size());
        if (added) {
            PlacedComponent c;
            c.refDes = std::move(refDes);
            c.type = toCp1251(*s.libId, nullptr);
            c.units.push_back(std::move(p.where));
            out.components.push_back(std::move(c));
            continue;
        }
        PlacedComponent &c = out.components[it->second];
        const Placement &firstUnit = c.units.front();
        const bool clash = *out.files[firstUnit.file]->symbols[firstUnit.symbol].libId != *s.libId
                           || std::any_of(c.units.begin(), c.units.end(),
                                          [&](const Placement &u) { return u.unit == p.where.unit; });
        if (clash) {
            if (std::find(duplicates.begin(), duplicates.end(), *p.reference) == duplicates.end())
                duplicates.push_back(*p.reference);
            continue;
        }
        c.units.push_back(std::move(p.where));
    }
    const auto list = [](const std::vector<std::string> &names) {
        std::string s;
        for (std::size_t i = 0; i < names.size() && i < 20; ++i)
            s += (i > 0 ? ", " : "") + names[i];
        if (names.size() > 20)
            s += " and " + std::to_string(names.size() - 20) + " more";
        return s;
    };
    if (!unannotated.empty())
        return refuse(rootPath + " is not fully annotated (" + list(unannotated)
                      + "): annotate the schematic in KiCad first");
    if (!duplicates.empty())
        return refuse(rootPath + ": different symbols share the designators " + list(duplicates)
                      + ": annotate the schematic in KiCad first");
    return true;
}


} // namespace perechen::design::kicad
