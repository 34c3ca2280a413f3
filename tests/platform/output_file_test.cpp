#include "platform/OutputFile.h"
#include "platform/WallClock.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using ::testing::ElementsAre;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class RealFiles : public ::testing::Test {
protected:
    RealFiles()
    {
        dir = std::filesystem::temp_directory_path() / ("kvterm-files-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~RealFiles() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

} // namespace

TEST_F(RealFiles, EveryWriteIsInTheFileWhenItReturns)
{
    const std::string path = (dir / "a.pcapng").string();
    std::string error;
    auto file = FileSystem().Create(path, error);
    ASSERT_TRUE(file) << error;
    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {4};
    ASSERT_TRUE(file->Write(first, sizeof first, error)) << error;
    EXPECT_THAT(FileBytes(path), ElementsAre(1, 2, 3));
    ASSERT_TRUE(file->Write(second, sizeof second, error)) << error;
    EXPECT_THAT(FileBytes(path), ElementsAre(1, 2, 3, 4));
    file.reset();
    file = FileSystem().Create(path, error); // an existing file starts empty again
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileBytes(path).empty());
}

TEST_F(RealFiles, FullDeviceFailsTheWriteWithTheSystemsReason)
{
    std::string error;
    auto file = FileSystem().Create("/dev/full", error);
    ASSERT_TRUE(file) << error;
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_FALSE(file->Write(bytes, sizeof bytes, error));
    EXPECT_EQ(error, "No space left on device");
}

TEST_F(RealFiles, FileInAMissingFolderIsNotCreated)
{
    std::string error;
    EXPECT_EQ(FileSystem().Create((dir / "missing" / "a.pcapng").string(), error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
}

TEST(WallClockTest, InstalledClockIsUsedUntilTakenAway)
{
    struct Fixed final : IWallClock {
        std::uint64_t NowMicroseconds() const override { return 42; }
    } fixed;
    InstallWallClock(&fixed);
    EXPECT_EQ(WallClock().NowMicroseconds(), 42u);
    InstallWallClock(nullptr);
    EXPECT_GT(WallClock().NowMicroseconds(), 1'700'000'000'000'000u); // the system clock, in microseconds
}
