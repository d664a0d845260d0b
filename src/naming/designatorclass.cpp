#include "naming/designatorclass.h"

#include "common/designatorclasses.h"

#include <string_view>

namespace perechen {

QString DesignatorClass(QString refDes, QString title)
{
    if (refDes.isEmpty())
        return QString();
    if (!title.isEmpty() && !title.contains(u'{'))
        return title;
    const DesignatorClassRow *row =
        FindDesignatorClass(std::u16string_view(refDes.utf16(), std::size_t(refDes.size())));
    if (row == nullptr)
        return QStringLiteral("Нет в базе");
    return QString::fromUtf16(row->className.data(), qsizetype(row->className.size()));
}

} // namespace perechen
