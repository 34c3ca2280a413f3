#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"

void DecodePmrMessage(const std::uint8_t*, int)
{
    ClearByteMeanings();
    ShowByteMeanings(Views().pmrGrid, 0);
}
