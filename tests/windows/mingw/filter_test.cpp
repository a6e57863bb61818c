// The kill switch's filter list in the Filtering Platform's own structures, as the Win32 layer hands them
// to FwpmFilterAdd0: each layer's and condition's identifier, match type and value, and what the
// structures point at living as long as the list.
//
// Wine cannot apply filters: its fwpuclnt is largely stubs (the engine does not open, there is no
// application id), so adding, replacing, lifting and the dynamic session are not tested here, nor is
// anything asked of Wine's stubs. The application ids and the TUN device's LUID come from stand-ins.
#include "platform/windows/win32.h"

#include <gtest/gtest.h>

#include <rpc.h>

#include <algorithm>
#include <map>
#include <set>

using namespace dorvika::platform;
using namespace dorvika::platform::win32;
namespace wfp = dorvika::platform::killswitch::wfp;
using Field = wfp::Condition::Field;

namespace {

// Must not be zero, because zero is what the list reports for a tunnel device that was not found.
constexpr UINT64 tunnelLuid = 0x0035000012340000ULL;
// Kept to ASCII, since the tests widen it one character at a time; the space makes it a realistic
// installation path.
const std::string core = "C:\\Program Files\\Brassvane\\core\\xray.exe";

// Written as Microsoft's documentation gives them, independently of the constants in win32.h.
GUID documented(const char *text)
{
    GUID guid{};
    // The cast only satisfies RPC_CSTR, which points to non-const characters. The text is the
    // 36-character form without braces.
    UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char *>(text)), &guid);
    return guid;
}

// Stand-ins for the system's look-ups that count the application ids handed out and freed.
struct Lookups
{
    // Keyed by path, so its size counts different programs rather than calls; a second look-up of
    // one path would replace the first pointer.
    std::map<std::wstring, FWP_BYTE_BLOB *> given;
    // A multiset keeps repeats, so an id released twice would show as two entries.
    std::multiset<FWP_BYTE_BLOB *> freed;
    bool tunnelExists = true;
    DWORD appIdError = 0;

    // The callbacks capture this object and read its switches when they are called. It must
    // outlive any list made from them, because the list frees its ids on destruction; the tests
    // therefore declare Lookups first.
    FilterLookups make()
    {
        return {[this](const std::wstring &alias) -> std::optional<UINT64> {
                    if (alias == L"Brassvane" && tunnelExists)
                        return tunnelLuid;
                    return std::nullopt;
                },
                [this](const std::wstring &path, FWP_BYTE_BLOB **id) -> DWORD {
                    if (appIdError)
                        return appIdError;
                    // The size is in bytes and leaves out the terminating null: a ten-character
                    // path gives 20, as wchar_t has two bytes on Windows. The blob and its data
                    // are separate allocations, and the release callback deletes both.
                    auto *blob = new FWP_BYTE_BLOB{UINT32(path.size() * sizeof(wchar_t)), new UINT8[path.size() * sizeof(wchar_t)]};
                    std::copy_n(reinterpret_cast<const UINT8 *>(path.data()), blob->size, blob->data);
                    given[path] = blob;
                    *id = blob;
                    return 0;
                },
                [this](FWP_BYTE_BLOB *id) {
                    // Recorded before the memory goes; from then on the pointer serves only as an
                    // identity to compare, not to read through.
                    freed.insert(id);
                    delete[] id->data;
                    delete id;
                }};
    }
};

// One IPv4 server over TCP and one IPv6 server over UDP, so that both address forms and both
// protocols occur. The test of application ids relies on there being exactly two servers.
killswitch::Block block(bool allowLan = true)
{
    return {"Brassvane", allowLan, "172.19.0.2",
            {{"198.51.100.7", 443, killswitch::Protocol::Tcp}, {"2001:db8::5", 8443, killswitch::Protocol::Udp}}};
}

TEST(FwpmFilters, EachLayerAndConditionHasItsDocumentedIdentifierAndMatch)
{
    const std::map<wfp::Layer, GUID> layers{
        {wfp::Layer::ConnectV4, documented("c38d57d1-05a7-4c33-904f-7fbceee60e82")},
        {wfp::Layer::ConnectV6, documented("4a72393b-319f-44bc-84c3-ba54dcb3b6b4")},
        {wfp::Layer::AcceptV4, documented("e1cd9fe7-f4b5-4273-96c0-592e487b8650")},
        {wfp::Layer::AcceptV6, documented("a3b42c97-9f04-4672-b87e-cee9c483257f")},
    };
    struct Expected
    {
        GUID field;
        FWP_MATCH_TYPE match;
        FWP_DATA_TYPE type; // for an address: its IPv4 form
    };
    // Loopback is a bit in a flags word, hence the all-set match where the others compare for
    // equality. A field missing from this map makes at() throw, so a new kind of condition fails
    // the test until it is listed.
    const std::map<Field, Expected> fields{
        {Field::Loopback, {documented("632ce23b-5167-435c-86d7-e903684aa80c"), FWP_MATCH_FLAGS_ALL_SET, FWP_UINT32}},
        {Field::Interface, {documented("4cd62a49-59c3-4969-b7f3-bda5d32890a4"), FWP_MATCH_EQUAL, FWP_UINT64}},
        {Field::Application, {documented("d78e1e87-8644-4ea5-9437-d809ecefc971"), FWP_MATCH_EQUAL, FWP_BYTE_BLOB_TYPE}},
        {Field::RemoteAddress, {documented("b235ae9a-1d64-49b8-a44c-5ff3d9095045"), FWP_MATCH_EQUAL, FWP_V4_ADDR_MASK}},
        {Field::RemotePort, {documented("c35a604d-d22b-4e1a-91b4-68f674ee674b"), FWP_MATCH_EQUAL, FWP_UINT16}},
        {Field::LocalPort, {documented("0c1ba1af-5765-453f-af22-a8f791ac775b"), FWP_MATCH_EQUAL, FWP_UINT16}},
        {Field::Protocol, {documented("3971ef2b-623e-4f9a-8cb1-6e79b806b9a7"), FWP_MATCH_EQUAL, FWP_UINT8}},
        // At the ALE layers the ICMP type travels as the local port (FWPM_CONDITION_ICMP_TYPE).
        {Field::IcmpType, {documented("0c1ba1af-5765-453f-af22-a8f791ac775b"), FWP_MATCH_EQUAL, FWP_UINT16}},
    };

    Lookups lookups;
    const std::vector<wfp::Filter> source = wfp::filters(block(), core);
    const FwpmFilters list = fwpmFilters(source, lookups.make());
    ASSERT_EQ(list.error(), 0u);
    ASSERT_EQ(list.filters().size(), source.size());
    std::set<Field> seen;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const wfp::Filter &from = source[i];
        const FWPM_FILTER0 &to = list.filters()[i];
        SCOPED_TRACE(from.name);
        EXPECT_TRUE(IsEqualGUID(to.layerKey, layers.at(from.layer)));
        EXPECT_TRUE(IsEqualGUID(to.subLayerKey, guardSubLayer));
        ASSERT_NE(to.providerKey, nullptr);
        EXPECT_TRUE(IsEqualGUID(*to.providerKey, guardProvider));
        EXPECT_EQ(to.weight.type, FWP_UINT8);
        EXPECT_EQ(to.weight.uint8, from.weight);
        EXPECT_EQ(to.flags, from.persistent ? 0x1u : 0u); // FWPM_FILTER_FLAG_PERSISTENT
        EXPECT_EQ(to.action.type, from.action == wfp::Action::Block ? FWP_ACTION_BLOCK : FWP_ACTION_PERMIT);
        ASSERT_NE(to.displayData.name, nullptr);
        EXPECT_EQ(std::wstring(to.displayData.name), L"Brassvane: " + std::wstring(from.name.begin(), from.name.end()));
        ASSERT_EQ(to.numFilterConditions, from.conditions.size());
        // The pointer must be null exactly when the filter has no conditions.
        EXPECT_EQ(to.filterCondition == nullptr, from.conditions.empty());
        for (std::size_t c = 0; c < from.conditions.size(); ++c) {
            const Expected &expected = fields.at(from.conditions[c].field);
            const FWPM_FILTER_CONDITION0 &condition = to.filterCondition[c];
            seen.insert(from.conditions[c].field);
            EXPECT_TRUE(IsEqualGUID(condition.fieldKey, expected.field)) << "condition " << c;
            EXPECT_EQ(condition.matchType, expected.match) << "condition " << c;
            const bool v6 = from.conditions[c].field == Field::RemoteAddress
                            && from.conditions[c].text.find(':') != std::string::npos;
            EXPECT_EQ(condition.conditionValue.type, v6 ? FWP_V6_ADDR_MASK : expected.type) << "condition " << c;
        }
    }
    // Counts the source's field kinds, not the GUIDs, because the local port and the ICMP type
    // share one GUID. All eight kinds must have turned up, or part of the table went untested.
    EXPECT_EQ(seen.size(), fields.size()) << "every kind of condition was checked";
}

// The values themselves: flags, the LUID, addresses in the structures' byte orders, ports and types.
TEST(FwpmFilters, ConditionValuesAreWhatTheFilterSays)
{
    // Written by hand instead of taken from wfp::filters, so that each expected value below can be
    // worked out from the text or number beside it.
    const std::vector<wfp::Filter> source{
        {"loopback", wfp::Layer::ConnectV4, wfp::Action::Permit, 15, false, {{Field::Loopback, {}, 1}}},
        {"tunnel", wfp::Layer::AcceptV6, wfp::Action::Permit, 15, false, {{Field::Interface, "Brassvane", 0}}},
        {"lan", wfp::Layer::ConnectV4, wfp::Action::Block, 14, false,
         {{Field::RemoteAddress, "10.0.0.0/8", 0}, {Field::RemotePort, {}, 53}, {Field::Protocol, {}, 17}}},
        {"server", wfp::Layer::ConnectV4, wfp::Action::Permit, 13, false, {{Field::RemoteAddress, "198.51.100.7/32", 0}}},
        {"link", wfp::Layer::ConnectV6, wfp::Action::Permit, 13, false,
         {{Field::RemoteAddress, "fe80::/10", 0}, {Field::LocalPort, {}, 546}}},
        {"nd", wfp::Layer::AcceptV6, wfp::Action::Permit, 13, false, {{Field::Protocol, {}, 58}, {Field::IcmpType, {}, 135}}},
    };
    Lookups lookups;
    const FwpmFilters list = fwpmFilters(source, lookups.make());
    ASSERT_EQ(list.filters().size(), source.size());
    // Returns a union inside the list: the caller has to read the member that fits the condition's
    // type, and the list must stay alive meanwhile.
    const auto condition = [&list](std::size_t filter, std::size_t index) -> const FWP_CONDITION_VALUE0 & {
        return list.filters()[filter].filterCondition[index].conditionValue;
    };

    EXPECT_EQ(condition(0, 0).uint32, UINT32(FWP_CONDITION_FLAG_IS_LOOPBACK));
    // A 64-bit value does not sit in the union itself but is reached through a pointer, so the
    // list has to keep storage for it.
    ASSERT_NE(condition(1, 0).uint64, nullptr);
    EXPECT_EQ(*condition(1, 0).uint64, tunnelLuid);
    ASSERT_NE(condition(2, 0).v4AddrMask, nullptr);
    EXPECT_EQ(condition(2, 0).v4AddrMask->addr, 0x0A000000u); // host byte order
    // A prefix of 8 becomes eight leading one bits, 0xFF000000, and the 10 of the address lands in
    // the top byte as 0x0A.
    EXPECT_EQ(condition(2, 0).v4AddrMask->mask, 0xFF000000u);
    EXPECT_EQ(condition(2, 1).uint16, 53);
    EXPECT_EQ(condition(2, 2).uint8, 17);
    EXPECT_EQ(condition(3, 0).v4AddrMask->addr, 0xC6336407u);
    EXPECT_EQ(condition(3, 0).v4AddrMask->mask, 0xFFFFFFFFu);
    ASSERT_NE(condition(4, 0).v6AddrMask, nullptr);
    // The remaining 14 bytes are zero-filled. IPv6 addresses are stored in the order they are
    // written and carry a prefix length instead of a mask.
    const UINT8 fe80[16] = {0xfe, 0x80};
    EXPECT_TRUE(std::equal(std::begin(fe80), std::end(fe80), condition(4, 0).v6AddrMask->addr));
    EXPECT_EQ(condition(4, 0).v6AddrMask->prefixLength, 10);
    EXPECT_EQ(condition(4, 1).uint16, 546);
    EXPECT_EQ(condition(5, 0).uint8, 58);
    EXPECT_EQ(condition(5, 1).uint16, 135);
    EXPECT_EQ(list.interfaces(), (std::map<std::wstring, UINT64>{{L"Brassvane", tunnelLuid}}));
}

TEST(FwpmFilters, ApplicationIdsLiveAsLongAsTheListAndAreFreedOnce)
{
    Lookups lookups;
    // Declared outside the block so the pointers can still be compared after the list has gone.
    std::vector<FWP_BYTE_BLOB *> pointedAt;
    {
        FwpmFilters moved;
        {
            FwpmFilters list = fwpmFilters(wfp::filters(block(), core), lookups.make());
            // The emptied list is destroyed at the end of this inner block. Had the move left it
            // owning the id, the id would be freed there, and the check that nothing has been
            // freed yet would fail.
            moved = std::move(list);
        }
        // One id for the core, shared by both of its servers' permits, still what the system gave.
        ASSERT_EQ(lookups.given.size(), 1u);
        FWP_BYTE_BLOB *id = lookups.given.begin()->second;
        const std::wstring path(core.begin(), core.end());
        EXPECT_EQ(lookups.given.begin()->first, path);
        for (const FWPM_FILTER0 &filter : moved.filters()) {
            for (UINT32 c = 0; c < filter.numFilterConditions; ++c) {
                if (filter.filterCondition[c].conditionValue.type == FWP_BYTE_BLOB_TYPE)
                    pointedAt.push_back(filter.filterCondition[c].conditionValue.byteBlob);
            }
        }
        ASSERT_EQ(pointedAt.size(), 2u);
        for (FWP_BYTE_BLOB *blob : pointedAt) {
            EXPECT_EQ(blob, id);
            // Reads the bytes back through the moved list, which shows that the id still holds the
            // path and not just the same address.
            EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t *>(blob->data), blob->size / sizeof(wchar_t)), path);
        }
        EXPECT_TRUE(lookups.freed.empty());
    }
    // Exactly one entry: the id is freed with the list, and once only although two conditions
    // point to it. The earlier size assertion guarantees that front() exists.
    EXPECT_EQ(lookups.freed, (std::multiset<FWP_BYTE_BLOB *>{pointedAt.front()}));
}

TEST(FwpmFilters, TheTunnelsPermitsWaitForItsDevice)
{
    Lookups lookups;
    lookups.tunnelExists = false;
    const std::vector<wfp::Filter> source = wfp::filters(block(false), core);
    const FwpmFilters list = fwpmFilters(source, lookups.make());
    EXPECT_EQ(list.error(), 0u);
    // Only the filters that need the missing LUID are dropped, without an error; the others still
    // go in, so the blocking does not wait for the device.
    EXPECT_EQ(list.filters().size(), source.size() - 4) << "the tunnel's permit on each of the four layers";
    for (const FWPM_FILTER0 &filter : list.filters())
        EXPECT_NE(std::wstring(filter.displayData.name), L"Brassvane: tunnel");
    // The alias stays listed, with 0 in place of the LUID that was not found.
    EXPECT_EQ(list.interfaces(), (std::map<std::wstring, UINT64>{{L"Brassvane", 0}}));
}

TEST(FwpmFilters, AProgramWithoutAnIdGivesItsErrorAndNoFilters)
{
    Lookups lookups;
    // Set before the list is built, so the first request for an application id fails and no blob
    // is allocated.
    lookups.appIdError = ERROR_FILE_NOT_FOUND;
    const FwpmFilters list = fwpmFilters(wfp::filters(block(), core), lookups.make());
    EXPECT_EQ(list.error(), DWORD(ERROR_FILE_NOT_FOUND));
    // The failure empties the whole list, including filters that need no application id, so a
    // caller never receives a partial set.
    EXPECT_TRUE(list.filters().empty());
}

TEST(FilterFailure, SaysInChineseWhatWasMissingWithTheSystemsWords)
{
    const std::wstring denied = systemWords(ERROR_ACCESS_DENIED);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 would
    // mean the text begins with 0x.
    EXPECT_NE(denied.rfind(L"0x", 0), 0u) << "the system's text, not the bare code";
    // Windows ends its message texts with a line break, which has to be trimmed before the words
    // go inside the brackets.
    EXPECT_NE(denied.back(), L'\n');
    EXPECT_EQ(filterFailure(ERROR_ACCESS_DENIED), L"需要管理员权限（" + denied + L"）");
    // Access denied has a sentence of its own; this code gets the general one, again followed by
    // the system's words.
    EXPECT_EQ(filterFailure(fwpm::errorAlreadyExists),
              L"Windows 筛选平台出错（" + systemWords(fwpm::errorAlreadyExists) + L"）");
    EXPECT_EQ(systemWords(0xE0FFFFFF), L"0xE0FFFFFF") << "a code the system has no words for";
}

} // namespace
