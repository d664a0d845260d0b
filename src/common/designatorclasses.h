#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace perechen {

// The class words of reference designators ("Резистор" for R15): the one
// table of the program, free of Qt so that the naming functions and the
// connector (which shows a KiCad symbol without a Title the title of its
// class) read the same rows.
struct DesignatorClassRow {
    std::u16string_view pattern;
    std::u16string_view className;
};

// Tried from the top, the first matching row wins: the three V rows stand
// alone (there is no "V*"), "ZL*" and "ZQ*" come before "Z*".
inline constexpr DesignatorClassRow kDesignatorClasses[] = {
    {u"A*", u"Устройство"},
    {u"B*", u"Преобразователь"},
    {u"C*", u"Конденсатор"},
    {u"D*", u"Микросхема"},
    {u"E*", u"Элемент"},
    {u"F*", u"Предохранитель"},
    {u"G*", u"Элемент питания"},
    {u"H*", u"Индикатор"},
    {u"J*", u""},
    {u"K*", u"Реле"},
    {u"L*", u"Дроссель"},
    {u"M*", u"Двигатель"},
    {u"P*", u"Прибор измерительный"},
    {u"Q*", u"Выключатель автоматический"},
    {u"R*", u"Резистор"},
    {u"S*", u"Переключатель"},
    {u"T*", u"Трансформатор"},
    {u"U*", u"Преобразователь"},
    {u"VD*", u"Диод"},
    {u"VS*", u"Тиристор"},
    {u"VT*", u"Транзистор"},
    {u"W*", u"Волновод"},
    {u"X*", u"Соединитель"},
    {u"Y*", u"Электромагнит"},
    {u"ZL*", u"Ограничитель"},
    {u"ZQ*", u"Фильтр кварцевый"},
    {u"Z*", u"Фильтр"},
};

namespace designatorclassdetail {

constexpr bool isLetterPrefixPattern(std::u16string_view p)
{
    if (p.size() < 2 || p.back() != u'*')
        return false;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] < u'A' || p[i] > u'Z')
            return false;
    }
    return true;
}

constexpr bool allLetterPrefixPatterns()
{
    for (const DesignatorClassRow &row : kDesignatorClasses) {
        if (!isLetterPrefixPattern(row.pattern))
            return false;
    }
    return true;
}

} // namespace designatorclassdetail

// Every pattern is capital Latin letters and one closing "*", so the
// wildcard match of a row is a test of the designator's start, the same in
// UTF-16 and in the single-byte code page.
static_assert(designatorclassdetail::allLetterPrefixPatterns(), "designator class patterns are letters then *");

// The first row whose pattern the whole designator matches, or nullptr.
template <typename Char>
constexpr const DesignatorClassRow *FindDesignatorClass(std::basic_string_view<Char> refDes)
{
    for (const DesignatorClassRow &row : kDesignatorClasses) {
        const std::size_t letters = row.pattern.size() - 1;
        if (refDes.size() < letters)
            continue;
        bool matches = true;
        for (std::size_t i = 0; i < letters && matches; ++i)
            matches = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(refDes[i])) == row.pattern[i];
        if (matches)
            return &row;
    }
    return nullptr;
}

} // namespace perechen
