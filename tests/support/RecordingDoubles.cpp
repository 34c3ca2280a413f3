#include "RecordingDoubles.h"

#include <cstdlib>
#include <ctime>

LocalZone::LocalZone(const char* zone)
{
    if (const char* tz = std::getenv("TZ")) {
        saved_ = tz;
        had_ = true;
    }
    setenv("TZ", zone, 1);
    tzset();
}

LocalZone::~LocalZone()
{
    if (had_)
        setenv("TZ", saved_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

void RecordingFrameSink::Frame(const TappedFrame& f)
{
    frames.push_back({f.timeUs, f.protocol, f.comNumber, f.direction, f.fault,
                      std::vector<std::uint8_t>(f.bytes, f.bytes + f.size)});
    if (onFrame) onFrame(f);
}

namespace {

class MemoryFile final : public IOutputFile {
public:
    MemoryFile(MemoryFileSystem& fs, std::vector<std::uint8_t>& bytes) : fs_(fs), bytes_(bytes) {}
    bool Write(const std::uint8_t* data, std::size_t n, std::string& error) override
    {
        ++fs_.writes;
        // What fits is written, as a real file system would, and the rest refused.
        const std::size_t fits = n < fs_.spaceLeft ? n : fs_.spaceLeft;
        bytes_.insert(bytes_.end(), data, data + fits);
        fs_.spaceLeft -= fits;
        if (fits == n) return true;
        error = "No space left on device";
        return false;
    }

private:
    MemoryFileSystem& fs_;
    std::vector<std::uint8_t>& bytes_;
};

} // namespace

std::unique_ptr<IOutputFile> MemoryFileSystem::Create(const std::string& path, std::string& error)
{
    if (auto it = refused.find(path); it != refused.end()) {
        error = it->second;
        return nullptr;
    }
    auto& bytes = files[path];
    bytes.clear();
    return std::make_unique<MemoryFile>(*this, bytes);
}

bool MemoryFileSystem::WriteOver(const std::string& path, const std::uint8_t* data, std::size_t n,
                                 std::string& error)
{
    if (auto it = refused.find(path); it != refused.end()) {
        error = it->second;
        return false;
    }
    ++writes;
    auto& bytes = files[path];
    if (bytes.size() < n) bytes.resize(n);
    std::copy(data, data + n, bytes.begin());
    return true;
}
