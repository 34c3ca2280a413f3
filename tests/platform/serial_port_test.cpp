// The operator's words for each way a port can fail to open.
#include "platform/SerialPort.h"

#include "Doubles.h"

#include <gtest/gtest.h>

namespace {

PortFault Denied(std::string group, bool groupMayReadWrite, bool memberNotInSession, std::string user = "alice")
{
    PortFault f;
    f.kind = PortFaultKind::PermissionDenied;
    f.comNumber = 2;
    f.device = "/dev/ttyUSB0";
    f.user = std::move(user);
    f.group = std::move(group);
    f.groupMayReadWrite = groupMayReadWrite;
    f.memberNotInSession = memberNotInSession;
    return f;
}

PortLock Lock(const char* path, long long pid, const char* program, const char* owner, bool alive)
{
    PortLock l;
    l.path = path;
    l.pid = pid;
    l.program = program;
    l.owner = owner;
    l.holderAlive = alive;
    return l;
}

PortFault Held(std::optional<PortLock> lock, std::string reason = {})
{
    return HeldPortFault(3, std::move(lock), std::move(reason));
}

} // namespace

TEST(PortFaultText, EachFaultSaysWhatIsWrongAndWhatToDo)
{
    PortFault noHardware;
    noHardware.kind = PortFaultKind::NoHardware;
    noHardware.comNumber = 1;
    noHardware.device = "/dev/ttyS0";
    PortFault other;
    other.comNumber = 3;
    other.device = "/dev/pts/7";
    other.reason = "No such file or directory";

    const struct {
        const char* name;
        PortFault fault;
        const char* text;
    } cases[] = {
        {"not in the group", Denied("dialout", true, false),
         "No permission to open COM2.\n\n"
         "    COM2 is /dev/ttyUSB0, which belongs to the group dialout.\n"
         "    Add your user to that group and log in again:\n"
         "    sudo adduser alice dialout"},
        {"added since login", Denied("dialout", true, true),
         "No permission to open COM2.\n\n"
         "    COM2 is /dev/ttyUSB0, which belongs to the group dialout.\n"
         "    alice was added to that group after this session began:\n"
         "    log out and log in again."},
        {"user without a name", Denied("uucp", true, false, ""),
         "No permission to open COM2.\n\n"
         "    COM2 is /dev/ttyUSB0, which belongs to the group uucp.\n"
         "    Add your user to that group and log in again:\n"
         "    sudo adduser $USER uucp"},
        {"group may not open it either", Denied("root", false, false),
         "No permission to open COM2.\n\n"
         "    COM2 is /dev/ttyUSB0, which gives you no read and write access.\n"
         "    Ask the administrator for access to it."},
        {"group without a name", Denied("", true, false),
         "No permission to open COM2.\n\n"
         "    COM2 is /dev/ttyUSB0, which gives you no read and write access.\n"
         "    Ask the administrator for access to it."},
        {"no hardware", noHardware,
         "No serial hardware behind COM1.\n\n"
         "    COM1 is /dev/ttyS0, a serial port with no device behind it.\n"
         "    Link COM1 to your serial adapter in Help > Serial Ports,\n"
         "    or in the folder kvterm was started in: ln -s /dev/ttyUSB0 COM1"},
        {"other", other, "COM3 (/dev/pts/7) could not be opened: No such file or directory"},
        {"held, with a lock file", Held(Lock("/var/lock/LCK..pts_4", 4242, "kvterm", "bob", true)),
         "COM3 (/dev/pts/4) is held by another program: its lock file /var/lock/LCK..pts_4 belongs to "
         "process 4242 (kvterm) of the user bob."},
        {"held, a lock file naming nobody", Held(Lock("/var/lock/LCK..pts_4", 0, "", "bob", true)),
         "COM3 (/dev/pts/4) is held by another program: its lock file /var/lock/LCK..pts_4 belongs to the user bob."},
        {"held, open for itself alone", Held(std::nullopt, "Device or resource busy"),
         "COM3 (/dev/pts/4) is held by another program (Device or resource busy)."},
        {"stale lock of another user", Held(Lock("/var/lock/LCK..ttyUSB0", 812, "minicom", "root", false)),
         "COM3 (/dev/pts/4) is locked by a program that has ended.\n\n"
         "    Its lock file /var/lock/LCK..ttyUSB0 was left by process 812 (minicom) of the user root.\n"
         "    Remove it, then press Start again:\n"
         "    sudo rm /var/lock/LCK..ttyUSB0"},
        {"stale lock of this user", Held(Lock("/tmp/LCK.._home_alice_my pty's", 77, "", "alice", false)),
         "COM3 (/dev/pts/4) is locked by a program that has ended.\n\n"
         "    Its lock file /tmp/LCK.._home_alice_my pty's was left by process 77 of the user alice.\n"
         "    Remove it, then press Start again:\n"
         "    rm '/tmp/LCK.._home_alice_my pty'\\''s'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortFaultText(c.fault), c.text) << c.name;
        const EPortError error(c.fault);
        EXPECT_STREQ(error.what(), c.text) << c.name;
        EXPECT_EQ(error.fault.kind, c.fault.kind) << c.name;
        const EAlreadyOpen held(c.fault);
        EXPECT_STREQ(held.what(), c.text) << c.name;
    }
}

TEST(PortFaultText, AnErrorMadeFromATextIsOfTheOtherKind)
{
    const EPortError error("COM1 (/dev/ttyS0): gone");
    EXPECT_STREQ(error.what(), "COM1 (/dev/ttyS0): gone");
    EXPECT_EQ(error.fault.kind, PortFaultKind::Other);
}
