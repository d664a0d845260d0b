#include "ui/windowstyle.h"

#include <QStringList>

namespace perechen {

QFont WindowFont(double points, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(int(points * 96.0 / 72.0 + 0.5));
    font.setBold(bold);
    return font;
}

QColor GreyText()
{
    return QColor(0x6d, 0x6d, 0x6d);
}

} // namespace perechen
