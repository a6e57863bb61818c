// Any bytes on the helper's standard input are refused or become a block that reads back unchanged, and
// whose script quotes nothing but the two device names of each chain.
#include "platform/kill_switch_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace ks = dorvika::platform::killswitch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ks::Block block;
    try {
        block = ks::decode(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const ks::Refused &) {
        return 0;
    }
    if (ks::decode(ks::encode(block)) != block)
        std::abort();
    const std::string script = ks::applyScript(block);
    if (std::count(script.begin(), script.end(), '"') != 8)
        std::abort();
    return 0;
}
