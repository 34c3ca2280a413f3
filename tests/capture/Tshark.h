#pragma once
// tshark with the shipped dissector over a capture file, its fields read back per frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace capture_test {

inline bool HaveTshark() { return !std::string(KV_TSHARK).empty(); }

inline const std::vector<std::string> FIELDS = {
    "frame.comment", "frame.interface_name", "kvcontext.mode", "kvcontext.protocol", "kvcontext.debug", "kvcontext.numbering",
    "frame.packet_flags_direction", "frame.packet_flags_crc_error", "frame.packet_flags_packet_too_short_error",
    "frame.packet_flags_packet_too_error",
    "_ws.col.Protocol", "_ws.col.Info", "kvmap27.fcs.good", "kvmap27.doubled", "kvmap27.link",
    "kvmap27.lr.param1", "kvmap27.lr.param2", "kvmap27.la.nr", "kvmap27.la.credit", "kvmap27.lt.ns",
    "kvmap27.lt.ar", "kvmap27.lt.reserved", "kvmap27.msg.type", "kvmap27.msg.name", "kvmap27.msg.prefix",
    "kvmap27.msg.ident", "kvsup.length", "kvsup.type", "kvsup.name", "kvsup.address", "kvsup.format",
    "kvsup.format.name", "kvsup.checksum.good"};

// One map of field name to value per packet, in file order.
inline std::vector<std::map<std::string, std::string>> RunTshark(const std::string& path)
{
    std::string command = std::string(KV_TSHARK) + " -X lua_script:" KV_SOURCE_DIR "/tools/wireshark/kvterm.lua -r '" +
                          path + "' -T fields -E separator=/t -E occurrence=f";
    for (const std::string& f : FIELDS) command += " -e " + f;
    command += " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::vector<std::map<std::string, std::string>> rows;
    if (!p) return rows;
    std::string out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0) << command;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> row;
        std::size_t start = 0;
        for (const std::string& f : FIELDS) {
            const std::size_t tab = line.find('\t', start);
            row[f] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            start = tab == std::string::npos ? line.size() : tab + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

// The rows of the frames alone, without those of the recording's context.
inline std::vector<std::map<std::string, std::string>> FrameRows(const std::vector<std::map<std::string, std::string>>& rows)
{
    std::vector<std::map<std::string, std::string>> frames;
    for (const auto& row : rows)
        if (row.at("frame.interface_name") != "context") frames.push_back(row);
    return frames;
}

} // namespace capture_test
