/*
 * Reshapes the licence registry's entries into maps for QML, collecting them anew at each call and
 * joining an entry's package names into one string.
 */
#include "ui/face/licence_model.h"

#include "core/licenses.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace dorvika {

QVariantList Licences::entries() const
{
    QVariantList list;
    for (const LicenceEntry &entry : LicenceRegistry::collect())
        list.append(QVariantMap{{u"packages"_s, entry.packages.join(u", "_s)},
                                {u"text"_s, entry.text},
                                {u"missing"_s, entry.missing}});
    return list;
}

} // namespace dorvika
