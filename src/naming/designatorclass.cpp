#include "naming/designatorclass.h"

#include "common/designatorclasses.h"

#include <string>
#include <string_view>

namespace perechen {

QString DesignatorClass(QString refDes, QString title)
{
    if (refDes.isEmpty())
        return QString();
    if (!title.isEmpty() && !title.contains(u'{'))
        return title;
    const std::u16string designator = refDes.toStdU16String();
    const DesignatorClassRow *row = FindDesignatorClass(std::u16string_view(designator));
    if (row == nullptr)
        return QStringLiteral("Нет в базе");
    return QString::fromUtf16(row->className.data(), qsizetype(row->className.size()));
}

} // namespace perechen
