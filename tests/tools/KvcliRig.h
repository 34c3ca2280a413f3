#pragma once
// kvcli's runner and headless session against the emulator's radio, all in this process on
// one virtual clock: the session's serial module on a loopback port and virtual timers, the
// radio on the same milliseconds, bytes carried both ways at once. The rig plays kvcli's event
// loop: it runs the runner, moves the bytes, and steps time to the earliest deadline of the
// timers, the radio and the runner.
#include "Radio.h"
#include "Runner.h"

#include "Doubles.h"
#include "MemoryLog.h"
#include "RecordingDoubles.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

class VirtualCliClock final : public ICliClock {
public:
    explicit VirtualCliClock(const VirtualClock& clock) : clock_(clock) {}
    std::int64_t NowMs() const override { return clock_.Now(); }

private:
    const VirtualClock& clock_;
};

inline CliOptions TrunkOptions()
{
    CliOptions o;
    o.grid = true;
    o.scriptName = "trunk.kvcli";
    return o;
}

inline CliOptions PmrOptions()
{
    CliOptions o;
    o.setup.mode = 1;
    o.setup.protocol = 1;
    o.grid = true;
    o.scriptName = "pmr.kvcli";
    return o;
}

class KvcliRig {
public:
    explicit KvcliRig(const CliOptions& options, RadioOptions radioOptions = {})
        : wall_(clock_), cliClock_(clock_), establish_(clock_), retry_(clock_), activity_(clock_), detect_(clock_),
          log_(logSink_.File()),
          radio_(Prepared(radioOptions, options), log_, [this](const std::uint8_t* d, std::size_t n) { toPc_.insert(toPc_.end(), d, d + n); }),
          runner(options, cliClock_, [this](const std::string& l) { out.push_back(l); },
                 [this](const std::string& l) { err.push_back(l); }),
          session(port, establish_, retry_, activity_, detect_, runner, options.setup)
    {
        runner.SetSession(session);
    }
    KvcliRig(const KvcliRig&) = delete;
    KvcliRig& operator=(const KvcliRig&) = delete;

    // Until the run finishes or maxMs of virtual time have passed; true when it finished.
    bool RunFor(std::int64_t maxMs)
    {
        const std::int64_t end = clock_.Now() + maxMs;
        for (int guard = 0; guard < 1'000'000; ++guard) {
            runner.Run();
            Pump();
            if (runner.Finished()) return true;
            runner.Run();
            if (runner.Finished()) return true;
            std::int64_t next = std::numeric_limits<std::int64_t>::max();
            for (const VirtualTimer* t : {&establish_, &retry_, &activity_, &detect_})
                if (t->Armed()) next = std::min(next, t->DueAt());
            for (std::int64_t t : {radio_.NextDeadline(), runner.NextDeadline()})
                if (t >= 0) next = std::min(next, t);
            if (next > end) break;
            clock_.Advance(std::max<std::int64_t>(0, next - clock_.Now()));
            radio_.Tick(clock_.Now());
        }
        clock_.Advance(std::max<std::int64_t>(0, end - clock_.Now()));
        Pump();
        runner.Run();
        return runner.Finished();
    }

    // The radio's own commands (its script, its faults), at the current time.
    void Radio(const std::string& line) { ASSERT_EQ(radio_.Command(line, clock_.Now()), "") << line; }
    void RadioScript(std::vector<std::string> lines) { radio_.LoadScript(std::move(lines), clock_.Now()); }
    std::int64_t Now() const { return clock_.Now(); }

    // The texts of the output lines with this tag that hold part. A text line is
    // "<24-character time> <tag padded to 6> <text>".
    std::vector<std::string> Lines(const std::string& tag, const std::string& part = {}) const
    {
        std::vector<std::string> found;
        for (const std::string& l : out) {
            if (l.size() < 25) continue;
            std::string t = l.substr(25, 6);
            t.erase(t.find_last_not_of(' ') + 1);
            const std::string text = l.size() > 32 ? l.substr(32) : std::string();
            if (t == tag && text.find(part) != std::string::npos) found.push_back(text);
        }
        return found;
    }
    // The radio's frame log lines "tag text" with that tag and holding part.
    std::vector<std::string> RadioLog(const std::string& tag, const std::string& part = {}) const
    {
        std::vector<std::string> found;
        std::istringstream in(logSink_.Text());
        for (std::string line; std::getline(in, line);) {
            const std::size_t a = line.find(' ');
            if (a == std::string::npos) continue;
            const std::size_t b = line.find(' ', a + 1);
            const std::string t = line.substr(a + 1, b - a - 1);
            const std::string text = b == std::string::npos ? std::string() : line.substr(b + 1);
            if (t == tag && text.find(part) != std::string::npos) found.push_back(text);
        }
        return found;
    }
    std::string Output() const
    {
        std::string all;
        for (const std::string& l : out) all += l + "\n";
        for (const std::string& l : err) all += "stderr: " + l + "\n";
        return all;
    }

    std::vector<std::string> out, err;

private:
    static RadioOptions Prepared(RadioOptions r, const CliOptions& o)
    {
        r.pmr = o.setup.protocol == 1;
        return r;
    }
    // Bytes both ways until neither side has more.
    void Pump()
    {
        for (int guard = 0; guard < 10000; ++guard) {
            const std::vector<std::uint8_t> fromPc = port.TakeWritten();
            if (!fromPc.empty()) radio_.OnBytes(fromPc.data(), fromPc.size(), clock_.Now());
            radio_.Tick(clock_.Now());
            if (toPc_.empty() && fromPc.empty()) return;
            if (!toPc_.empty()) {
                const std::vector<std::uint8_t> bytes = std::move(toPc_);
                toPc_.clear();
                if (port.IsOpen()) port.Deliver(bytes);
            }
        }
        ADD_FAILURE() << "the line never went quiet";
    }

    VirtualClock clock_;
    InstalledWallClock wall_;
    VirtualCliClock cliClock_;
    VirtualTimer establish_, retry_, activity_, detect_;
    MemoryLog logSink_;
    FrameLog log_;
    std::vector<std::uint8_t> toPc_;
    ::Radio radio_;

public:
    LoopbackPort port;
    TCliRunner runner;
    THeadlessSession session;
};
