// Random MAP27 bodies of 0..255 bytes through the MAP27 decoder, in both
// operating modes, with and without the checking views.
#include "DecodeFuzzViews.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return decode_fuzz::DecodeFuzzInput(data, size, DecodeMap27Message);
}
