#pragma once
// The tests' own reading of MAP27 wire bytes, written independently of the terminal's
// receiver: SYN DLE STX, the data with DLE doubled, DLE ETX, then the FCS low byte first.
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class Map27Deframer {
public:
    enum class Taken { Nothing, Frame, BadFrame };
    // One wire byte. Frame: it completed a frame whose FCS is right, now in Frame();
    // BadFrame: it completed one whose FCS is wrong. A DLE followed by anything but DLE
    // or ETX drops the frame so far, uncounted.
    Taken Take(std::uint8_t b);
    const Bytes& Frame() const { return current_; }

    // The data of each good frame the bytes complete; bytes after the last one wait for more.
    std::vector<Bytes> Feed(const Bytes& wire);
    int badFrames = 0; // counted by Feed

private:
    enum class State { Hunt, Syn, SynDle, Data, DataDle, Fcs1, Fcs2 };
    State state_ = State::Hunt;
    Bytes current_;
    std::uint8_t fcs1_ = 0;
};
