// Writes the dissector's name tables from the decoders' own tables, so that Wireshark names
// every message exactly as kvterm's receive side does and no second copy is kept by hand;
// and the names the recording's context gives the terminal's modes.
//   kvterm-lua-tables            print the generated block
//   kvterm-lua-tables --check F  exit 1 when F's generated block differs from a fresh one
//   kvterm-lua-tables --write F  replace F's generated block with a fresh one
#include "capture/RecordingContext.h"
#include "decode/Rxfunc_unit.h"
#include "trunk/Txfunc_unit.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr const char* BEGIN = "-- BEGIN GENERATED TABLES (kvterm-lua-tables --write; do not edit by hand)\n";
constexpr const char* END = "-- END GENERATED TABLES\n";

std::string LuaString(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\" + std::to_string(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void Table(std::ostringstream& out, const char* name, const DecoderLabels& labels)
{
    out << "local " << name << " = {\n";
    for (const DecoderLabel& entry : labels.known) {
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", entry.value & 0xFF);
        out << "    [" << key << "] = " << LuaString(entry.label) << ",\n";
    }
    out << "}\n";
    out << "local " << name << "_unknown = " << LuaString(labels.unknown) << "\n";
}

void Names(std::ostringstream& out, const char* name, std::span<const ContextName> names)
{
    out << "local " << name << " = {";
    const char* separator = " ";
    for (const ContextName& n : names) {
        out << separator << "[" << n.value << "] = " << LuaString(n.text);
        separator = ", ";
    }
    out << " }\n";
}

std::string Block()
{
    std::ostringstream out;
    out << BEGIN;
    Table(out, "map27_types", Map27TypeLabels());
    out << "-- MAP27 types whose b1..b3 are the other party's prefix and ident\n";
    out << "local map27_addressed = {\n";
    for (const DecoderLabel& entry : Map27TypeLabels().known) {
        if (!entry.addressed) continue;
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", entry.value & 0xFF);
        out << "    [" << key << "] = true,\n";
    }
    out << "}\n";
    out << "-- The terminal's MAP27 commands, as its command table names them\n";
    out << "local map27_commands = {\n";
    for (const TxCommand& command : TxCommandTable) {
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", command.Code);
        out << "    [" << key << "] = " << LuaString(command.Name) << ",\n";
    }
    out << "}\n";
    out << "local map27_command_addressed = {\n";
    for (const TxCommand& command : TxCommandTable) {
        if (!TxCommandHasAddress(command.Code)) continue;
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", command.Code);
        out << "    [" << key << "] = true,\n";
    }
    out << "}\n";
    Table(out, "sup_types", SupTypeLabels());
    Table(out, "sup_formats", SupFormatLabels());
    out << "-- The names in the recording context's text\n";
    Names(out, "context_modes", OperatingModeNames());
    Names(out, "context_protocols", ProtocolNames());
    Names(out, "context_debug_modes", DebugModeNames());
    out << END;
    return out.str();
}

bool ReadFile(const char* path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string fresh = Block();
    if (argc == 1) {
        std::fputs(fresh.c_str(), stdout);
        return 0;
    }
    const std::string mode = argv[1];
    if (argc != 3 || (mode != "--check" && mode != "--write")) {
        std::fputs("usage: kvterm-lua-tables [--check FILE | --write FILE]\n", stderr);
        return 2;
    }
    std::string text;
    if (!ReadFile(argv[2], text)) {
        std::fprintf(stderr, "kvterm-lua-tables: %s: cannot read\n", argv[2]);
        return 2;
    }
    const std::size_t begin = text.find(BEGIN);
    const std::size_t end = begin == std::string::npos ? begin : text.find(END, begin);
    if (end == std::string::npos) {
        std::fprintf(stderr, "kvterm-lua-tables: %s: no generated block\n", argv[2]);
        return 2;
    }
    const std::size_t after = end + std::char_traits<char>::length(END);
    if (mode == "--check") {
        if (text.compare(begin, after - begin, fresh) == 0) return 0;
        std::fprintf(stderr,
                     "kvterm-lua-tables: %s: the generated tables differ from the decoders'; "
                     "run kvterm-lua-tables --write %s\n",
                     argv[2], argv[2]);
        return 1;
    }
    text.replace(begin, after - begin, fresh);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
