#include "JUnit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Text for an attribute or element: markup escaped, and the characters XML 1.0 cannot hold
// at all (C0 controls but tab and line breaks) written as U+FFFD.
std::string Xml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (c < 0x20)
                out += "\xEF\xBF\xBD";
            else
                out.push_back(ch);
        }
    }
    return out;
}

// Element content keeps its line breaks as they are.
std::string XmlContent(std::string_view text)
{
    std::string out = Xml(text);
    std::string::size_type at = 0;
    while ((at = out.find("&#10;", at)) != std::string::npos) out.replace(at, 5, "\n");
    return out;
}

std::string Seconds(std::int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

// "kvcli.<script name>": a class name CI systems group the cases under.
std::string ClassName(const std::string& script)
{
    std::string name = "kvcli.";
    const std::string::size_type slash = script.find_last_of('/');
    for (char c : script.substr(slash == std::string::npos ? 0 : slash + 1)) name.push_back(c == '.' ? '_' : c);
    return name;
}

} // namespace

std::string JUnitReport(const TCliRunner& run)
{
    const std::string script = run.Options().scriptName;
    const std::string className = ClassName(script);
    int failures = 0;
    for (const ExpectResult& r : run.Expects()) failures += r.met ? 0 : 1;
    const std::size_t tests = run.Expects().size() + run.Errors().size();

    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites name=\"kvcli\" tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
         "\" errors=\"" + std::to_string(run.Errors().size()) + "\" time=\"" + Seconds(run.ElapsedMs()) + "\">\n";
    x += "  <testsuite name=\"" + Xml(script) + "\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"" + std::to_string(run.Errors().size()) + "\" skipped=\"0\" time=\"" +
         Seconds(run.ElapsedMs()) + "\" timestamp=\"" + TimestampSeconds(run.StartedWallUs()) + "\">\n";
    for (const RunError& e : run.Errors()) {
        x += "    <testcase name=\"" + Xml("line " + std::to_string(e.line) + ": " + e.source) + "\" classname=\"" +
             Xml(className) + "\" time=\"0.000\">\n";
        x += "      <error message=\"" + Xml(e.text) + "\" type=\"kvcli\">" + XmlContent(e.text) + "</error>\n";
        x += "    </testcase>\n";
    }
    for (const ExpectResult& r : run.Expects()) {
        x += "    <testcase name=\"" + Xml("line " + std::to_string(r.line) + ": " + r.source) + "\" classname=\"" +
             Xml(className) + "\" time=\"" + Seconds(r.waitedMs) + "\"";
        if (r.met) {
            x += "/>\n";
            continue;
        }
        const std::string message = r.interrupted ? "interrupted before it was met"
                                                  : "not met within " + std::to_string(r.withinMs) + " ms";
        std::string body = r.source + ": " + message + "\nthe last lines seen:";
        for (const std::string& l : r.lastLines) body += "\n  " + l;
        x += ">\n      <failure message=\"" + Xml(message) + "\" type=\"expect\">" + XmlContent(body) + "</failure>\n";
        x += "    </testcase>\n";
    }
    std::string transcript;
    for (const std::string& l : run.Transcript()) transcript += l + "\n";
    x += "    <system-out>" + XmlContent(transcript) + "</system-out>\n";
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

bool WriteJUnitReport(const TCliRunner& run, const std::string& path, std::string& error)
{
    const std::string report = JUnitReport(run);
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(report.data(), 1, report.size(), f) == report.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = "write failed";
        return false;
    }
    return true;
}
