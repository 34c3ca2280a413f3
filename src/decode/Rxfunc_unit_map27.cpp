#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"

void DecodeMap27Message(const std::uint8_t*, int length)
{
    ShowByteMeanings(Views().trunkGrid, length < 0 ? 0 : length);
}
