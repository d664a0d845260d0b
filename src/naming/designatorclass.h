#pragma once

#include <QString>

namespace perechen {

// The class word that a designator suggests as Title ("Резистор" for "R15").
// A real title (not empty, no "{" placeholder) wins over the table; an empty
// designator gives empty text, one that no row knows "Нет в базе".
QString DesignatorClass(QString refDes, QString title);

} // namespace perechen
