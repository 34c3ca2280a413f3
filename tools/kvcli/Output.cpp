#include "Output.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr std::size_t TAG_WIDTH = 6;

struct Civil {
    int year;
    unsigned month, day, hour, minute, second, milli;
};

Civil CivilOf(std::uint64_t us)
{
    using namespace std::chrono;
    const auto t = sys_time<microseconds>(microseconds(static_cast<std::int64_t>(us)));
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const auto inDay = duration_cast<milliseconds>(t - day).count();
    return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
            static_cast<unsigned>(inDay / 3600000), static_cast<unsigned>(inDay / 60000 % 60),
            static_cast<unsigned>(inDay / 1000 % 60), static_cast<unsigned>(inDay % 1000)};
}

void AppendEscaped(std::string& out, unsigned code)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", code);
    out += hex;
}

} // namespace

std::string Timestamp(std::uint64_t us)
{
    const Civil c = CivilOf(us);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u.%03uZ", c.year, c.month, c.day, c.hour, c.minute,
                  c.second, c.milli);
    return text;
}

std::string TimestampSeconds(std::uint64_t us)
{
    const Civil c = CivilOf(us);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

std::string FormatText(const OutLine& line)
{
    std::string out = Timestamp(line.timeUs);
    out += ' ';
    out += line.tag;
    if (line.text.empty()) return out;
    if (line.tag.size() < TAG_WIDTH) out.append(TAG_WIDTH - line.tag.size(), ' ');
    out += ' ';
    out += EscapeControls(line.text);
    return out;
}

std::string EscapeControls(std::string_view t)
{
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscaped(out, c);
        } else if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(t[i + 1]) <= 0x9F) {
            // U+0080..U+009F: C1 controls, which some terminals obey.
            AppendEscaped(out, static_cast<unsigned char>(t[++i]));
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string JsonString(std::string_view utf8)
{
    std::string out = "\"";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04X", c);
                out += hex;
            } else {
                out.push_back(ch);
            }
        }
    }
    out += '"';
    return out;
}

std::string FormatJson(const OutLine& line)
{
    std::string out = "{\"time\":" + JsonString(Timestamp(line.timeUs)) + ",\"tag\":" + JsonString(line.tag) +
                      ",\"text\":" + JsonString(line.text);
    if (line.line > 0) out += ",\"line\":" + std::to_string(line.line);
    out += '}';
    return out;
}
