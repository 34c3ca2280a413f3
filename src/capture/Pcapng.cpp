#include "capture/Pcapng.h"

namespace {

constexpr std::uint32_t BLOCK_SHB = 0x0A0D0D0A;
constexpr std::uint32_t BLOCK_IDB = 0x00000001;
constexpr std::uint32_t BLOCK_EPB = 0x00000006;
constexpr std::uint32_t BYTE_ORDER_MAGIC = 0x1A2B3C4D;
constexpr std::uint32_t BYTE_ORDER_MAGIC_SWAPPED = 0x4D3C2B1A;

constexpr std::uint16_t OPT_END = 0;
constexpr std::uint16_t OPT_COMMENT = 1;
constexpr std::uint16_t OPT_SHB_USERAPPL = 4;
constexpr std::uint16_t OPT_IF_NAME = 2;
constexpr std::uint16_t OPT_IF_DESCRIPTION = 3;
constexpr std::uint16_t OPT_IF_TSRESOL = 9;
constexpr std::uint16_t OPT_EPB_FLAGS = 2;

// Smallest bodies (after type and length, before the trailing length).
constexpr std::size_t SHB_FIXED = 16; // magic, version, section length
constexpr std::size_t IDB_FIXED = 8;  // link type, reserved, snap length
constexpr std::size_t EPB_FIXED = 20; // interface, timestamp high and low, captured, original

std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutPadding(std::vector<std::uint8_t>& out, std::size_t n) { out.insert(out.end(), Padded(n) - n, 0); }

void PutOption(std::vector<std::uint8_t>& out, std::uint16_t code, const std::uint8_t* value, std::size_t n)
{
    Put16(out, code);
    Put16(out, static_cast<std::uint16_t>(n));
    out.insert(out.end(), value, value + n);
    PutPadding(out, n);
}

void PutTextOption(std::vector<std::uint8_t>& out, std::uint16_t code, std::string_view text)
{
    // An option's length field is 16 bits wide.
    if (text.empty()) return;
    const std::size_t n = text.size() < 0xFFFC ? text.size() : 0xFFFC;
    PutOption(out, code, reinterpret_cast<const std::uint8_t*>(text.data()), n);
}

void PutEndOfOptions(std::vector<std::uint8_t>& out)
{
    Put16(out, OPT_END);
    Put16(out, 0);
}

// Opens a block: writes its type and a length to be filled in by EndBlock.
std::size_t BeginBlock(std::vector<std::uint8_t>& out, std::uint32_t type)
{
    const std::size_t start = out.size();
    Put32(out, type);
    Put32(out, 0);
    return start;
}

void EndBlock(std::vector<std::uint8_t>& out, std::size_t start)
{
    const auto length = static_cast<std::uint32_t>(out.size() - start + 4);
    for (int i = 0; i < 4; ++i) out[start + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    Put32(out, length);
}

// Bounds-checked reads in one section's byte order.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t n) : data_(data), n_(n) {}
    void SetSwapped(bool swapped) { swapped_ = swapped; }
    std::size_t Size() const { return n_; }
    const std::uint8_t* At(std::size_t pos) const { return data_ + pos; }

    std::uint16_t U16(std::size_t pos) const
    {
        const std::uint16_t a = data_[pos], b = data_[pos + 1];
        return swapped_ ? static_cast<std::uint16_t>(a << 8 | b) : static_cast<std::uint16_t>(b << 8 | a);
    }

    std::uint32_t U32(std::size_t pos) const
    {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint32_t byte = data_[pos + i];
            v |= swapped_ ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        return v;
    }

    std::uint32_t RawLittle32(std::size_t pos) const
    {
        return static_cast<std::uint32_t>(data_[pos]) | static_cast<std::uint32_t>(data_[pos + 1]) << 8 |
               static_cast<std::uint32_t>(data_[pos + 2]) << 16 | static_cast<std::uint32_t>(data_[pos + 3]) << 24;
    }

private:
    const std::uint8_t* data_;
    std::size_t n_;
    bool swapped_ = false;
};

// Walks the options in [pos, end), calling visit(code, valuePos, length) for each; false
// with a reason when one runs past the end.
template <typename Visit>
bool ReadOptions(const Reader& r, std::size_t pos, std::size_t end, const char* block, std::string& error, Visit visit)
{
    while (pos + 4 <= end) {
        const std::uint16_t code = r.U16(pos);
        const std::size_t length = r.U16(pos + 2);
        if (code == OPT_END) return true;
        if (Padded(length) > end - pos - 4) {
            error = std::string("damaged file: an option of ") + block + " runs past the block's end";
            return false;
        }
        visit(code, pos + 4, length);
        pos += 4 + Padded(length);
    }
    return true;
}

// Converts a count of 10^-v or 2^-v second units to microseconds; false for a resolution
// that cannot be read as such.
bool ToMicroseconds(std::uint64_t ts, std::uint8_t tsresol, std::uint64_t& us)
{
    const unsigned v = tsresol & 0x7F;
    if (tsresol & 0x80) {
        if (v >= 64) return false;
        const std::uint64_t whole = ts >> v;
        const std::uint64_t fraction = ts & ((std::uint64_t{1} << v) - 1);
        // fraction < 2^v, so scale in two steps to keep the product in 64 bits.
        const std::uint64_t fractionUs = v <= 44 ? (fraction * 1000000) >> v
                                                 : ((fraction >> (v - 44)) * 1000000) >> 44;
        us = whole * 1000000 + fractionUs;
        return true;
    }
    if (v > 19) return false;
    std::uint64_t scale = 1;
    for (unsigned i = 6; i < v; ++i) scale *= 10;
    for (unsigned i = v; i < 6; ++i) scale *= 10;
    us = v >= 6 ? ts / scale : ts * scale;
    return true;
}

std::string Text(const Reader& r, std::size_t pos, std::size_t length)
{
    std::string s(reinterpret_cast<const char*>(r.At(pos)), length);
    // Some writers include a terminating zero.
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

} // namespace

void AppendSectionHeader(std::vector<std::uint8_t>& out, std::string_view userAppl)
{
    const std::size_t start = BeginBlock(out, BLOCK_SHB);
    Put32(out, BYTE_ORDER_MAGIC);
    Put16(out, 1); // major version
    Put16(out, 0); // minor version
    Put32(out, 0xFFFFFFFF); // section length not given
    Put32(out, 0xFFFFFFFF);
    if (!userAppl.empty()) {
        PutTextOption(out, OPT_SHB_USERAPPL, userAppl);
        PutEndOfOptions(out);
    }
    EndBlock(out, start);
}

void AppendInterfaceDescription(std::vector<std::uint8_t>& out, std::uint16_t linkType, std::string_view name,
                                std::string_view description)
{
    const std::size_t start = BeginBlock(out, BLOCK_IDB);
    Put16(out, linkType);
    Put16(out, 0);
    Put32(out, 0);
    PutTextOption(out, OPT_IF_NAME, name);
    PutTextOption(out, OPT_IF_DESCRIPTION, description);
    const std::uint8_t tsresol = PCAPNG_TSRESOL_MICROSECONDS;
    PutOption(out, OPT_IF_TSRESOL, &tsresol, 1);
    PutEndOfOptions(out);
    EndBlock(out, start);
}

void AppendEnhancedPacket(std::vector<std::uint8_t>& out, std::uint32_t interfaceId, std::uint64_t timestampUs,
                          const std::uint8_t* data, std::size_t n, std::uint32_t flags, std::string_view comment)
{
    const std::size_t start = BeginBlock(out, BLOCK_EPB);
    Put32(out, interfaceId);
    Put32(out, static_cast<std::uint32_t>(timestampUs >> 32));
    Put32(out, static_cast<std::uint32_t>(timestampUs));
    Put32(out, static_cast<std::uint32_t>(n));
    Put32(out, static_cast<std::uint32_t>(n));
    if (n > 0) out.insert(out.end(), data, data + n);
    PutPadding(out, n);
    PutTextOption(out, OPT_COMMENT, comment);
    Put16(out, OPT_EPB_FLAGS);
    Put16(out, 4);
    Put32(out, flags);
    PutEndOfOptions(out);
    EndBlock(out, start);
}

bool ReadPcapng(const std::uint8_t* data, std::size_t n, PcapngFile& file, std::string& error)
{
    file = PcapngFile{};
    error.clear();
    if (n == 0) {
        error = "empty file";
        return false;
    }
    Reader r(data, n);
    if (n >= 4 && n < 12 && r.RawLittle32(0) == BLOCK_SHB) {
        error = "truncated file: " + std::to_string(n) + " bytes, less than a Section Header Block";
        return false;
    }
    if (n < 12 || r.RawLittle32(0) != BLOCK_SHB) {
        error = "not a pcapng file (no Section Header Block at the start)";
        return false;
    }
    bool firstSection = true;
    std::size_t sectionBase = 0; // index of the current section's first interface
    std::size_t pos = 0;
    while (pos < n) {
        if (n - pos < 12) {
            error = "truncated file: " + std::to_string(n - pos) + " bytes after the last whole block";
            return false;
        }
        // The type of an SHB reads the same in both orders; its magic sets the order.
        if (r.RawLittle32(pos) == BLOCK_SHB) {
            const std::uint32_t magic = r.RawLittle32(pos + 8);
            if (magic == BYTE_ORDER_MAGIC) {
                r.SetSwapped(false);
            } else if (magic == BYTE_ORDER_MAGIC_SWAPPED) {
                r.SetSwapped(true);
            } else {
                error = "not a pcapng file (bad byte-order magic in the Section Header Block)";
                return false;
            }
        }
        const std::uint32_t type = r.U32(pos);
        const std::uint32_t length = r.U32(pos + 4);
        if (length < 12 || length % 4 != 0) {
            error = "damaged file: block at offset " + std::to_string(pos) + " has an impossible length " +
                    std::to_string(length);
            return false;
        }
        if (length > n - pos) {
            error = "truncated file: block at offset " + std::to_string(pos) + " needs " + std::to_string(length) +
                    " bytes, " + std::to_string(n - pos) + " remain";
            return false;
        }
        if (r.U32(pos + length - 4) != length) {
            error = "damaged file: block at offset " + std::to_string(pos) + " has mismatched lengths";
            return false;
        }
        const std::size_t body = pos + 8;
        const std::size_t end = pos + length - 4;
        const std::size_t bodySize = end - body;
        if (type == BLOCK_SHB) {
            if (bodySize < SHB_FIXED) {
                error = "damaged file: Section Header Block too short";
                return false;
            }
            if (r.U16(body + 4) != 1) {
                error = "unsupported pcapng major version " + std::to_string(r.U16(body + 4));
                return false;
            }
            std::string userAppl;
            if (!ReadOptions(r, body + SHB_FIXED, end, "the Section Header Block", error,
                             [&](std::uint16_t code, std::size_t at, std::size_t len) {
                                 if (code == OPT_SHB_USERAPPL) userAppl = Text(r, at, len);
                             }))
                return false;
            ++file.sections;
            if (firstSection) file.userAppl = userAppl;
            firstSection = false;
            sectionBase = file.interfaces.size();
        } else if (type == BLOCK_IDB) {
            if (bodySize < IDB_FIXED) {
                error = "damaged file: Interface Description Block too short";
                return false;
            }
            PcapngInterface itf;
            itf.linkType = r.U16(body);
            itf.tsresol = PCAPNG_TSRESOL_MICROSECONDS;
            if (!ReadOptions(r, body + IDB_FIXED, end, "an Interface Description Block", error,
                             [&](std::uint16_t code, std::size_t at, std::size_t len) {
                                 if (code == OPT_IF_NAME) itf.name = Text(r, at, len);
                                 if (code == OPT_IF_DESCRIPTION) itf.description = Text(r, at, len);
                                 if (code == OPT_IF_TSRESOL && len >= 1) itf.tsresol = *r.At(at);
                             }))
                return false;
            std::uint64_t probe = 0;
            if (!ToMicroseconds(0, itf.tsresol, probe)) {
                error = "unsupported if_tsresol " + std::to_string(itf.tsresol);
                return false;
            }
            file.interfaces.push_back(std::move(itf));
        } else if (type == BLOCK_EPB) {
            if (bodySize < EPB_FIXED) {
                error = "damaged file: Enhanced Packet Block too short";
                return false;
            }
            const std::uint32_t local = r.U32(body);
            if (local >= file.interfaces.size() - sectionBase) {
                error = "damaged file: packet at offset " + std::to_string(pos) + " names interface " +
                        std::to_string(local) + ", which is not described";
                return false;
            }
            PcapngPacket packet;
            packet.interfaceId = static_cast<std::uint32_t>(sectionBase + local);
            const std::uint64_t ts = static_cast<std::uint64_t>(r.U32(body + 4)) << 32 | r.U32(body + 8);
            ToMicroseconds(ts, file.interfaces[packet.interfaceId].tsresol, packet.timestampUs);
            const std::uint32_t captured = r.U32(body + 12);
            packet.originalLength = r.U32(body + 16);
            if (Padded(captured) > bodySize - EPB_FIXED || captured > bodySize) {
                error = "damaged file: packet at offset " + std::to_string(pos) + " holds more data than its block";
                return false;
            }
            const std::uint8_t* bytes = r.At(body + EPB_FIXED);
            packet.data.assign(bytes, bytes + captured);
            if (!ReadOptions(r, body + EPB_FIXED + Padded(captured), end, "an Enhanced Packet Block", error,
                             [&](std::uint16_t code, std::size_t at, std::size_t len) {
                                 if (code == OPT_EPB_FLAGS && len == 4) packet.flags = r.U32(at);
                                 if (code == OPT_COMMENT && packet.comment.empty()) packet.comment = Text(r, at, len);
                             }))
                return false;
            file.packets.push_back(std::move(packet));
        }
        pos += length;
    }
    return true;
}
