#pragma once
// Doubles for recording a session: a wall clock that follows the virtual clock, a frame
// sink that keeps every tapped frame, and an in-memory file system that can be made to
// refuse a file or run out of space.
#include "VirtualClock.h"

#include "link/FrameTap.h"
#include "platform/OutputFile.h"
#include "platform/WallClock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// 2026-12-22 09:00:00 UTC plus the virtual clock's milliseconds.
constexpr std::uint64_t VIRTUAL_EPOCH_US = 1'797'930'000'000'000;

class VirtualWallClock : public IWallClock {
public:
    explicit VirtualWallClock(const VirtualClock& clock) : clock_(clock) {}
    std::uint64_t NowMicroseconds() const override
    {
        return VIRTUAL_EPOCH_US + static_cast<std::uint64_t>(clock_.Now()) * 1000;
    }

private:
    const VirtualClock& clock_;
};

// Installs a VirtualWallClock for the lifetime of the object.
struct InstalledWallClock : VirtualWallClock {
    explicit InstalledWallClock(const VirtualClock& clock) : VirtualWallClock(clock) { InstallWallClock(this); }
    ~InstalledWallClock() override { InstallWallClock(nullptr); }
};

struct SeenFrame {
    std::uint64_t timeUs;
    int protocol;
    int comNumber;
    FrameDirection direction;
    FrameFault fault;
    std::vector<std::uint8_t> bytes;
};

// Keeps every frame; installed for the lifetime of the object. onFrame, if set, runs
// as each frame arrives.
class RecordingFrameSink final : public IFrameSink {
public:
    RecordingFrameSink() { InstallFrameSink(this); }
    ~RecordingFrameSink() override { InstallFrameSink(nullptr); }
    void Frame(const TappedFrame& f) override;
    std::vector<SeenFrame> frames;
    std::function<void(const TappedFrame&)> onFrame;
};

// Files kept in memory by path. Writes stop fitting once spaceLeft more bytes have been
// written (a full disk); a path in refused cannot be created.
class MemoryFileSystem : public IFileSystem {
public:
    std::unique_ptr<IOutputFile> Create(const std::string& path, std::string& error) override;
    bool WriteOver(const std::string& path, const std::uint8_t* data, std::size_t n, std::string& error) override;
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::map<std::string, std::string> refused; // path -> reason
    std::size_t spaceLeft = SIZE_MAX;
    int writes = 0;
};

// Local time follows the zone given (a TZ value) for the lifetime of the object.
class LocalZone {
public:
    explicit LocalZone(const char* zone);
    ~LocalZone();
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

// Installs a MemoryFileSystem for the lifetime of the object.
struct InstalledFileSystem : MemoryFileSystem {
    InstalledFileSystem() { InstallFileSystem(this); }
    ~InstalledFileSystem() override { InstallFileSystem(nullptr); }
};
