#include "store/titleblockrules.h"

#include "../naming/qstringprint.h"

#include <gtest/gtest.h>

using namespace perechen;

namespace {

TitleBlockRecord fromOne(const char *name, const char *text)
{
    return TitleBlockFromDesign({{QString::fromUtf8(name), QString::fromUtf8(text)}});
}

TEST(TitleBlockFromDesign, PlacesTheTextsAsTheGostSheetTemplatesPrintThem)
{
    const struct {
        const char *name;
        QString TitleBlockRecord::*field; // nullptr: the text is placed nowhere
    } cases[] = {
        {"title", &TitleBlockRecord::NAIM},   {"company", &TitleBlockRecord::FIRM},
        {"comment2", &TitleBlockRecord::DESI}, {"comment3", &TitleBlockRecord::CHEC},
        {"comment4", &TitleBlockRecord::APPR}, {"rev", nullptr},
        {"comment6", &TitleBlockRecord::NCON}, {"comment9", nullptr},
        {"Title", nullptr},                    {"comment", nullptr},
    };
    for (const auto &c : cases) {
        TitleBlockRecord expected;
        if (c.field != nullptr)
            expected.*c.field = q("Иванов  И.И.");
        EXPECT_EQ(fromOne(c.name, "  Иванов  И.И. "), expected) << c.name;
    }
}

TEST(TitleBlockFromDesign, DesignationOfTheSchematicBecomesTheListsAndGivesTheKind)
{
    const struct {
        const char *comment1;
        const char *OBOZ;
        const char *TDOC;
    } cases[] = {
        {"АБВГ.436111.001 Э3", "АБВГ.436111.001 ПЭ3", "Перечень элементов"},
        {"АБВГ.436111.001 ПЭ3", "АБВГ.436111.001 ПЭ3", "Перечень элементов"},
        {"АБВГ.436111.001 Э3 ", "АБВГ.436111.001 ПЭ3", "Перечень элементов"},
        {"АБВГ.436111.001Э3", "АБВГ.436111.001ПЭ3", ""},
        {"АБВГ.436111.001 Э1", "АБВГ.436111.001 Э1", ""},
        {"АБВГ.436111.001 СБ", "АБВГ.436111.001 СБ", ""},
        {"АБВГ.436111.001 E3", "АБВГ.436111.001 E3", ""}, // Latin E: no kind code
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const TitleBlockRecord r = fromOne("comment1", c.comment1);
        EXPECT_EQ(r.OBOZ, q(c.OBOZ)) << c.comment1;
        EXPECT_EQ(r.TDOC, q(c.TDOC)) << c.comment1;
    }
}

// Comment 5 is the technical inspector, on the additional row with its caption.
TEST(TitleBlockFromDesign, CommentFiveIsTheTechnicalInspector)
{
    const TitleBlockRecord r = fromOne("comment5", " Сидоров ");
    EXPECT_EQ(r.ADDB, q("Т. контр."));
    EXPECT_EQ(r.ADDF, q("Сидоров"));
    EXPECT_EQ(fromOne("comment5", "  ").ADDB, QString());
}

// KiCad's "\n" in the title is a line break; a last line naming the
// schematic's own document is no part of the product's name.
TEST(TitleBlockFromDesign, TitleWithALineBreak)
{
    const struct {
        const char *title;
        const char *designation;
        const char *NAIM;
    } cases[] = {
        {"Усилитель\\nСхема электрическая принципиальная", "", "Усилитель"},
        {"Усилитель\nСхема электрическая принципиальная", "АБВГ.1 Э3", "Усилитель"},
        {"Усилитель \\n схема электрическая принципиальная ", "", "Усилитель"},
        {"Блок\\nпитания\\nСхема электрическая структурная", "АБВГ.1 Э1", "Блок\nпитания"},
        {"Блок\\nСхема электрическая структурная", "АБВГ.1 Э3", "Блок\nСхема электрическая структурная"},
        {"Блок\\nпитания", "", "Блок\nпитания"},
        {"Схема электрическая принципиальная", "", "Схема электрическая принципиальная"},
        {"Усилитель", "", "Усилитель"},
    };
    for (const auto &c : cases) {
        const TitleBlockRecord r = TitleBlockFromDesign(
            {{QStringLiteral("title"), QString::fromUtf8(c.title)}, {QStringLiteral("comment1"), QString::fromUtf8(c.designation)}});
        EXPECT_EQ(r.NAIM, q(c.NAIM)) << c.title;
        EXPECT_FALSE(r.NAIM.contains(QStringLiteral("\\n"))) << c.title;
    }
}

TEST(TitleBlockFromDesign, DateIsTakenOnlyWhenItIsOne)
{
    const struct {
        const char *date;
        const char *DESD;
    } cases[] = {
        {"2026-03-05", "05.03.26"}, {"05.03.2026", "05.03.26"}, {"05.03.26", "05.03.26"},
        {" 2026-03-05 ", "05.03.26"}, {"1999-12-31", "31.12.99"}, {"29.02.2024", "29.02.24"},
        {"2026-02-30", ""},          {"31.04.26", ""},          {"29.02.2025", ""},
        {"2026-13-01", ""},          {"5.3.2026", ""},          {"2026-3-5", ""},
        {"05/03/2026", ""},          {"05.03.026", ""},         {"март 2026", ""},
        {"2026-03-05T10:00", ""},    {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fromOne("date", c.date).DESD, q(c.DESD)) << c.date;
}

TEST(FillEmptyFields, WhatTheRecordHoldsWinsFieldByField)
{
    TitleBlockRecord stored;
    stored.OBOZ = q("АБВГ.000000.002 ПЭ3");
    stored.DESI = q("Петров");
    stored.LITE = q("О1");
    const TitleBlockRecord design = TitleBlockFromDesign({{q("comment1"), q("АБВГ.436111.001 Э3")},
                                                          {q("comment2"), q("Иванов")},
                                                          {q("comment3"), q("Сидоров")},
                                                          {q("title"), q("Блок питания")},
                                                          {q("date"), q("2026-03-05")}});
    TitleBlockRecord merged = stored;
    FillEmptyFields(merged, design);

    EXPECT_EQ(merged.NAIM, q("Блок питания"));
    EXPECT_EQ(merged.OBOZ, q("АБВГ.000000.002 ПЭ3"));
    // Every filled field of the store's record stayed the user's; every
    // other one is the design's.
    for (const TitleBlockField &f : kTitleBlockFields) {
        if (!(stored.*f.member).isEmpty())
            EXPECT_EQ(merged.*f.member, stored.*f.member) << f.code.toString().toStdString();
        else
            EXPECT_EQ(merged.*f.member, design.*f.member) << f.code.toString().toStdString();
    }
}

} // namespace
