#pragma once
// The serial data module: the port, the three timers that pace the link layer,
// the receivers of both protocols and the ring of received, checked frames.
#include "link/FrameCodec.h"
#include "platform/NetMessage.h"
#include "platform/SerialPort.h"
#include "platform/Timer.h"

#include <cstdint>
#include <string>

constexpr int TIMER_ESTABLISH = 0;
constexpr int TIMER_RETRY = 1;
constexpr int TIMER_ACTIVITY = 2;

constexpr int PROTOCOL_MAP27 = 0;
constexpr int PROTOCOL_SUP = 1;

// Receiver states, named after what the receiver waits for. RX_HUNT and RX_DATA serve
// both protocols; the last three are SUP's own.
enum ReceiverState : int {
    RX_HUNT = 0,      // between frames: SYN (MAP27) or a length byte (SUP)
    RX_SYN = 1,       // SYN received, DLE expected
    RX_SYN_DLE = 2,   // SYN DLE received, STX expected
    RX_DATA = 3,      // inside the data (SUP: message bytes still to come)
    RX_DATA_DLE = 4,  // a DLE inside the data: DLE (stuffed) or ETX expected
    RX_FCS1 = 5,      // DLE ETX received, first FCS byte expected
    RX_FCS2 = 6,      // second FCS byte expected
    RX_CHECKSUM = 7,  // SUP: every message byte stored, the checksum expected
    RX_SKIP_DATA = 8, // SUP: the frame found no room in the ring; its bytes are read, not stored
    RX_SKIP_CHECKSUM = 9, // SUP: the checksum of such a frame expected
};

constexpr int RX_RING_SIZE = 1024;
// The receiver gives up on a frame whose data would not fit the one-byte record count.
constexpr int MAX_FRAME_DATA = 255;
// The SUP receiver accepts length bytes 2..247 (messages of 1..246 bytes).
constexpr int SUP_MIN_LENGTH = 2;
constexpr int SUP_MAX_LENGTH = 247;
constexpr int SUP_BYTE_TIMEOUT_MS = 50;

class TCOM_LVL0_Serial {
public:
    // Binds the timers' tick handlers and the port's events, gives the timers 1000/0/0 ms
    // (enabled) and becomes COM_LVL0_Serial.
    TCOM_LVL0_Serial(ITimer& linkEstablishTimer, ITimer& retryTimer, ITimer& activityTimer, ISerialPort& port);
    ~TCOM_LVL0_Serial();
    TCOM_LVL0_Serial(const TCOM_LVL0_Serial&) = delete;
    TCOM_LVL0_Serial& operator=(const TCOM_LVL0_Serial&) = delete;

    ITimer& LinkEstablishTimer;
    ITimer& RetryTimer;
    ITimer& ActivityTimer;
    ISerialPort& ApdComPort1;

    // Event handlers; none lets an exception out.
    void LinkEstablishTimerTimer();
    void RetryTimerTimer();
    void ActivityTimerTimer();
    void ApdComPort1TriggerAvail(int count);
    // The device went away: lamps 0 and 1 go off and the operator is told once.
    void ApdComPort1Lost(const std::string& text);
};

extern TCOM_LVL0_Serial* COM_LVL0_Serial;

extern int ProtocolMode; // 0 MAP27, 1 SUP; taken from ProtocolSetting at every PortReset

// 1 only while LinkService runs for that timer's tick.
extern int EstablishTimerFired;
extern int RetryTimerFired;
extern int ActivityTimerFired;

// Received frames as records: count byte L, then L data bytes; indices wrap 1023 -> 0.
extern std::uint8_t RxFrameRing[RX_RING_SIZE];
extern int RxWriteIndex;  // where the receiver stores its next byte
extern int RxFrameStart;  // count byte of the frame being received
extern int RxReadIndex;   // start of the oldest undelivered record
extern int RxFrameCount;  // complete undelivered records
extern ReceiverState RxState;
extern int RxByteCount;
extern std::uint8_t RxFcsFirst;
extern std::uint8_t RxFcsSecond;
extern std::uint8_t RxChecksum;

extern std::uint8_t TxFrameBuffer[MAP27_MAX_FRAME];
extern std::uint16_t TxCrc;
extern std::uint16_t RxCrc;
extern std::uint8_t TxChecksum;

// The frame handed to the link layer; count 0 means none (or already handled).
extern NetMessage CurrentFrame;

// The COM number for a ComPortIndex (index + 1). The port's COM number is 16 bits wide and
// an index read from the settings file is used unchecked, so the sum wraps there.
int ComNumberForIndex(std::int32_t index);
// Enables the timers and opens COM(ComPortIndex + 1). Returns 1, or 0 after telling the
// operator when the port is held by another program, may not be opened by this user, has
// no hardware behind it or is locked by a program that has ended. Other open failures
// propagate.
int StartComms();
// Disables the timers and closes the port.
void StopComms();
// Clears all receive state, takes ProtocolMode from the settings, opens the port if closed.
void PortReset();
// True when the data module exists and its port is open.
bool PortIsOpen();

// Frames message (a NetMessage) in the protocol in force, writes it and traces it.
// SUP refuses (writes nothing) a message longer than SUP_MAX_MESSAGE.
void SendFrame(const std::uint8_t* message);
// Feeds one received byte to the receiver of the protocol in force.
void ReceiveByte(std::uint8_t b);
// SUP inter-byte time-out: drops the frame being received.
void AbortPartialFrame();

void COM_LVL00_ResetState();
