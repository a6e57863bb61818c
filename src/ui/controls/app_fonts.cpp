#include "ui/controls/app_fonts.h"

#include <QFontDatabase>

namespace dorvika {

QString AppFonts::textFamily()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Microsoft YaHei UI");
#else
    return QStringLiteral("Noto Sans CJK SC");
#endif
}

QString AppFonts::iconFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.constFirst();
    }();
    return family;
}

} // namespace dorvika
