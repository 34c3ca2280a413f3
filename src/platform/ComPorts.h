#pragma once
// COM1 to COM4 on this system: COM n is the file COM<n> in the working folder when there
// is one (usually a symbolic link to a USB adapter or a pseudo-terminal), otherwise
// /dev/ttyS<n-1>. On Windows (win/WinComPorts.cpp) COM n is the system's own COMn, which
// Device Manager assigns; nothing is linked there.
#include <filesystem>
#include <string>

constexpr int FIRST_COM_PORT = 1;
constexpr int LAST_COM_PORT = 4;

struct ComPortTarget {
    int comNumber = 0;
    bool hasEntry = false;    // COM<n> is in the folder (a link, dangling or not, or any other file)
    bool isLink = false;      // ... and it is a symbolic link
    std::string linkTarget;   // what the link says, as written
    std::string device;       // the node COM n opens
    bool deviceExists = false;
};

// A link whose target has gone still stands for its port: opening it then fails and
// names the missing device.
ComPortTarget ResolveComPort(int comNumber, const std::filesystem::path& folder);

enum class LinkOutcome { Created, Replaced, RefusedNotALink, Failed };

struct LinkResult {
    LinkOutcome outcome = LinkOutcome::Failed;
    std::string text; // for the operator
};

// True where COM n is found through a COM<n> link in the working folder; false on Windows.
bool ComPortsAreLinks();

// Makes COM<n> in folder a symbolic link to target, replacing a symbolic link already
// there in one step. Anything else of that name is left alone and the link refused.
LinkResult LinkComPort(int comNumber, const std::string& target, const std::filesystem::path& folder);
