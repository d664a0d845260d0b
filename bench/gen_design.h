#pragma once

// Generates P-CAD ASCII schematics of any size for the benchmarks: a mix of
// resistors, capacitors, inductors, diodes, transistors, chips (drawn as two
// gates) and connectors, each with the seven naming attributes, placed on
// sheets of 200 symbols. Texts are Windows-1251, lines end in CR LF.

#include <map>
#include <string>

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

} // namespace perechen::bench
