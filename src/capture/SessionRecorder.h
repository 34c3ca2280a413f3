#pragma once
// Records the session into a pcapng file that any pcapng reader opens: a section header
// naming kvterm and its version; the terminal's context (its modes and the radio's last
// Numbering Information, so a recording started after Initialise still decodes to the
// right unit numbers) on an interface of its own, again whenever the modes change; one
// interface per port and protocol (MAP27 frames on USER0, SUP frames on USER1, microsecond
// timestamps) and one packet per frame with its wire bytes, its direction and, for a frame
// the receiver refused, why. Each frame is written and flushed as it is reported; when writing fails
// the recording stops and the link goes on.
#include "capture/RecordingContext.h"
#include "link/FrameTap.h"
#include "platform/OutputFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The application named in the section header: "kvterm" and its version.
const char* RecordingApplication();

// "kvterm-YYYYMMDD-HHMMSS.pcapng" for a wall-clock time, in local time.
std::string DefaultRecordingName(std::uint64_t wallClockUs);

class TSessionRecorder final : public IFrameSink {
public:
    // describePort gives the device a COM number stands for (the interface description).
    explicit TSessionRecorder(std::function<std::string(int comNumber)> describePort = {});
    ~TSessionRecorder() override;
    TSessionRecorder(const TSessionRecorder&) = delete;
    TSessionRecorder& operator=(const TSessionRecorder&) = delete;

    // Creates the file through the platform's file system, writes the section header and
    // starts taking frames. False, with the text for the operator in error, when the file
    // cannot be created or written. A recording already running is stopped first.
    bool Start(const std::string& path, std::string& error);
    void Stop();
    bool Recording() const { return file_ != nullptr; }
    // Frames in the file of the recording running or last run (contexts are no frames).
    std::uint64_t FrameCount() const { return frames_; }
    const std::string& Path() const { return path_; }

    // After each frame written.
    std::function<void()> onRecorded;
    // Once, when writing failed and the recording has stopped, with the text for the
    // operator. Called from within the link's handlers: show it later, not from here.
    std::function<void(const std::string& text)> onFailed;

    void Frame(const TappedFrame& frame) override;

private:
    struct Interface {
        int comNumber;
        int protocol;
    };
    std::uint32_t InterfaceFor(const TappedFrame& frame);
    void Fail(const std::string& reason);

    std::function<std::string(int)> describePort_;
    std::unique_ptr<IOutputFile> file_;
    std::string path_;
    std::uint64_t frames_ = 0;
    std::vector<Interface> interfaces_;
    RecordingModes modesWritten_; // of the last context in the file
    std::vector<std::uint8_t> block_; // reused for every frame, so frames do not allocate
};

// The operator's texts.
std::string RecordingCannotStartText(const std::string& path, const std::string& reason);
std::string RecordingStoppedText(const std::string& path, const std::string& reason);
