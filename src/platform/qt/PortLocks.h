#pragma once
// The lock files QSerialPort keeps beside the devices it opens (LCK..<name> in the first
// usable lock folder), read back to tell the operator who holds a device.
#include "platform/SerialPort.h"

#include <optional>
#include <string>

// Where QSerialPort puts the lock file of the device; empty when no folder would take it.
std::string PortLockPathFor(const std::string& device);
// The lock file on the device, if there is one: its holder and whether that is still running.
std::optional<PortLock> FindPortLock(const std::string& device);
// The user this process runs as, by name (a number when the user has no name).
std::string CurrentUserName();
