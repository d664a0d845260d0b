#pragma once

// Generates P-CAD ASCII and KiCad schematics of any size for the benchmarks: a mix of
// resistors, capacitors, inductors, diodes, transistors, chips (drawn as two
// gates) and connectors, each with the seven naming attributes, placed on
// sheets of 200 symbols. Texts are Windows-1251, lines end in CR LF.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace perechen::bench {

// With `distinctValues`, values vary from component to component (a number
// put in front of them), so that most components start an entry of their own
// instead of joining a few long ones.
inline std::string generateDesign(int components, bool distinctValues = false)
{
    struct Kind {
        const char *prefix;
        const char *compRef;
        const char *title; // Windows-1251
        const char *type;
        const char *value;
        int gates;
    };
    static const Kind kinds[] = {
        {"R", "RES_0805", "\xD0\xE5\xE7\xE8\xF1\xF2\xEE\xF0", "0805", "10k 5%", 1},
        {"R", "RES_0603", "\xD0\xE5\xE7\xE8\xF1\xF2\xEE\xF0", "0603", "4k7", 1},
        {"C", "CAP_0805", "\xCA\xEE\xED\xE4\xE5\xED\xF1\xE0\xF2\xEE\xF0", "0805", "0.1u 50V 10%", 1},
        {"C", "CAP_TANT", "\xCA\xEE\xED\xE4\xE5\xED\xF1\xE0\xF2\xEE\xF0", "TAJB", "10u 16V 10%", 1},
        {"L", "IND_1210", "\xC4\xF0\xEE\xF1\xF1\xE5\xEB\xFC", "1210", "10uH 10%", 1},
        {"VD", "1N4148", "\xC4\xE8\xEE\xE4", "1N4148", "", 1},
        {"VT", "BC847", "\xD2\xF0\xE0\xED\xE7\xE8\xF1\xF2\xEE\xF0", "BC847C", "", 1},
        {"DD", "74HC00", "\xCC\xE8\xEA\xF0\xEE\xF1\xF5\xE5\xEC\xE0", "SN74HC00D", "", 2},
        {"XP", "PLS10", "\xC2\xE8\xEB\xEA\xE0", "PLS-10", "", 1},
    };
    constexpr int kindCount = sizeof kinds / sizeof kinds[0];
    const std::string eol = "\r\n";
    std::string out;
    out.reserve(static_cast<std::size_t>(components) * 700 + 4096);
    out += "ACCEL_ASCII \"C:\\Bench\\generated.sch\"" + eol + eol;
    out += "(asciiHeader" + eol + "  (asciiVersion 3 0)" + eol + "  (fileUnits Mil)" + eol + ")" + eol + eol;
    out += "(library \"Library_1\"" + eol;
    for (const Kind &k : kinds) {
        out += std::string("  (compDef \"") + k.compRef + "\"" + eol + "    (compHeader (numParts "
               + std::to_string(k.gates) + ") (refDesPrefix \"" + k.prefix + "\"))" + eol + "  )" + eol;
    }
    out += ")" + eol + eol + "(netlist \"Netlist_1\"" + eol;
    std::string sheets;
    // Kinds share prefixes (two resistors, two capacitors): numbering is per
    // prefix so that every designator stays unique.
    std::map<std::string, int> counters;
    int placed = 0;
    for (int i = 0; i < components; ++i) {
        const int kindIndex = i % kindCount;
        const Kind &k = kinds[kindIndex];
        const std::string ref = k.prefix + std::to_string(++counters[k.prefix]);
        out += "  (compInst \"" + ref + "\"" + eol;
        out += std::string("    (compRef \"") + k.compRef + "\")" + eol;
        out += std::string("    (attr \"Title\" \"") + k.title + "\")" + eol;
        out += std::string("    (attr \"Type\" \"") + k.type + "\")" + eol;
        out += "    (attr \"SType\" \"\")" + eol;
        const std::string value =
            distinctValues && *k.value ? std::to_string(i / kindCount % 997 + 1) + k.value : std::string(k.value);
        out += "    (attr \"Value\" \"" + value + "\")" + eol;
        out += "    (attr \"Addit\" \"\")" + eol;
        out += "    (attr \"Docum\" \"\")" + eol;
        out += "    (attr \"Note\" \"\")" + eol;
        out += "  )" + eol;
        for (int g = 1; g <= k.gates; ++g) {
            if (placed % 200 == 0) {
                if (placed > 0)
                    sheets += "  )" + eol;
                sheets += "  (sheet \"Sheet" + std::to_string(placed / 200 + 1) + "\"" + eol;
            }
            sheets += std::string("    (symbol (symbolRef \"") + k.compRef + "\") (refDesRef \"" + ref
                      + "\") (partNum " + std::to_string(g) + ") (pt " + std::to_string(placed % 200 * 100)
                      + "mil 1000mil)" + eol;
            sheets += "      (attr \"Value\" \"\" (pt 0mil -150mil) (isVisible True))" + eol + "    )" + eol;
            ++placed;
        }
    }
    if (placed > 0)
        sheets += "  )" + eol;
    out += ")" + eol + eol + "(schematicDesign \"SchematicDesign_1\"" + eol + sheets + ")" + eol;
    return out;
}

// The same components as a KiCad 8 hierarchy: a root schematic naming a
// sheet per 200 placed symbols, the chips placed as two units, each symbol
// with KiCad's five fields and the six naming fields, valued as the P-CAD
// design's attributes (an empty Value where it has none), so that both give
// the same list and only the reading differs. A sheet holds 180
// components, 20 times the nine kinds, so from 400 placed symbols on the
// second sheet is the first one's file used again, its symbols carrying a
// reference for each use. Gives the files by name; the root is
// "design.kicad_sch". UTF-8, lines end in LF. With `eskdFields` every symbol
// carries the LibreOffice ESKD templates' fields instead of the naming
// fields (`Тип` "class word {group title}", `Наименование` with a template
// of the value, `Документ`, `Примечание`), made to give the same list.
inline std::map<std::string, std::string> generateKicadDesign(int components, bool eskdFields = false)
{
    struct Kind {
        const char *prefix;
        const char *libId;
        const char *footprint;
        const char *title; // UTF-8
        const char *type;
        const char *value;
        int units;
        const char *groupTitle; // the class table's, so both field sets give one list
    };
    static const Kind kinds[] = {
        {"R", "Device:R", "Resistor_SMD:R_0805_2012Metric", "Резистор", "0805", "10k 5%", 1, "Резисторы"},
        {"R", "Device:R", "Resistor_SMD:R_0603_1608Metric", "Резистор", "0603", "4k7", 1, "Резисторы"},
        {"C", "Device:C", "Capacitor_SMD:C_0805_2012Metric", "Конденсатор", "0805", "0.1u 50V 10%", 1, "Конденсаторы"},
        {"C", "Device:C_Polarized", "Capacitor_Tantalum_SMD:CP_EIA-3528-21_Kemet-B", "Конденсатор", "TAJB", "10u 16V 10%", 1,
         "Конденсаторы"},
        {"L", "Device:L", "Inductor_SMD:L_1210_3225Metric", "Дроссель", "1210", "10uH 10%", 1, "Дроссели"},
        {"VD", "Diode:1N4148W", "Diode_SMD:D_SOD-123", "Диод", "1N4148", "", 1, "Диоды"},
        {"VT", "Transistor_BJT:BC847", "Package_TO_SOT_SMD:SOT-23", "Транзистор", "BC847C", "", 1, "Транзисторы"},
        {"DD", "74xx:74HC00", "Package_SO:SOIC-14_3.9x8.7mm_P1.27mm", "Микросхема", "SN74HC00D", "", 2, "Микросхемы"},
        {"XP", "Connector:Conn_01x10", "Connector_PinHeader_2.54mm:PinHeader_1x10_P2.54mm_Vertical", "Вилка", "PLS-10", "", 1,
         ""},
    };
    constexpr int kindCount = sizeof kinds / sizeof kinds[0];
    const std::string root = "00000000-0000-4000-8000-000000000000";
    const auto uuid = [](int space, int n) {
        char b[40];
        std::snprintf(b, sizeof b, "%08x-0000-4000-8000-%012x", space, n);
        return std::string(b);
    };
    const auto property = [](const std::string &name, const std::string &value, bool hidden) {
        return "\t\t(property \"" + name + "\" \"" + value + "\"\n\t\t\t(at 0 0 0)\n\t\t\t(effects\n\t\t\t\t(font\n"
               "\t\t\t\t\t(size 1.27 1.27)\n\t\t\t\t)\n" + (hidden ? "\t\t\t\t(hide yes)\n" : "") + "\t\t\t)\n\t\t)\n";
    };
    const auto header = [](const std::string &id) {
        return "(kicad_sch\n\t(version 20231120)\n\t(generator \"eeschema\")\n\t(generator_version \"8.0\")\n\t(uuid \""
               + id + "\")\n\t(paper \"A3\")\n\t(lib_symbols)\n";
    };
    std::map<std::string, std::string> files;
    std::string rootText = header(root);
    int placements = 0;
    for (int i = 0; i < components; ++i)
        placements += kinds[i % kindCount].units;
    const bool reuse = placements >= 400;
    struct Placed {
        const Kind *kind;
        int unit;
        std::string uuid;
        std::vector<std::pair<std::string, std::string>> uses; // sheet path, reference
    };
    const auto symbolText = [&](const Placed &p) {
        const Kind &k = *p.kind;
        const std::string &ref = p.uses.front().second;
        std::string t = std::string("\t(symbol\n\t\t(lib_id \"") + k.libId + "\")\n\t\t(at 0 0 0)\n\t\t(unit "
                        + std::to_string(p.unit) + ")\n\t\t(exclude_from_sim no)\n\t\t(in_bom yes)\n\t\t(on_board yes)\n"
                        "\t\t(dnp no)\n\t\t(uuid \"" + p.uuid + "\")\n";
        t += property("Reference", ref, false) + property("Value", k.value, false)
             + property("Footprint", k.footprint, true) + property("Datasheet", "~", true)
             + property("Description", "", true);
        if (eskdFields)
            t += property("Тип", std::string(k.title) + " {" + k.groupTitle + "}", true)
                 + property("Наименование", std::string(k.type) + " ${Значение}", true) + property("Документ", "", true)
                 + property("Примечание", "", true);
        else
            t += property("Title", k.title, true) + property("Type", k.type, true) + property("SType", "", true)
                 + property("Addit", "", true) + property("Docum", "", true) + property("Note", "", true);
        t += "\t\t(instances\n\t\t\t(project \"design\"\n";
        for (const auto &[path, reference] : p.uses)
            t += "\t\t\t\t(path \"" + path + "\"\n\t\t\t\t\t(reference \"" + reference + "\")\n\t\t\t\t\t(unit "
                 + std::to_string(p.unit) + ")\n\t\t\t\t)\n";
        t += "\t\t\t)\n\t\t)\n\t)\n";
        return t;
    };
    std::map<std::string, int> counters;
    std::vector<Placed> sheet;
    std::vector<Placed> first; // the first sheet's symbols, while its second use is placed
    int placed = 0;
    int sheets = 0;
    std::string sheetId;
    const auto fileOf = [&](int n) { return "sheet" + std::to_string(reuse && n == 2 ? 1 : n) + ".kicad_sch"; };
    const auto closeSheet = [&] {
        if (reuse && sheets == 1) {
            first = std::move(sheet);
        } else {
            const std::vector<Placed> &symbols = reuse && sheets == 2 ? first : sheet;
            std::string text = header(uuid(0x60000000, reuse && sheets == 2 ? 1 : sheets));
            for (const Placed &p : symbols)
                text += symbolText(p);
            files[fileOf(sheets)] = text + ")\n";
        }
        rootText += "\t(sheet\n\t\t(at 0 0)\n\t\t(size 20 10)\n\t\t(uuid \"" + sheetId + "\")\n"
                    + property("Sheetname", "Sheet " + std::to_string(sheets), false)
                    + property("Sheetfile", fileOf(sheets), false) + "\t)\n";
        sheet.clear();
    };
    for (int i = 0; i < components; ++i) {
        const Kind &k = kinds[i % kindCount];
        const std::string ref = k.prefix + std::to_string(++counters[k.prefix]);
        for (int u = 1; u <= k.units; ++u) {
            if (placed % 200 == 0) {
                if (placed > 0)
                    closeSheet();
                ++sheets;
                sheetId = uuid(0x50000000, sheets);
            }
            const std::string path = "/" + root + "/" + sheetId;
            if (reuse && sheets == 2)
                first[std::size_t(placed % 200)].uses.emplace_back(path, ref); // the same kind, by the period
            else
                sheet.push_back({&k, u, uuid(0x70000000, placed), {{path, ref}}});
            ++placed;
        }
    }
    if (placed > 0)
        closeSheet();
    files["design.kicad_sch"] = rootText + "\t(sheet_instances\n\t\t(path \"/\"\n\t\t\t(page \"1\")\n\t\t)\n\t)\n)\n";
    return files;
}

} // namespace perechen::bench
