#include "ui/translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace perechen;

// The standard buttons under a Russian question read in Russian, whatever the
// locale the tests run under.
TEST(Translations, StandardButtonsReadInRussian)
{
    ASSERT_TRUE(InstallQtRussian(*qApp));
    QMessageBox box(QMessageBox::Question, QStringLiteral("Генератор перечней"), QStringLiteral("Сохранить?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const struct {
        QMessageBox::StandardButton button;
        const char *text;
    } cases[] = {{QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    for (const auto &c : cases)
        EXPECT_EQ(box.button(c.button)->text().remove(u'&'), QString::fromUtf8(c.text));
}
