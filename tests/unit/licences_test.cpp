#include "core/licenses.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// This test program carries none of the licence files, so every entry that needs one meets a
// missing file; the others and the order must stay.
TEST(Licences, AMissingFileMarksOnlyItsEntry)
{
    LicenceRegistry::_clear();
    registerLicences();
    const QList<LicenceEntry> entries = LicenceRegistry::collect();
    LicenceRegistry::_clear();

    ASSERT_EQ(entries.size(), 15);
    EXPECT_EQ(entries[0].packages, QStringList{u"Xray-core"_s});
    EXPECT_TRUE(entries[0].missing);
    EXPECT_TRUE(entries[0].text.startsWith(u"Project X (XTLS). Source: https://github.com/XTLS/Xray-core\n\n"_s));
    EXPECT_TRUE(entries[0].text.contains(u"xray-core.txt"_s));
    EXPECT_EQ(entries[5].packages, QStringList{u"Natural Earth"_s});
    EXPECT_FALSE(entries[5].missing);
    EXPECT_EQ(entries[14].packages, QStringList{u"Material Icons"_s});
    EXPECT_TRUE(entries[14].missing);
}

} // namespace
