/*
 * Builds the entries of the licences page from sources held in one list for the whole program.
 * registerLicences adds the two sources defined here, and collect calls each source in the order
 * added and joins what they return. A source pairs attributions written in the code with licence
 * texts that licenceFile reads from the program's resources and caches. Nothing is read until the
 * entries are collected, and before registerLicences runs these components are not among them.
 */
#include "core/licenses.h"

#include <QFile>
#include <QHash>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

// The list is made at the first call, so adding a source does not depend on the order in which
// static objects are initialised.
QList<LicenceRegistry::Source> &sources()
{
    static QList<LicenceRegistry::Source> list;
    return list;
}

// A component whose licence text is a file; `file` is the bare name inside licenceFolder.
struct FileEntry
{
    QString package;
    QString attribution;
    QString file;
};

LicenceEntry fromFile(const FileEntry &entry)
{
    const std::optional<QString> text = licenceFile(entry.file);
    // The entry is kept without its file, so the attribution still shows: if qcoro.txt is absent,
    // the text is the attribution, a blank line and a sentence naming qcoro.txt, and `missing` is
    // true.
    if (!text)
        return {{entry.package}, entry.attribution + u"\n\nThe licence text (%1) is missing from this installation."_s.arg(entry.file), true};
    return {{entry.package}, entry.attribution + u"\n\n"_s + *text};
}

// The shipped components, in the order of the licences page.
QList<LicenceEntry> shippedComponents()
{
    const QList<FileEntry> files = {
        {u"Xray-core"_s, u"Project X (XTLS). Source: https://github.com/XTLS/Xray-core"_s, u"xray-core.txt"_s},
        {u"libXray"_s, u"Project X (XTLS), the Xray library bindings. Source: https://github.com/XTLS/libXray"_s,
         u"libxray.txt"_s},
        {u"v2ray-rules-dat (geosite.dat)"_s,
         u"Loyalsoldier, routing lists, trimmed. Source: https://github.com/Loyalsoldier/v2ray-rules-dat"_s,
         u"v2ray-rules-dat.txt"_s},
        {u"domain-list-community"_s,
         u"V2Fly, the domain lists inside geosite.dat. Source: https://github.com/v2fly/domain-list-community"_s,
         u"domain-list-community.txt"_s},
        {u"geoip (geoip.dat)"_s, u"Loyalsoldier, address lists. Source: https://github.com/Loyalsoldier/geoip"_s,
         u"geoip.txt"_s},
    };
    QList<LicenceEntry> entries;
    for (const FileEntry &file : files)
        entries.append(fromFile(file));
    // The text is written here in full and no file is read, so this entry can't be marked missing.
    entries.append({{u"Natural Earth"_s},
                    u"The world map shapes come from Natural Earth (https://www.naturalearthdata.com) "
                    u"and are in the public domain."_s});
    // The pictures are drawn by tools/flags.py from the flags' public-domain designs.
    entries.append({{u"Flag images"_s},
                    u"The flag images are drawn from the national flags' public-domain designs "
                    u"(https://commons.wikimedia.org/wiki/Category:SVG_flags_by_country) and are in the "
                    u"public domain."_s});
    return entries;
}

// The toolkit, the libraries linked into the program and the bundled fonts.
QList<LicenceEntry> toolkitAndLibraries()
{
    // The last field must match a resource name exactly, including case; a misspelt one shows up
    // as a missing licence on the page, not as an error.
    const QList<FileEntry> files = {
        {u"Qt"_s, u"The Qt Company and contributors, the GUI toolkit, used under the GNU LGPL version 3. "
                  u"Source: https://code.qt.io/cgit/qt/qt5.git"_s,
         u"qt-lgpl-3.txt"_s},
        {u"QCoro"_s, u"Daniel Vrátil, C++ coroutines for Qt. Source: https://github.com/qcoro/qcoro"_s,
         u"qcoro.txt"_s},
        {u"nlohmann/json"_s, u"Niels Lohmann, JSON for modern C++. Source: https://github.com/nlohmann/json"_s,
         u"nlohmann-json.txt"_s},
        {u"libsodium"_s, u"Frank Denis, cryptography library. Source: https://github.com/jedisct1/libsodium"_s,
         u"libsodium.txt"_s},
        {u"zxing-cpp"_s, u"Axel Waggershauser and the ZXing authors, reads QR codes. "
                         u"Source: https://github.com/zxing-cpp/zxing-cpp"_s,
         u"zxing-cpp.txt"_s},
        {u"libqrencode"_s, u"Kentaro Fukuchi, draws QR codes. Source: https://github.com/fukuchi/libqrencode"_s,
         u"libqrencode.txt"_s},
        {u"Noto Sans CJK"_s, u"Google and Adobe, the Chinese font. Source: https://github.com/notofonts/noto-cjk"_s,
         u"noto-cjk.txt"_s},
        {u"Material Icons"_s, u"Google, the icon font (bundled). Source: https://github.com/google/material-design-icons"_s,
         u"material-icons.txt"_s},
    };
    QList<LicenceEntry> entries;
    for (const FileEntry &file : files)
        entries.append(fromFile(file));
    return entries;
}

} // namespace

// Duplicates are not detected: a source added twice has its entries listed twice.
void LicenceRegistry::addSource(Source source)
{
    sources().append(std::move(source));
}

QList<LicenceEntry> LicenceRegistry::collect()
{
    QList<LicenceEntry> entries;
    // A source must not add or clear sources while it runs, as that would change the list under
    // this loop.
    for (const Source &source : std::as_const(sources()))
        entries.append(source());
    return entries;
}

// Forgets the sources but not the texts cached in licenceFile; registerLicences has to run again
// before collect gives its entries.
void LicenceRegistry::_clear()
{
    sources().clear();
}

std::optional<QString> licenceFile(const QString &fileName)
{
    static QHash<QString, QString> cache;
    // Only texts that were read are cached, so a missing file is tried again at the next call.
    if (const auto found = cache.constFind(fileName); found != cache.cend())
        return *found;
    // The folder constant ends in a slash, so the name is simply appended:
    // ":/assets/licenses/qcoro.txt".
    QFile file(QString::fromLatin1(licenceFolder) + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    cache.insert(fileName, text);
    return text;
}

// The order of these calls is the order on the page. Meant to run once, since a second call would
// repeat every entry.
void registerLicences()
{
    LicenceRegistry::addSource(shippedComponents);
    LicenceRegistry::addSource(toolkitAndLibraries);
}

} // namespace dorvika
