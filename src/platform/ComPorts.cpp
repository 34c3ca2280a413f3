#include "platform/ComPorts.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string LinkName(int comNumber) { return "COM" + std::to_string(comNumber); }

} // namespace

ComPortTarget ResolveComPort(int comNumber, const fs::path& folder)
{
    ComPortTarget t;
    t.comNumber = comNumber;
    const fs::path entry = folder / LinkName(comNumber);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(entry, error);
    t.hasEntry = !error && fs::exists(status);
    t.isLink = t.hasEntry && fs::is_symlink(status);
    if (t.isLink) t.linkTarget = fs::read_symlink(entry, error).string();
    if (!t.hasEntry) {
        t.device = "/dev/ttyS" + std::to_string(comNumber - 1);
    } else if (const fs::path real = fs::canonical(entry, error); !error) {
        // The real node, so that the lock file and the texts name what is opened.
        t.device = real.string();
    } else {
        const fs::path target = t.linkTarget;
        t.device = (target.is_absolute() ? target : folder / target).lexically_normal().string();
    }
    t.deviceExists = fs::exists(t.device, error);
    return t;
}

bool ComPortsAreLinks() { return true; }

LinkResult LinkComPort(int comNumber, const std::string& target, const fs::path& folder)
{
    const std::string name = LinkName(comNumber);
    const fs::path entry = folder / name;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(entry, error);
    const bool present = !error && fs::exists(status);
    if (present && !fs::is_symlink(status))
        return {LinkOutcome::RefusedNotALink,
                name + " in " + folder.string() + " is not a symbolic link.\n"
                "kvterm does not overwrite it: move it away, then link again."};

    // Made beside it under a private name and renamed over it, so COM<n> is never missing.
    const fs::path fresh = folder / ("." + name + ".kvterm-link");
    fs::remove(fresh, error);
    fs::create_symlink(target, fresh, error);
    if (!error) fs::rename(fresh, entry, error);
    if (error) {
        std::error_code ignored;
        fs::remove(fresh, ignored);
        return {LinkOutcome::Failed, name + " could not be linked to " + target + ": " + error.message()};
    }
    return {present ? LinkOutcome::Replaced : LinkOutcome::Created, name + " now links to " + target + "."};
}
