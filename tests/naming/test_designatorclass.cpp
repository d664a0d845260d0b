#include "naming/designatorclass.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

using perechen::DesignatorClass;

namespace {

TEST(DesignatorClass, FirstMatchingRowOfTheTable)
{
    const struct {
        const char *refDes;
        const char *className;
    } cases[] = {
        {"A1", "Устройство"},
        {"B1", "Преобразователь"},
        {"C1", "Конденсатор"},
        {"DD5", "Микросхема"},
        {"E1", "Элемент"},
        {"FU1", "Предохранитель"},
        {"GB1", "Элемент питания"},
        {"HL1", "Индикатор"},
        {"J1", ""},
        {"K1", "Реле"},
        {"L1", "Дроссель"},
        {"M1", "Двигатель"},
        {"PA1", "Прибор измерительный"},
        {"QF1", "Выключатель автоматический"},
        {"R15", "Резистор"},
        {"RK1", "Резистор"},
        {"SA1", "Переключатель"},
        {"T1", "Трансформатор"},
        {"U1", "Преобразователь"},
        {"VD3", "Диод"},
        {"VS1", "Тиристор"},
        {"VT1", "Транзистор"},
        {"W1", "Волновод"},
        {"XS1", "Соединитель"},
        {"YA1", "Электромагнит"},
        {"ZL1", "Ограничитель"},
        {"ZQ1", "Фильтр кварцевый"},
        {"Z2", "Фильтр"},
        {"VL1", "Нет в базе"},
        {"V1", "Нет в базе"},
        {"N1", "Нет в базе"},
        {"I1", "Нет в базе"},
        {"r1", "Нет в базе"},
        {"1R", "Нет в базе"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refDes);
        EXPECT_EQ(DesignatorClass(q(c.refDes), QString()), q(c.className));
        EXPECT_EQ(DesignatorClass(q(c.refDes), q("{Title}")), q(c.className));
    }
}

TEST(DesignatorClass, TitleAndEmptyDesignator)
{
    const QString title = q("Конденсатор керамический");
    for (const char *refDes : {"R1", "V1", "J1", "N1"}) {
        SCOPED_TRACE(refDes);
        EXPECT_EQ(DesignatorClass(q(refDes), title), title);
    }
    EXPECT_EQ(DesignatorClass(QString(), title), QString());
    EXPECT_EQ(DesignatorClass(QString(), QString()), QString());
    EXPECT_EQ(DesignatorClass(q("R1"), q("Резистор {x")), q("Резистор"));
}

} // namespace
