/*
 * Turns the collected licence entries into plain maps for QML; if collecting throws, the list
 * holds a single "?" row with the error's text, so the reason is shown.
 */
#include "ui/licence_model.h"

#include "core/licenses.h"

#include <QVariantMap>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace dorvika {

QVariantList Licences::entries() const
{
    QVariantList list;
    try {
        for (const LicenceEntry &entry : LicenceRegistry::collect())
            list.append(QVariantMap{{u"packages"_s, entry.packages.join(u", "_s)}, {u"text"_s, entry.text}});
    } catch (const std::runtime_error &error) {
        list.append(QVariantMap{{u"packages"_s, u"?"_s}, {u"text"_s, QString::fromStdString(error.what())}});
    }
    return list;
}

} // namespace dorvika
