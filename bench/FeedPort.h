#pragma once
// A serial port for the in-process benchmarks: bytes handed to Deliver are announced at
// once, as the data-available event does, and whatever the program writes goes nowhere.
#include "link/FrameCodec.h"
#include "platform/SerialPort.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class FeedPort final : public ISerialPort {
public:
    void Deliver(const std::vector<std::uint8_t>& bytes)
    {
        waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
        if (onData_) onData_(static_cast<int>(bytes.size()));
    }
    void SetComNumber(int) override {}
    int ComNumber() const override { return 1; }
    void SetAutoOpen(bool) override {}
    void SetOpen(bool open) override { open_ = open; }
    bool IsOpen() const override { return open_; }
    std::uint8_t GetChar() override
    {
        const std::uint8_t b = waiting_.front();
        waiting_.pop_front();
        return b;
    }
    void PutChar(std::uint8_t) override {}
    void SetDataAvailableHandler(std::function<void(int)> handler) override { onData_ = std::move(handler); }
    void SetLostHandler(std::function<void(const std::string&)>) override {}

private:
    std::deque<std::uint8_t> waiting_;
    std::function<void(int)> onData_;
    bool open_ = false;
};

// The MAP27 frame of data as it comes off the line.
inline std::vector<std::uint8_t> Map27Frame(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> wire(MAP27_MAX_FRAME);
    wire.resize(BuildMap27Frame(data.data(), data.size(), wire.data()));
    return wire;
}
