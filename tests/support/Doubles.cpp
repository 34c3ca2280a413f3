#include "Doubles.h"

void LoopbackPort::SetOpen(bool open)
{
    if (open && !open_) {
        if (failAlreadyOpen) {
            failAlreadyOpen = false;
            throw EAlreadyOpen("Port already open");
        }
        if (failFault) {
            PortFault fault = *failFault;
            failFault.reset();
            // As the platform reports it: a held device is "already open".
            if (fault.kind == PortFaultKind::HeldByOther) throw EAlreadyOpen(fault);
            throw EPortError(fault);
        }
        if (!failOpenReason.empty()) {
            std::string reason = failOpenReason;
            failOpenReason.clear();
            throw EPortError(reason);
        }
        ++openCount;
    }
    open_ = open;
}

std::uint8_t LoopbackPort::GetChar()
{
    if (waiting.empty()) return 0;
    const std::uint8_t b = waiting.front();
    waiting.pop_front();
    return b;
}

void LoopbackPort::Deliver(const std::vector<std::uint8_t>& bytes)
{
    // As the Qt port: only the new bytes are announced, and no event comes without any.
    // Bytes a handler left unread stay waiting and are not announced again.
    if (bytes.empty()) return;
    waiting.insert(waiting.end(), bytes.begin(), bytes.end());
    if (onDataAvailable) onDataAvailable(static_cast<int>(bytes.size()));
}

std::vector<std::uint8_t> LoopbackPort::TakeWritten()
{
    std::vector<std::uint8_t> out;
    out.swap(written);
    return out;
}

void RecordingRxList::AddLine(std::string_view text)
{
    if (lines.size() == static_cast<std::size_t>(MAX_RX_LINES)) lines.erase(lines.begin());
    lines.emplace_back(text);
}

RecordingGrid::RecordingGrid()
{
    for (auto& row : cells) row = {"", ""};
}

void RecordingGrid::SetCell(int col, int row, std::string_view text)
{
    if (col >= 0 && col < 2 && row >= 0 && row < ROWS) cells[row][col] = text;
}

void RecordingLamps::SetLampColour(int lamp, std::uint32_t rgb)
{
    if (lamp >= 0 && lamp < 5) colour[lamp] = rgb;
    changes.emplace_back(lamp, rgb);
}

void RecordingMonitor::AddLine(std::string_view text)
{
    if (lines.size() == 200) lines.erase(lines.begin());
    lines.emplace_back(text);
}

RecordingViews::RecordingViews()
{
    InstallViews({&trunkRx, &pmrRx, &trunkGrid, &pmrGrid, &callStatus, &npdButton, &lamps, &monitor});
}

RecordingViews::~RecordingViews() { InstallViews({}); }

bool RecordingOperator::AskSaveFileName(std::string_view title, std::string_view proposed, std::string_view filter,
                                        std::string& chosen)
{
    saveDialogs.push_back({std::string(title), std::string(proposed), std::string(filter)});
    if (saveAnswer.empty()) return false;
    chosen = saveAnswer;
    return true;
}

bool FakeSerialDevices::IsSerialPortNode(const std::string& device) const
{
    std::vector<SerialPortInfo> nodes(serialNodes.size());
    for (std::size_t i = 0; i < serialNodes.size(); ++i) nodes[i].device = serialNodes[i];
    return ListsDevice(nodes, device);
}

PortFault HeldPortFault(int comNumber, std::optional<PortLock> lock, std::string reason)
{
    PortFault f;
    f.kind = lock && !lock->holderAlive ? PortFaultKind::StaleLock : PortFaultKind::HeldByOther;
    f.comNumber = comNumber;
    f.device = "/dev/pts/4";
    f.reason = std::move(reason);
    f.user = "alice";
    f.lock = std::move(lock);
    return f;
}
