#include "link/COM_LVL00.h"

#include "decode/Dat_unit.h"
#include "link/Com_lvl1.h"
#include "link/Com_util.h"
#include "link/FrameTap.h"
#include "link/MON_Form.h"
#include "platform/Operator.h"
#include "shell/MainForm.h"

#include <cstring>

TCOM_LVL0_Serial* COM_LVL0_Serial = nullptr;

int ProtocolMode = PROTOCOL_MAP27;
int EstablishTimerFired = 0;
int RetryTimerFired = 0;
int ActivityTimerFired = 0;

std::uint8_t RxFrameRing[RX_RING_SIZE];
int RxWriteIndex = 0;
int RxFrameStart = 0;
int RxReadIndex = 0;
int RxFrameCount = 0;
ReceiverState RxState = RX_HUNT;
int RxByteCount = 0;
std::uint8_t RxFcsFirst = 0;
std::uint8_t RxFcsSecond = 0;
std::uint8_t RxChecksum = 0;

std::uint8_t TxFrameBuffer[MAP27_MAX_FRAME];
std::uint16_t TxCrc = 0;
std::uint16_t RxCrc = 0;
std::uint8_t TxChecksum = 0;

NetMessage CurrentFrame;

namespace {

// SUP: message bytes expected in the frame being received, also when it is not stored.
int RxExpectedCount = 0;

// The frame being received as it came off the line, for the frame tap: MAP27 from its
// SYN, SUP from its length byte; room for the longest frame and the byte that breaks it off.
std::uint8_t RxWire[MAP27_MAX_FRAME + 1];
std::size_t RxWireLength = 0;
// Wall clock of the data-available event being handled (0 outside one, or when nobody
// records) and of the event that brought the frame's latest byte.
std::uint64_t RxEventTimeUs = 0;
std::uint64_t RxWireTimeUs = 0;

void StartWire(std::uint8_t b)
{
    RxWire[0] = b;
    RxWireLength = 1;
    RxWireTimeUs = RxEventTimeUs;
}

void TakeWireByte(std::uint8_t b)
{
    if (RxWireLength < sizeof RxWire) RxWire[RxWireLength++] = b;
    RxWireTimeUs = RxEventTimeUs;
}

// The frame has ended, taken or not.
void EndWire(FrameFault fault)
{
    TapReceivedFrame(RxWire, RxWireLength, fault, RxWireTimeUs);
    RxWireLength = 0;
}

int NextIndex(int i) { return (i + 1) % RX_RING_SIZE; }
int PrevIndex(int i) { return (i + RX_RING_SIZE - 1) % RX_RING_SIZE; }

// The frame being received grows forward from RxFrameStart; undelivered records lie in
// [RxReadIndex, RxFrameStart). A slot is free unless it reaches the oldest record, or
// the records fill the whole ring.
bool RingSlotFree(int index)
{
    if (RxFrameCount == 0) return true;
    return RxFrameStart != RxReadIndex && index != RxReadIndex;
}

bool StoreRxByte(std::uint8_t b)
{
    if (!RingSlotFree(RxWriteIndex)) return false;
    RxFrameRing[RxWriteIndex] = b;
    RxWriteIndex = NextIndex(RxWriteIndex);
    return true;
}

// True when the two FCS bytes received are those SendFrame would send for RxCrc,
// which by now holds the complemented CRC.
bool FcsMatches() { return RxFcsFirst == (RxCrc & 0xFF) && RxFcsSecond == (RxCrc >> 8); }

void TakeIntoFrame(std::uint8_t b)
{
    RxCrc = Crc16UsbUpdate(RxCrc, b);
    ++RxByteCount;
}

void ReceiveMap27Byte(std::uint8_t b)
{
    switch (RxState) {
    case RX_HUNT:
        RxCrc = CRC16_USB_INIT;
        RxByteCount = 0;
        if (RingSlotFree(RxFrameStart)) RxFrameRing[RxFrameStart] = 0;
        RxWriteIndex = NextIndex(RxFrameStart);
        RxState = (b == SYN) ? RX_SYN : RX_HUNT;
        if (b == SYN) StartWire(b);
        break;
    case RX_SYN:
        RxState = (b == DLE) ? RX_SYN_DLE : (b == SYN) ? RX_SYN : RX_HUNT;
        if (b == SYN) StartWire(b);
        else TakeWireByte(b);
        break;
    case RX_SYN_DLE:
        if (b == SYN) StartWire(b);
        else TakeWireByte(b);
        if (b == STX) {
            RxByteCount = 0;
            RxCrc = CRC16_USB_INIT;
            // A full ring cannot take even the count byte of a new frame.
            RxState = RingSlotFree(RxFrameStart) ? RX_DATA : RX_HUNT;
        } else {
            RxState = (b == SYN) ? RX_SYN : RX_HUNT;
        }
        break;
    case RX_DATA:
        TakeWireByte(b);
        // Stored so far: the data plus possibly the closing DLE; more than 255 data
        // bytes cannot be counted in the record's count byte.
        if (RxByteCount > MAX_FRAME_DATA) {
            EndWire(FrameFault::TooLong);
            RxState = RX_HUNT;
            break;
        }
        if (!StoreRxByte(b)) {
            EndWire(FrameFault::CutShort);
            RxState = RX_HUNT;
            break;
        }
        TakeIntoFrame(b);
        RxState = (b == DLE) ? RX_DATA_DLE : RX_DATA;
        break;
    case RX_DATA_DLE:
        TakeWireByte(b);
        if (b == DLE) {
            // The second DLE of a stuffed pair is dropped.
            RxState = (RxByteCount > MAX_FRAME_DATA) ? RX_HUNT : RX_DATA;
            if (RxState == RX_HUNT) EndWire(FrameFault::TooLong);
        } else if (b == ETX) {
            // The closing DLE was stored as data; take it back out (it stays in the CRC).
            TakeIntoFrame(b);
            RxWriteIndex = PrevIndex(RxWriteIndex);
            RxState = RX_FCS1;
        } else {
            EndWire(FrameFault::CutShort);
            RxState = RX_HUNT;
        }
        break;
    case RX_FCS1:
        TakeWireByte(b);
        RxFcsFirst = b;
        RxState = RX_FCS2;
        break;
    case RX_FCS2: {
        TakeWireByte(b);
        RxFcsSecond = b;
        RxCrc = static_cast<std::uint16_t>(RxCrc ^ CRC16_USB_XOROUT);
        const bool good = FcsMatches();
        if (good) {
            RxFrameRing[RxFrameStart] = static_cast<std::uint8_t>(RxByteCount - 2);
            RxFrameStart = RxWriteIndex;
            ++RxFrameCount;
        }
        RxState = RX_HUNT;
        EndWire(good ? FrameFault::None : FrameFault::CheckFailed);
        break;
    }
    case RX_CHECKSUM:
    case RX_SKIP_DATA:
    case RX_SKIP_CHECKSUM:
        // SUP's own states: left over only if the protocol changed without a port reset.
        RxState = RX_HUNT;
        break;
    }
}

void DisableActivityTimer()
{
    if (COM_LVL0_Serial) COM_LVL0_Serial->ActivityTimer.SetEnabled(false);
}

// A message byte: into the checksum, restarting the inter-byte time-out, and into the
// ring while the frame still has room there.
void TakeSupMessageByte(std::uint8_t b, bool store)
{
    TakeWireByte(b);
    RxChecksum = static_cast<std::uint8_t>(RxChecksum + b);
    ++RxByteCount;
    RestartTimer(TIMER_ACTIVITY, SUP_BYTE_TIMEOUT_MS);
    const bool stored = store && StoreRxByte(b);
    const bool last = RxByteCount == RxExpectedCount;
    if (stored)
        RxState = last ? RX_CHECKSUM : RX_DATA;
    else
        RxState = last ? RX_SKIP_CHECKSUM : RX_SKIP_DATA;
}

// The checksum byte b ends the frame: kept as a record, or its space given back. A frame
// that found no room is recorded as the line carried it.
void EndSupFrame(std::uint8_t b, bool keep)
{
    TakeWireByte(b);
    EndWire(b == RxChecksum ? FrameFault::None : FrameFault::CheckFailed);
    if (keep)
        ++RxFrameCount;
    else
        RxWriteIndex = RxFrameStart;
    RxState = RX_HUNT;
    DisableActivityTimer();
}

void ReceiveSupByte(std::uint8_t b)
{
    switch (RxState) {
    case RX_HUNT:
    case RX_SYN:
    case RX_SYN_DLE:
    case RX_DATA_DLE:
    case RX_FCS1:
    case RX_FCS2:
        // Between frames (MAP27's states only if the protocol changed without a port reset).
        if (b < SUP_MIN_LENGTH || b > SUP_MAX_LENGTH) return;
        StartWire(b);
        RxFrameStart = RxWriteIndex;
        RxChecksum = b;
        RxByteCount = 0;
        RxExpectedCount = b - 1;
        RestartTimer(TIMER_ACTIVITY, SUP_BYTE_TIMEOUT_MS);
        RxState = StoreRxByte(static_cast<std::uint8_t>(b - 1)) ? RX_DATA : RX_SKIP_DATA;
        break;
    case RX_DATA:
        TakeSupMessageByte(b, true);
        break;
    case RX_SKIP_DATA:
        TakeSupMessageByte(b, false);
        break;
    case RX_CHECKSUM:
        EndSupFrame(b, b == RxChecksum);
        break;
    case RX_SKIP_CHECKSUM:
        EndSupFrame(b, false);
        break;
    }
}

// The frame goes to the device before the caller goes on: an LA leaves before the
// message it acknowledges is decoded and shown.
void WriteToPort(const std::uint8_t* frame, std::size_t length)
{
    ISerialPort& port = COM_LVL0_Serial->ApdComPort1;
    for (std::size_t i = 0; i < length; ++i) port.PutChar(frame[i]);
    port.Flush();
}

void SendMap27Frame(const std::uint8_t* message)
{
    const std::size_t p = BuildMap27Frame(message + 1, message[0], TxFrameBuffer);
    TxCrc = static_cast<std::uint16_t>(TxFrameBuffer[p - 2] | (TxFrameBuffer[p - 1] << 8));
    WriteToPort(TxFrameBuffer, p);
    // The trace shows the k bytes between STX and the closing DLE ETX, as sent.
    TraceBytes(TxFrameBuffer + 3, p - 7, 1);
    TapSentFrame(TxFrameBuffer, p);
}

void SendSupFrame(const std::uint8_t* message)
{
    // Refused when the length byte n + 1 would not fit in a byte.
    const std::size_t p = BuildSupFrame(message + 1, message[0], TxFrameBuffer);
    if (p == 0) return;
    TxChecksum = TxFrameBuffer[p - 1];
    WriteToPort(TxFrameBuffer, p);
    TraceFrame(TxFrameBuffer, 1); // in SUP the count byte is L = n + 1, so n bytes are shown
    TapSentFrame(TxFrameBuffer, p);
}

// Copies the oldest record into CurrentFrame, traces it and runs one link step for it.
void HandOnOldestFrame()
{
    const int length = RxFrameRing[RxReadIndex];
    for (int i = 0; i <= length; ++i) {
        CurrentFrame[i] = RxFrameRing[RxReadIndex];
        RxReadIndex = NextIndex(RxReadIndex);
    }
    TraceFrame(CurrentFrame, 0);
    --RxFrameCount;
    LinkService();
}

void HandOnFrames()
{
    while (RxFrameCount > 0) HandOnOldestFrame();
}

// True when the next received byte might need a slot that an undelivered record holds.
bool RingNearlyFull()
{
    if (RxFrameCount == 0) return false;
    // In MAP27 RxFrameStart is the next frame's count byte: at the oldest record, the ring is full.
    if (ProtocolMode == PROTOCOL_MAP27 && RxFrameStart == RxReadIndex) return true;
    // Right after a commit one byte can write the next count byte and move past it.
    const int room = (RxReadIndex - RxWriteIndex + RX_RING_SIZE) % RX_RING_SIZE;
    return room <= 2;
}

// The receive ring, the frame being assembled and the check values: all a port
// reset clears.
void ClearFrameState()
{
    TxCrc = 0;
    RxCrc = 0;
    std::memset(RxFrameRing, 0, sizeof RxFrameRing);
    std::memset(CurrentFrame, 0, sizeof CurrentFrame);
    RxFrameCount = 0;
    RxReadIndex = 0;
    RxWriteIndex = 0;
    RxFrameStart = 0;
    RxState = RX_HUNT;
    RxByteCount = 0;
    RxFcsFirst = 0;
    RxFcsSecond = 0;
    RxChecksum = 0;
    TxChecksum = 0;
    RxExpectedCount = 0;
    RxWireLength = 0;
}

} // namespace

TCOM_LVL0_Serial::TCOM_LVL0_Serial(ITimer& linkEstablishTimer, ITimer& retryTimer, ITimer& activityTimer,
                                   ISerialPort& port)
    : LinkEstablishTimer(linkEstablishTimer), RetryTimer(retryTimer), ActivityTimer(activityTimer), ApdComPort1(port)
{
    LinkEstablishTimer.SetInterval(1000);
    LinkEstablishTimer.SetEnabled(true);
    RetryTimer.SetInterval(0);
    RetryTimer.SetEnabled(true);
    ActivityTimer.SetInterval(0);
    ActivityTimer.SetEnabled(true);
    LinkEstablishTimer.SetTickHandler([this] { LinkEstablishTimerTimer(); });
    RetryTimer.SetTickHandler([this] { RetryTimerTimer(); });
    ActivityTimer.SetTickHandler([this] { ActivityTimerTimer(); });
    ApdComPort1.SetDataAvailableHandler([this](int count) { ApdComPort1TriggerAvail(count); });
    ApdComPort1.SetLostHandler([this](const std::string& text) { ApdComPort1Lost(text); });
    COM_LVL0_Serial = this;
}

TCOM_LVL0_Serial::~TCOM_LVL0_Serial()
{
    LinkEstablishTimer.SetTickHandler({});
    RetryTimer.SetTickHandler({});
    ActivityTimer.SetTickHandler({});
    ApdComPort1.SetDataAvailableHandler({});
    ApdComPort1.SetLostHandler({});
    if (COM_LVL0_Serial == this) COM_LVL0_Serial = nullptr;
}

// Frames reported during a handler are recorded when its link steps are done.
void TCOM_LVL0_Serial::LinkEstablishTimerTimer()
{
    const TFrameTapHold hold;
    EstablishTimerFired = 1;
    RunHandler([] { LinkService(); });
    EstablishTimerFired = 0;
}

void TCOM_LVL0_Serial::RetryTimerTimer()
{
    const TFrameTapHold hold;
    RetryTimerFired = 1;
    RunHandler([] { LinkService(); });
    RetryTimerFired = 0;
}

void TCOM_LVL0_Serial::ActivityTimerTimer()
{
    const TFrameTapHold hold;
    ActivityTimerFired = 1;
    RunHandler([] { LinkService(); });
    ActivityTimerFired = 0;
}

void TCOM_LVL0_Serial::ApdComPort1TriggerAvail(int count)
{
    RunHandler([this, count] {
        if (!ApdComPort1.IsOpen() || count <= 0) return;
        const TFrameTapHold hold;
        RxEventTimeUs = TapEventTime();
        for (int i = 0; i < count; ++i) {
            // More complete frames than the ring holds arrived in one event: hand the
            // complete ones on first rather than write over them.
            if (RingNearlyFull()) HandOnFrames();
            // Likewise for the frames held for the recording, which follow their link steps.
            if (TappedFramesNearlyFull()) {
                HandOnFrames();
                ReleaseTappedFrames();
            }
            ReceiveByte(ApdComPort1.GetChar());
        }
        HandOnFrames();
        RxEventTimeUs = 0;
    });
}

void TCOM_LVL0_Serial::ApdComPort1Lost(const std::string& text)
{
    RunHandler([&text] {
        SetLamp(0, 0);
        SetLamp(1, 0);
        Operator().ErrorBox(text);
    });
}

int ComNumberForIndex(std::int32_t index)
{
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(index) + 1u);
}

namespace {

bool ToldAtStart(PortFaultKind kind)
{
    constexpr PortFaultKind told[] = {PortFaultKind::PermissionDenied, PortFaultKind::NoHardware,
                                      PortFaultKind::StaleLock};
    for (PortFaultKind k : told)
        if (k == kind) return true;
    return false;
}

} // namespace

int StartComms()
{
    if (!COM_LVL0_Serial) return 0;
    TCOM_LVL0_Serial& serial = *COM_LVL0_Serial;
    serial.LinkEstablishTimer.SetEnabled(true);
    serial.RetryTimer.SetEnabled(true);
    serial.ActivityTimer.SetEnabled(true);
    serial.ApdComPort1.SetComNumber(ComNumberForIndex(SettingsRecord.ComPortIndex));
    serial.ApdComPort1.SetAutoOpen(true);
    try {
        serial.ApdComPort1.SetOpen(true);
    } catch (const EAlreadyOpen&) {
        Operator().ErrorBox("Wrong COM Port specified.\nPlease change your COM Port.");
        return 0;
    } catch (const EPortError& e) {
        // Faults the operator can mend get their own box; the rest go on to the handler.
        if (!ToldAtStart(e.fault.kind)) throw;
        Operator().ErrorBox(e.what());
        return 0;
    }
    return 1;
}

void StopComms()
{
    if (!COM_LVL0_Serial) return;
    TCOM_LVL0_Serial& serial = *COM_LVL0_Serial;
    serial.LinkEstablishTimer.SetEnabled(false);
    serial.RetryTimer.SetEnabled(false);
    serial.ActivityTimer.SetEnabled(false);
    serial.ApdComPort1.SetAutoOpen(false);
    serial.ApdComPort1.SetOpen(false);
}

void PortReset()
{
    ClearFrameState();
    ProtocolMode = SettingsRecord.ProtocolSetting;
    if (COM_LVL0_Serial && !COM_LVL0_Serial->ApdComPort1.IsOpen()) COM_LVL0_Serial->ApdComPort1.SetOpen(true);
}

bool PortIsOpen() { return COM_LVL0_Serial && COM_LVL0_Serial->ApdComPort1.IsOpen(); }

void SendFrame(const std::uint8_t* message)
{
    if (!COM_LVL0_Serial) return;
    if (ProtocolMode == PROTOCOL_MAP27)
        SendMap27Frame(message);
    else
        SendSupFrame(message);
}

void ReceiveByte(std::uint8_t b)
{
    if (ProtocolMode == PROTOCOL_MAP27)
        ReceiveMap27Byte(b);
    else
        ReceiveSupByte(b);
}

void AbortPartialFrame()
{
    switch (RxState) {
    case RX_DATA:
    case RX_CHECKSUM:
    case RX_SKIP_DATA:
    case RX_SKIP_CHECKSUM:
        EndWire(FrameFault::CutShort);
        RxWriteIndex = RxFrameStart;
        RxState = RX_HUNT;
        break;
    case RX_HUNT:
    case RX_SYN:
    case RX_SYN_DLE:
    case RX_DATA_DLE:
    case RX_FCS1:
    case RX_FCS2:
        break;
    }
}

void COM_LVL00_ResetState()
{
    ProtocolMode = PROTOCOL_MAP27;
    EstablishTimerFired = 0;
    RetryTimerFired = 0;
    ActivityTimerFired = 0;
    std::memset(TxFrameBuffer, 0, sizeof TxFrameBuffer);
    ClearFrameState();
}
