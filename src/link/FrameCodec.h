#pragma once
// Pure frame building and checking for the two serial protocols, shared by the
// terminal's link layer and the radio emulator. No state, no I/O.
#include <cstddef>
#include <cstdint>

// MAP27 control bytes.
constexpr std::uint8_t SYN = 0x16;
constexpr std::uint8_t DLE = 0x10;
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;

// Largest MAP27 frame: SYN DLE STX, 255 data bytes all doubled, DLE ETX, two FCS bytes.
constexpr std::size_t MAP27_MAX_FRAME = 7 + 2 * 255;
// The SUP length byte counts message bytes plus the checksum and is one byte wide.
constexpr std::size_t SUP_MAX_MESSAGE = 254;
constexpr std::size_t SUP_MAX_FRAME = SUP_MAX_MESSAGE + 2;

// CRC-16/USB: width 16, poly 0x8005 (x^16 + x^15 + x^2 + 1), init 0xFFFF,
// refin true, refout true, xorout 0xFFFF, check 0xB4C8 (over "123456789").
// The register is kept reflected, so one table look-up per byte with poly 0xA001.
constexpr std::uint16_t CRC16_USB_INIT = 0xFFFF;
constexpr std::uint16_t CRC16_USB_XOROUT = 0xFFFF;
// Feeds one byte into a running (not yet complemented) register.
std::uint16_t Crc16UsbUpdate(std::uint16_t crc, std::uint8_t b);
// The complete CRC-16/USB of n bytes (init, all bytes, final complement).
std::uint16_t Crc16Usb(const std::uint8_t* data, std::size_t n);

// MAP27 frame of n data bytes into out (room for 7 + 2n bytes): SYN DLE STX, the data
// with every DLE doubled, DLE ETX, then the FCS over data + DLE ETX, low byte first.
// Returns the frame length.
std::size_t BuildMap27Frame(const std::uint8_t* data, std::size_t n, std::uint8_t* out);

// SUP frame of n message bytes into out (room for n + 2 bytes): L = n + 1, the bytes,
// then (L + sum of bytes) mod 256. Returns the frame length, or 0 when n > SUP_MAX_MESSAGE.
std::size_t BuildSupFrame(const std::uint8_t* data, std::size_t n, std::uint8_t* out);
