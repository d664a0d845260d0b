#pragma once

// The class words of KiCad's own symbol libraries, and the designator letters
// ГОСТ 2.710 gives each class. Free of Qt: the KiCad reader derives a
// symbol's Title from its library and name (`lib_id`) before it falls back
// on the designator's letters, and the list's check reads the letters.

#include <cstddef>
#include <string_view>

namespace perechen {

struct KicadClassRow {
    std::string_view libId;     // wildcard pattern over "Library:Symbol", "*" for any run
    std::u16string_view word;   // the class word
};

// Tried from the top, the first matching row wins: the narrower rows of the
// Device library stand before the broader ones ("Device:LED*" before
// "Device:L*", "Device:Crystal*" before "Device:C*").
inline constexpr KicadClassRow kKicadClassWords[] = {
    {"Device:LED*", u"Светодиод"},
    {"LED:*", u"Светодиод"},
    {"Device:D_Zener*", u"Стабилитрон"},
    {"Device:D_TVS*", u"Супрессор"},
    {"Device:D*", u"Диод"},
    {"Diode:*", u"Диод"},
    {"Device:Q_*", u"Транзистор"},
    {"Transistor_*:*", u"Транзистор"},
    {"Device:Crystal*", u"Резонатор кварцевый"},
    {"Device:Resonator*", u"Резонатор"},
    {"Oscillator:*", u"Генератор"},
    {"Connector*:*", u"Соединитель"},
    {"Switch:*", u"Переключатель"},
    {"Relay*:*", u"Реле"},
    {"Jumper:*", u"Перемычка"},
    {"Device:Fuse*", u"Предохранитель"},
    {"Device:Polyfuse*", u"Предохранитель самовосстанавливающийся"},
    {"Fuse:*", u"Предохранитель"},
    {"Device:Thermistor*", u"Терморезистор"},
    {"Device:Varistor*", u"Варистор"},
    {"Device:R_Pot*", u"Резистор переменный"},
    {"Device:R*", u"Резистор"},
    {"Device:C*", u"Конденсатор"},
    {"Device:Ferrite*", u"Дроссель"},
    {"Device:L*", u"Дроссель"},
    {"Device:Battery*", u"Батарея"},
    {"Battery:*", u"Батарея"},
    {"Device:Buzzer*", u"Звонок"},
    {"Device:Speaker*", u"Громкоговоритель"},
    {"Device:Transformer*", u"Трансформатор"},
    {"Transformer:*", u"Трансформатор"},
    {"Display_*:*", u"Индикатор"},
    {"MCU_*:*", u"Микросхема"},
    {"Regulator_*:*", u"Микросхема"},
    {"Amplifier_*:*", u"Микросхема"},
    {"Interface*:*", u"Микросхема"},
    {"Memory_*:*", u"Микросхема"},
    {"Logic_*:*", u"Микросхема"},
    {"74xx*:*", u"Микросхема"},
    {"4xxx*:*", u"Микросхема"},
    {"Timer*:*", u"Микросхема"},
    {"Comparator:*", u"Микросхема"},
    {"Reference_Voltage:*", u"Микросхема"},
    {"Power_Management:*", u"Микросхема"},
    {"Driver_*:*", u"Микросхема"},
    {"Analog_*:*", u"Микросхема"},
    {"RF_*:*", u"Микросхема"},
    {"Sensor_*:*", u"Микросхема"},
    {"Isolator:*", u"Оптопара"},
};

namespace kicadclassdetail {

// "*" stands for any run of characters, everything else for itself. Without
// recursion: a lib_id is the file's text, of any length.
constexpr bool matches(std::string_view text, std::string_view pattern)
{
    std::size_t t = 0, p = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

static_assert(matches("Connector_Generic:Conn", "Connector*:*"));
static_assert(!matches("Device:R", "Device:C*"));
static_assert(matches("Device:LED", "Device:LED*"));
static_assert(!matches("Device", "Device:*"));

} // namespace kicadclassdetail

// The class word of a KiCad symbol by its `lib_id`; empty when no row knows it.
constexpr std::u16string_view KicadClassWord(std::string_view libId)
{
    for (const KicadClassRow &row : kKicadClassWords) {
        if (kicadclassdetail::matches(libId, row.libId))
            return row.word;
    }
    return {};
}

static_assert(KicadClassWord("Device:LED_Small") == u"Светодиод");
static_assert(KicadClassWord("Device:Crystal_GND24") == u"Резонатор кварцевый");
static_assert(KicadClassWord("Device:C_Polarized") == u"Конденсатор");
static_assert(KicadClassWord("Connector_Generic:Conn_01x04") == u"Соединитель");
static_assert(KicadClassWord("Device:X").empty());

// The designator letters ГОСТ 2.710 gives a class, and how a finding says so.
struct GostDesignators {
    std::u16string_view word;       // the class word
    // The prefixes allowed, blank-separated; when the first is one letter,
    // every prefix that begins with it is allowed too (DA, DD, DS for D).
    std::u16string_view prefixes;
    std::u16string_view says;       // "соединитель обозначают X (XP, XS)"
};

inline constexpr GostDesignators kGostDesignators[] = {
    {u"Соединитель", u"X XP XS XT XW XA", u"соединитель обозначают X (XP, XS)"},
    {u"Светодиод", u"HL VD", u"светодиод обозначают HL (VD)"},
    {u"Стабилитрон", u"VD", u"стабилитрон обозначают VD"},
    {u"Супрессор", u"VD", u"супрессор обозначают VD"},
    {u"Диод", u"VD", u"диод обозначают VD"},
    {u"Транзистор", u"VT", u"транзистор обозначают VT"},
    {u"Резонатор кварцевый", u"ZQ BQ", u"кварцевый резонатор обозначают ZQ (BQ)"},
    {u"Генератор", u"G", u"генератор обозначают G"},
    {u"Переключатель", u"S SA SB", u"переключатель обозначают S (SA, SB)"},
    {u"Реле", u"K", u"реле обозначают K"},
    {u"Предохранитель", u"F FU", u"предохранитель обозначают F (FU)"},
    {u"Микросхема", u"D DA DD", u"микросхему обозначают D (DA, DD)"},
    {u"Трансформатор", u"T TV", u"трансформатор обозначают T (TV)"},
    {u"Индикатор", u"H HG", u"индикатор обозначают H (HG)"},
};

// The row of a class word, or nullptr.
constexpr const GostDesignators *GostDesignatorsOf(std::u16string_view word)
{
    for (const GostDesignators &row : kGostDesignators) {
        if (row.word == word)
            return &row;
    }
    return nullptr;
}

// Whether a designator prefix (its leading capital letters) is one the row allows.
constexpr bool GostAllows(const GostDesignators &row, std::u16string_view prefix)
{
    std::u16string_view rest = row.prefixes;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(u' ');
        const std::u16string_view one = rest.substr(0, blank);
        if (prefix == one || (first && one.size() == 1 && !prefix.empty() && prefix.front() == one.front()))
            return true;
        first = false;
        rest = blank == std::u16string_view::npos ? std::u16string_view() : rest.substr(blank + 1);
    }
    return false;
}

static_assert(GostAllows(*GostDesignatorsOf(u"Соединитель"), u"XS"));
static_assert(!GostAllows(*GostDesignatorsOf(u"Соединитель"), u"J"));
static_assert(GostAllows(*GostDesignatorsOf(u"Микросхема"), u"DD"));
static_assert(!GostAllows(*GostDesignatorsOf(u"Диод"), u"D"));

} // namespace perechen
