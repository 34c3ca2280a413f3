#pragma once
// The terminal's core on virtual timers and a loopback port, joined in-process to the
// emulated radio, for sessions recorded, decoded and replayed without a pty.
#include "CaptureBuilder.h"
#include "CaptureDecoder.h"
#include "shell/CoreState.h"
#include "Doubles.h"
#include "Radio.h"
#include "VirtualClock.h"

#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace capture_test {

// The receive-list lines kvdecode gives for a capture's bytes, without indent and marker.
inline std::vector<std::string> ListLinesOf(const Bytes& capture)
{
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(DecodeCapture(capture.data(), capture.size(), DecodeOptions{}, lines, error)) << error;
    return ReceiveListLines(lines);
}

inline std::vector<std::string> ListLinesOf(const Capture& c) { return ListLinesOf(c.bytes()); }

// The terminal's core on virtual timers and a loopback port, joined to an emulated radio.
struct Bench {
    explicit Bench(const RadioOptions& options)
        : sink(std::fopen("/dev/null", "w")), log(sink),
          radio(options, log, [this](const std::uint8_t* d, std::size_t n) { toTerminal.insert(toTerminal.end(), d, d + n); })
    {
        ResetCoreState();
        SettingsRecord.ProtocolSetting = options.pmr ? 1 : 0;
        SettingsRecord.ModeSetting = options.pmr ? 1 : 0;
        OperatingMode = SettingsRecord.ModeSetting;
        DebugMode = 1;
        StartComms();
        LinkReset();
    }
    ~Bench()
    {
        StopComms();
        std::fclose(sink);
    }
    // Runs for ms of virtual time, a millisecond at a time, noting when each list line appeared.
    void Run(std::int64_t ms)
    {
        for (std::int64_t i = 0; i < ms; ++i) {
            clock.Advance(1);
            for (int round = 0; round < 4; ++round) {
                const Bytes written = port.TakeWritten();
                if (!written.empty()) radio.OnBytes(written.data(), written.size(), clock.Now());
                radio.Tick(clock.Now());
                if (toTerminal.empty()) break;
                const Bytes bytes = std::move(toTerminal);
                toTerminal.clear();
                port.Deliver(bytes);
            }
            while (shownAt.size() < lines().size()) shownAt.push_back(clock.Now());
        }
    }
    const std::vector<std::string>& lines() const { return views.trunkRx.lines; }

    VirtualClock clock;
    VirtualTimer establish{clock}, retry{clock}, activity{clock};
    LoopbackPort port;
    TCOM_LVL0_Serial serial{establish, retry, activity, port};
    RecordingViews views;
    InstalledOperator op;
    std::FILE* sink;
    FrameLog log;
    Radio radio;
    Bytes toTerminal;
    std::vector<std::int64_t> shownAt;
};

} // namespace capture_test
