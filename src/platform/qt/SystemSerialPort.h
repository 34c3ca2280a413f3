#pragma once
// The serial port and the port list of the system the program is built for: over Qt Serial
// Port and the kernel on Linux, over the Win32 communications API on Windows.
#ifdef _WIN32
#include "platform/win/WinSerialDevices.h"
#include "platform/win/WinSerialPort.h"
using SystemSerialPort = WinSerialPort;
using SystemSerialDevices = WinSerialDevices;
#else
#include "platform/qt/QtSerialDevices.h"
#include "platform/qt/QtSerialPort.h"
using SystemSerialPort = QtSerialPort;
using SystemSerialDevices = QtSerialDevices;
#endif
