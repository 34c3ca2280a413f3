#include "Map27Deframer.h"

#include "link/FrameCodec.h"

Map27Deframer::Taken Map27Deframer::Take(std::uint8_t b)
{
    switch (state_) {
    case State::Hunt: state_ = b == SYN ? State::Syn : State::Hunt; break;
    case State::Syn: state_ = b == DLE ? State::SynDle : b == SYN ? State::Syn : State::Hunt; break;
    case State::SynDle:
        if (b == STX) {
            current_.clear();
            state_ = State::Data;
        } else {
            state_ = b == SYN ? State::Syn : State::Hunt;
        }
        break;
    case State::Data:
        if (b == DLE) state_ = State::DataDle;
        else current_.push_back(b);
        break;
    case State::DataDle:
        if (b == DLE) {
            current_.push_back(b);
            state_ = State::Data;
        } else {
            state_ = b == ETX ? State::Fcs1 : State::Hunt;
        }
        break;
    case State::Fcs1:
        fcs1_ = b;
        state_ = State::Fcs2;
        break;
    case State::Fcs2: {
        state_ = State::Hunt;
        Bytes covered = current_;
        covered.push_back(DLE);
        covered.push_back(ETX);
        const std::uint16_t crc = Crc16Usb(covered.data(), covered.size());
        return fcs1_ == (crc & 0xFF) && b == (crc >> 8) ? Taken::Frame : Taken::BadFrame;
    }
    }
    return Taken::Nothing;
}

std::vector<Bytes> Map27Deframer::Feed(const Bytes& wire)
{
    std::vector<Bytes> frames;
    for (std::uint8_t b : wire) {
        const Taken taken = Take(b);
        if (taken == Taken::Frame) frames.push_back(current_);
        else if (taken == Taken::BadFrame) ++badFrames;
    }
    return frames;
}
