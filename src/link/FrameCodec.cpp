#include "link/FrameCodec.h"

#include <array>

namespace {

// The standard table of CRC-16/USB in its reflected form: entry i is the register
// after shifting the byte i through it with the reversed polynomial 0xA001.
constexpr std::array<std::uint16_t, 256> MakeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t r = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? static_cast<std::uint16_t>((r >> 1) ^ 0xA001) : static_cast<std::uint16_t>(r >> 1);
        table[i] = r;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> CrcTable = MakeCrcTable();
static_assert(CrcTable[1] == 0xC0C1 && CrcTable[255] == 0x4040);

} // namespace

std::uint16_t Crc16UsbUpdate(std::uint16_t crc, std::uint8_t b)
{
    return static_cast<std::uint16_t>((crc >> 8) ^ CrcTable[(crc ^ b) & 0xFF]);
}

std::uint16_t Crc16Usb(const std::uint8_t* data, std::size_t n)
{
    std::uint16_t crc = CRC16_USB_INIT;
    for (std::size_t i = 0; i < n; ++i) crc = Crc16UsbUpdate(crc, data[i]);
    return static_cast<std::uint16_t>(crc ^ CRC16_USB_XOROUT);
}

std::size_t BuildMap27Frame(const std::uint8_t* data, std::size_t n, std::uint8_t* out)
{
    std::size_t p = 0;
    out[p++] = SYN;
    out[p++] = DLE;
    out[p++] = STX;
    std::uint16_t crc = CRC16_USB_INIT;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t d = data[i];
        out[p++] = d;
        if (d == DLE) out[p++] = DLE; // transparency: a data DLE goes twice, counts once
        crc = Crc16UsbUpdate(crc, d);
    }
    out[p++] = DLE;
    crc = Crc16UsbUpdate(crc, DLE);
    out[p++] = ETX;
    crc = Crc16UsbUpdate(crc, ETX);
    crc = static_cast<std::uint16_t>(crc ^ CRC16_USB_XOROUT);
    out[p++] = static_cast<std::uint8_t>(crc & 0xFF);
    out[p++] = static_cast<std::uint8_t>(crc >> 8);
    return p;
}

std::size_t BuildSupFrame(const std::uint8_t* data, std::size_t n, std::uint8_t* out)
{
    if (n > SUP_MAX_MESSAGE) return 0;
    const auto length = static_cast<std::uint8_t>(n + 1);
    std::uint8_t sum = length;
    out[0] = length;
    for (std::size_t i = 0; i < n; ++i) {
        out[1 + i] = data[i];
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    out[n + 1] = sum;
    return n + 2;
}
