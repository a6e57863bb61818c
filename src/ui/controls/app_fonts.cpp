#include "ui/controls/app_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QtEndian>

namespace dorvika {
namespace {

// The family the bundled icon font is registered under. The system may have the same font as
// "Material Icons" (on Debian as WOFF2, which FreeType must unpack at every start), and a system font
// of a family wins over the program's own: under a family of its own the bundled one is drawn.
// As long as the original name, so that the name table is rewritten in place.
constexpr QLatin1String originalIconFamily("Material Icons");
constexpr QLatin1String ownIconFamily("BrassvaneIcons");
static_assert(originalIconFamily.size() == ownIconFamily.size());

quint32 tableSum(const char *data, qsizetype length)
{
    quint32 sum = 0;
    for (qsizetype at = 0; at < length; at += 4) {
        uchar word[4] = {0, 0, 0, 0};
        for (qsizetype i = 0; i < 4 && at + i < length; ++i)
            word[i] = uchar(data[at + i]);
        sum += qFromBigEndian<quint32>(word);
    }
    return sum;
}

// The font file font with its family named to instead of from (both of the same length) in its
// name table, checksums updated; unchanged when it has no such table.
QByteArray renamedFamily(QByteArray font, QLatin1String from, QLatin1String to)
{
    Q_ASSERT(from.size() == to.size());
    const auto u16 = [&font](qsizetype at) { return qFromBigEndian<quint16>(font.constData() + at); };
    const auto u32 = [&font](qsizetype at) { return qFromBigEndian<quint32>(font.constData() + at); };
    if (font.size() < 12)
        return font;
    const int tables = u16(4);
    if (font.size() < 12 + 16 * tables)
        return font;
    qsizetype nameEntry = -1, headOffset = -1;
    for (int t = 0; t < tables; ++t) {
        const qsizetype entry = 12 + 16 * t;
        const QByteArray tag = font.mid(entry, 4);
        if (tag == "name")
            nameEntry = entry;
        else if (tag == "head")
            headOffset = u32(entry + 8);
    }
    if (nameEntry < 0)
        return font;
    const qsizetype name = u32(nameEntry + 8), nameLength = u32(nameEntry + 12);
    if (name + nameLength > font.size() || nameLength < 6)
        return font;
    const int records = u16(name + 2);
    const qsizetype strings = name + u16(name + 4);
    char *data = font.data();
    for (int r = 0; r < records; ++r) {
        const qsizetype record = name + 6 + 12 * r;
        if (record + 12 > name + nameLength)
            break;
        const int platform = u16(record), length = u16(record + 8);
        const qsizetype at = strings + u16(record + 10);
        if (at + length > font.size())
            continue;
        // Mac records are single bytes; Unicode and Windows records UTF-16, big-endian.
        const int width = platform == 1 ? 1 : 2;
        if (length != from.size() * width)
            continue;
        bool same = true;
        for (qsizetype i = 0; i < from.size() && same; ++i)
            same = uchar(data[at + i * width + width - 1]) == uchar(from.at(i).toLatin1()) && (width == 1 || data[at + i * 2] == 0);
        if (same)
            for (qsizetype i = 0; i < to.size(); ++i)
                data[at + i * width + width - 1] = to.at(i).toLatin1();
    }
    // The checksums: the name table's, and the whole font's in head (taken with its own field zero).
    qToBigEndian<quint32>(tableSum(data + name, nameLength), data + nameEntry + 4);
    if (headOffset >= 0 && headOffset + 12 <= font.size()) {
        qToBigEndian<quint32>(0, data + headOffset + 8);
        qToBigEndian<quint32>(0xB1B0AFBAu - tableSum(data, font.size()), data + headOffset + 8);
    }
    return font;
}

} // namespace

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
        QFile file(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QByteArray font = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const int id = QFontDatabase::addApplicationFontFromData(renamedFamily(font, originalIconFamily, ownIconFamily));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString(originalIconFamily) : families.constFirst();
    }();
    return family;
}

} // namespace dorvika
