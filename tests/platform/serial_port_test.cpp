// The operator's words for each way a port can fail to open.
#include "platform/SerialPort.h"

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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortFaultText(c.fault), c.text) << c.name;
        const EPortError error(c.fault);
        EXPECT_STREQ(error.what(), c.text) << c.name;
        EXPECT_EQ(error.fault.kind, c.fault.kind) << c.name;
    }
}

TEST(PortFaultText, AnErrorMadeFromATextIsOfTheOtherKind)
{
    const EPortError error("COM1 (/dev/ttyS0): gone");
    EXPECT_STREQ(error.what(), "COM1 (/dev/ttyS0): gone");
    EXPECT_EQ(error.fault.kind, PortFaultKind::Other);
}
