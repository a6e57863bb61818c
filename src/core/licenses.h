#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dorvika {

// One entry of the licences page: the packages it covers and its text, paragraphs separated by
// blank lines. missing: its licence file is not in this installation (the text says which).
struct LicenceEntry
{
    QStringList packages;
    QString text;
    bool missing = false;

    bool operator==(const LicenceEntry &) const = default;
};

// The licence registry behind the licences page. Sources are asked each time the page collects the
// entries. An entry whose licence file is missing is marked; the others still show.
class LicenceRegistry
{
public:
    using Source = std::function<QList<LicenceEntry>()>;

    static void addSource(Source source);
    static QList<LicenceEntry> collect();
    static void _clear();
};

// Licence files are read from here ("assets/licenses/" inside the program's resources).
inline constexpr auto licenceFolder = ":/assets/licenses/";

// Adds the entries of the components the program ships: the proxy core and its data files, the map
// shapes and the flag pictures; then the toolkit, the libraries and the bundled fonts.
void registerLicences();

// The text of a licence file, read at most once per run; none when the file is missing.
std::optional<QString> licenceFile(const QString &fileName);

} // namespace dorvika
