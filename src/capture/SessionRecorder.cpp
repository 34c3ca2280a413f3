#include "capture/SessionRecorder.h"

#include "capture/Pcapng.h"
#include "link/COM_LVL00.h"
#include "platform/WallClock.h"

#include <ctime>

#ifndef KV_VERSION
#define KV_VERSION "unknown"
#endif

namespace {

// Room for the largest blocks of one frame: a new context, a new interface and the packet.
constexpr std::size_t BLOCK_RESERVE = MAX_RECORDING_CONTEXT_BLOCK + 1024 + EnhancedPacketBlockSize(MAP27_MAX_FRAME + 1);
// Ports and protocols a recording will meet; more only means an allocation.
constexpr std::size_t INTERFACES_RESERVE = 16;
// The context's interface among the ports' (no frame's protocol is negative).
constexpr int CONTEXT_PROTOCOL = -1;

struct FaultFlag {
    FrameFault fault;
    std::uint32_t flag;
};
constexpr FaultFlag FAULT_FLAGS[] = {
    {FrameFault::None, 0},
    {FrameFault::CheckFailed, EPB_FLAG_CRC_ERROR},
    {FrameFault::CutShort, EPB_FLAG_TOO_SHORT},
    {FrameFault::TooLong, EPB_FLAG_TOO_LONG},
};

std::uint32_t PacketFlags(const TappedFrame& frame)
{
    std::uint32_t flags = frame.direction == FrameDirection::FromRadio ? EPB_FLAG_INBOUND : EPB_FLAG_OUTBOUND;
    for (const FaultFlag& f : FAULT_FLAGS)
        if (f.fault == frame.fault) flags |= f.flag;
    return flags;
}

std::string PortName(int comNumber) { return "COM" + std::to_string(comNumber); }

} // namespace

const char* RecordingApplication() { return "kvterm " KV_VERSION; }

std::string DefaultRecordingName(std::uint64_t wallClockUs)
{
    const auto seconds = static_cast<std::time_t>(wallClockUs / 1'000'000);
    const std::tm* local = std::localtime(&seconds); // one UI thread: the shared result is safe
    char name[64];
    const std::size_t n = local ? std::strftime(name, sizeof name, "kvterm-%Y%m%d-%H%M%S.pcapng", local) : 0;
    return std::string(name, n);
}

std::string RecordingCannotStartText(const std::string& path, const std::string& reason)
{
    return "Cannot record the session to\n" + path + "\n\n" + reason + ".";
}

std::string RecordingStoppedText(const std::string& path, const std::string& reason)
{
    return "Recording stopped: writing to\n" + path + "\nfailed (" + reason +
           ").\n\nThe frames recorded before are kept. The link to the radio goes on.";
}

TSessionRecorder::TSessionRecorder(std::function<std::string(int comNumber)> describePort)
    : describePort_(std::move(describePort))
{
}

TSessionRecorder::~TSessionRecorder() { Stop(); }

bool TSessionRecorder::Start(const std::string& path, std::string& error)
{
    Stop();
    std::string reason;
    std::unique_ptr<IOutputFile> file = FileSystem().Create(path, reason);
    path_ = path;
    frames_ = 0;
    interfaces_.clear();
    interfaces_.reserve(INTERFACES_RESERVE);
    block_.clear();
    block_.reserve(BLOCK_RESERVE);
    if (file) {
        AppendSectionHeader(block_, RecordingApplication());
        // The context's interface comes first, so it is interface 0.
        AppendRecordingContextInterface(block_);
        interfaces_.push_back({0, CONTEXT_PROTOCOL});
        AppendRecordingContext(block_, 0, WallClock().NowMicroseconds());
        modesWritten_ = CurrentRecordingModes();
        if (file->Write(block_.data(), block_.size(), reason)) {
            file_ = std::move(file);
            InstallFrameSink(this);
            return true;
        }
    }
    error = RecordingCannotStartText(path, reason);
    return false;
}

void TSessionRecorder::Stop()
{
    if (!file_) return;
    InstallFrameSink(nullptr);
    file_.reset();
}

std::uint32_t TSessionRecorder::InterfaceFor(const TappedFrame& frame)
{
    for (std::size_t i = 0; i < interfaces_.size(); ++i)
        if (interfaces_[i].comNumber == frame.comNumber && interfaces_[i].protocol == frame.protocol)
            return static_cast<std::uint32_t>(i);
    interfaces_.push_back({frame.comNumber, frame.protocol});
    const std::uint16_t linkType = frame.protocol == PROTOCOL_SUP ? LINKTYPE_USER1 : LINKTYPE_USER0;
    AppendInterfaceDescription(block_, linkType, PortName(frame.comNumber),
                               describePort_ ? describePort_(frame.comNumber) : std::string());
    return static_cast<std::uint32_t>(interfaces_.size() - 1);
}

void TSessionRecorder::Frame(const TappedFrame& frame)
{
    if (!file_) return;
    std::string reason;
    try {
        block_.clear();
        // Setup changed the modes: the frames from here on are read with the new ones.
        if (CurrentRecordingModes() != modesWritten_) {
            AppendRecordingContext(block_, 0, frame.timeUs);
            modesWritten_ = CurrentRecordingModes();
        }
        const std::uint32_t id = InterfaceFor(frame);
        AppendEnhancedPacket(block_, id, frame.timeUs, frame.bytes, frame.size, PacketFlags(frame));
        if (!file_->Write(block_.data(), block_.size(), reason)) {
            Fail(reason);
            return;
        }
    } catch (const std::exception& e) {
        Fail(e.what());
        return;
    }
    ++frames_;
    try {
        if (onRecorded) onRecorded();
    } catch (...) {
        // Only the count on show is late; the frame is in the file.
    }
}

void TSessionRecorder::Fail(const std::string& reason)
{
    Stop();
    if (onFailed) onFailed(RecordingStoppedText(path_, reason));
}
