// The shipped Wireshark dissector, run by tshark over captures written with the codec: its
// fields must show what was sent, and its summary must read as kvdecode's.
#include "CaptureBuilder.h"
#include "CaptureDecoder.h"
#include "Tshark.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace capture_test;

namespace {

struct Sent {
    std::uint16_t linkType;
    bool inbound;
    Bytes wire;
    std::uint32_t errors;
    std::map<std::string, std::string> expected;
};

} // namespace

TEST(Dissector, TsharkShowsTheFramingLinkAndMessageFieldsThatWereSent)
{
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (scripts/bootstrap.sh installs it)";
    Bytes badFcs = Lt(3, "81 05 0C 10 00 B7 41");
    badFcs.back() ^= 0x55;
    Bytes cut = Lt(4, "80 05 0C 35 00 05");
    cut.resize(cut.size() - 3);
    Bytes badSum = SupWire(Hex("00 B4 0C 35 0C 41"));
    badSum.back() ^= 1;
    const std::vector<Sent> sent = {
        {LINKTYPE_USER0, true, Lr(10, 1), 0, {{"kvmap27.link", "0x01"}, {"kvmap27.lr.param1", "10"}, {"kvmap27.lr.param2", "1"}}},
        {LINKTYPE_USER0, false, La(1), 0, {{"kvmap27.link", "0x02"}, {"kvmap27.la.nr", "1"}, {"kvmap27.la.credit", "1"}}},
        {LINKTYPE_USER0, true, La(1, 3), 0, {{"kvmap27.la.credit", "3"}}},
        {LINKTYPE_USER0, true, Lt(1, "80 05 0C 35 00 05"), 0,
         {{"kvmap27.lt.ns", "1"}, {"kvmap27.lt.ar", "1"}, {"kvmap27.lt.reserved", "0"}, {"kvmap27.msg.type", "0x80"},
          {"kvmap27.msg.name", "Receive Status (5.2.2.1.2)"}, {"kvmap27.msg.prefix", "5"}, {"kvmap27.msg.ident", "0x0c35"},
          {"kvmap27.fcs.good", "1"}, {"kvmap27.doubled", "0"}}},
        // DLE in the message (ident 0x1010): doubled on the line, once in the fields.
        {LINKTYPE_USER0, true, Lt(2, "81 07 10 10 00 B7 48 49"), 0,
         {{"kvmap27.msg.name", "Receive SST (5.2.2.2.2)"}, {"kvmap27.msg.prefix", "7"}, {"kvmap27.msg.ident", "0x1010"},
          {"kvmap27.doubled", "2"}, {"kvmap27.fcs.good", "1"}}},
        {LINKTYPE_USER0, true, Lt(16, "B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A"), 0,
         {{"kvmap27.lt.ns", "16"}, {"kvmap27.msg.name", "Numbering Information (5.2.2.8.3)"}, {"kvmap27.msg.prefix", ""}}},
        {LINKTYPE_USER0, true, Lt(3, "77 01"), 0, {{"kvmap27.msg.name", "Unkown Command"}}},
        // The two bytes after N(S): AR (here no acknowledgement asked for) and a reserved byte.
        {LINKTYPE_USER0, true, Map27Wire({0x04, 5, 0x00, 0x05, 0x77, 0x01}), 0,
         {{"kvmap27.lt.ns", "5"}, {"kvmap27.lt.ar", "0"}, {"kvmap27.lt.reserved", "5"}}},
        {LINKTYPE_USER0, true, badFcs, EPB_FLAG_CRC_ERROR, {{"kvmap27.fcs.good", "0"}, {"kvmap27.lt.ns", "3"}}},
        {LINKTYPE_USER0, true, cut, EPB_FLAG_TOO_SHORT, {{"kvmap27.fcs.good", ""}}},
        {LINKTYPE_USER0, true, Map27Wire(Bytes(256, 0x41)), EPB_FLAG_TOO_LONG, {{"kvmap27.fcs.good", "1"}}},
        {LINKTYPE_USER0, false, Lt(1, "81 05 0C 35 00 B7 48 49"), 0,
         {{"kvmap27.msg.name", "Send SST"}, {"kvmap27.msg.ident", "0x0c35"}}},
        // The terminal's interrogation: a command without address, whatever the radio's B0 means.
        {LINKTYPE_USER0, false, Lt(2, "B0 01"), 0, {{"kvmap27.msg.name", "Radio Interrogation"}, {"kvmap27.msg.prefix", ""}}},
        {LINKTYPE_USER1, true, SupWire(Hex("00 9B 00 00 91 40 01 2C")), 0,
         {{"_ws.col.Protocol", "SUP"}, {"kvsup.length", "9"}, {"kvsup.type", "0x9b"}, {"kvsup.name", "Status Report"},
          {"kvsup.checksum.good", "1"}}},
        {LINKTYPE_USER1, true, SupWire(Hex("00 B4 0C 35 0C 41")), 0,
         {{"kvsup.name", "Data Message Received"}, {"kvsup.address", "0x0c35"}, {"kvsup.format", "12"},
          {"kvsup.format.name", "Msg Format: Data = Status + Job number"}}},
        {LINKTYPE_USER1, true, badSum, EPB_FLAG_CRC_ERROR, {{"kvsup.checksum.good", "0"}}},
        {LINKTYPE_USER1, false, SupWire(Hex("00 B3 0C 35 03")), 0, {{"kvsup.type", "0xb3"}, {"kvsup.name", ""}}},
    };
    Capture c;
    std::uint16_t linkType = 0;
    for (const Sent& s : sent) {
        if (s.linkType != linkType) c.Interface(linkType = s.linkType);
        if (s.inbound)
            c.In(s.wire, s.errors);
        else
            c.Out(s.wire, s.errors);
    }
    const TempFile file("dissector.pcapng");
    const std::string& path = file.path;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes().data()), std::streamsize(c.bytes().size()));

    const auto rows = RunTshark(path);
    ASSERT_EQ(rows.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Sent& s = sent[i];
        const auto& row = rows[i];
        EXPECT_EQ(row.at("frame.packet_flags_direction"), s.inbound ? "0x00000001" : "0x00000002") << i;
        EXPECT_EQ(row.at("frame.packet_flags_crc_error"), (s.errors & EPB_FLAG_CRC_ERROR) ? "1" : "0") << i;
        EXPECT_EQ(row.at("frame.packet_flags_packet_too_short_error"), (s.errors & EPB_FLAG_TOO_SHORT) ? "1" : "0") << i;
        EXPECT_EQ(row.at("frame.packet_flags_packet_too_error"), (s.errors & EPB_FLAG_TOO_LONG) ? "1" : "0") << i;
        EXPECT_EQ(row.at("_ws.col.Protocol"), s.linkType == LINKTYPE_USER0 ? "MAP27" : "SUP") << i;
        EXPECT_EQ(row.at("_ws.col.Info"), LinkSummary(s.linkType, s.wire.data(), s.wire.size(), (s.inbound ? EPB_FLAG_INBOUND : EPB_FLAG_OUTBOUND) | s.errors)) << i;
        for (const auto& [field, value] : s.expected) EXPECT_EQ(row.at(field), value) << i << " " << field;
    }
}

TEST(Dissector, TsharkNamesTheRecordingsContextAndMarksDataOnItsInterfaceThatIsNone)
{
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (scripts/bootstrap.sh installs it)";
    Capture c;
    c.Context(1, 1, 0);
    c.Context(0, 0, 1, Hex("B1 05 0C"));
    c.Frame(Hex("4B 56 43"), 0, 10); // on the context's interface, but too short to be one
    const TempFile file("context.pcapng");
    std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes().data()), std::streamsize(c.bytes().size()));
    const auto rows = RunTshark(file.path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("_ws.col.Info"), "kvterm context: PMR mode, SUP, debug off, no Numbering Information");
    EXPECT_EQ(rows[0].at("kvcontext.numbering"), "");
    EXPECT_EQ(rows[1].at("_ws.col.Info"), "kvterm context: Trunk mode, MAP27, debug on, Numbering Information B1 05 0C");
    EXPECT_EQ(rows[1].at("kvcontext.numbering"), "b1050c");
    EXPECT_EQ(rows[2].at("_ws.col.Protocol"), "kvterm");
    EXPECT_EQ(rows[2].at("_ws.col.Info"), "not a kvterm context");
    EXPECT_EQ(rows[2].at("kvcontext.mode"), "");
}
