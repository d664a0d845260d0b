#include "naming/designatorclass.h"

#include "naming/matchpattern.h"

namespace perechen {

namespace {

// The three V rows stand alone (no "V*"); "ZL*" and "ZQ*" come before "Z*".
constexpr struct {
    const char16_t *pattern;
    const char16_t *className;
} kDesignatorClasses[] = {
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

} // namespace

QString DesignatorClass(QString refDes, QString title)
{
    if (refDes.isEmpty())
        return QString();
    if (!title.isEmpty() && !title.contains(u'{'))
        return title;
    for (const auto &row : kDesignatorClasses)
        if (MatchesPattern(refDes, row.pattern))
            return QString::fromUtf16(row.className);
    return QStringLiteral("Нет в базе");
}

} // namespace perechen
