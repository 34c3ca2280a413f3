// Arbitrary texts through the hex parameter parser and the fleet-number mapping,
// under arbitrary radio parameters.
#include "shell/CoreState.h"
#include "decode/Rxfunc_unit.h"
#include "platform/Convert.h"
#include "trunk/CFG_Form.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
int Take(const std::uint8_t*& data, std::size_t& size, int bytes)
{
    int v = 0;
    for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) v = v * 256 + *data;
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ResetCoreState();
    RadioParameters.OwnPrefix = Take(data, size, 1);
    RadioParameters.IndividualBaseHigh = Take(data, size, 1) & 0x7F;
    RadioParameters.IndividualBaseLow = Take(data, size, 1);
    RadioParameters.LongUnitNumbers = Take(data, size, 1) & 1;
    RadioParameters.HighestIdent = Take(data, size, 2);
    RadioParameters.GroupBaseHigh = Take(data, size, 1) & 0x7F;
    RadioParameters.GroupBaseLow = Take(data, size, 1);
    RadioParameters.LongGroupNumbers = Take(data, size, 1) & 1;
    RadioParameters.HighestGroup = Take(data, size, 2);
    const std::size_t length = static_cast<std::size_t>(Take(data, size, 1));
    const std::size_t capacity = static_cast<std::size_t>(Take(data, size, 1)) % 130;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Exactly capacity bytes, so the sanitizer sees any write beyond them.
    std::uint8_t* out = static_cast<std::uint8_t*>(std::malloc(capacity ? capacity : 1));
    const std::size_t k = ParseHexText(text, length, out, capacity);
    if (k > capacity || 2 * k > std::min(length, text.size())) std::abort();
    std::free(out);

    int prefix = -1, high = -1, low = -1;
    try {
        if (ValidateAddress(text, prefix, high, low)) {
            if (prefix != RadioParameters.OwnPrefix || high < 0 || high > 0xFF || low < 0 || low > 0xFF) std::abort();
            if (high * 256 + low > (RadioParameters.HighestIdent > RadioParameters.HighestGroup
                                        ? RadioParameters.HighestIdent
                                        : RadioParameters.HighestGroup))
                std::abort();
        } else if (prefix != -1 || high != -1 || low != -1) {
            std::abort();
        }
    } catch (const EConvertError&) {
    }
    return 0;
}
