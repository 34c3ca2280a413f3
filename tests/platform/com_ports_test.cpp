// COM n in a working folder: what it opens, and linking it to an adapter.
#include "platform/ComPorts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ComPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kvcom-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        device = folder / "ttyFAKE0";
        std::ofstream(device).put('x');
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder, device;
};

} // namespace

TEST_F(ComPortsTest, WithoutAnEntryComNOpensTtySNMinusOne)
{
    for (int n = FIRST_COM_PORT; n <= LAST_COM_PORT; ++n) {
        const ComPortTarget t = ResolveComPort(n, folder);
        EXPECT_FALSE(t.hasEntry);
        EXPECT_FALSE(t.isLink);
        EXPECT_EQ(t.device, "/dev/ttyS" + std::to_string(n - 1));
    }
}

TEST_F(ComPortsTest, ALinkOpensItsTargetWithLinksResolved)
{
    fs::create_symlink(folder / "middle", folder / "COM2");
    fs::create_symlink(device, folder / "middle");
    const ComPortTarget t = ResolveComPort(2, folder);
    EXPECT_TRUE(t.hasEntry);
    EXPECT_TRUE(t.isLink);
    EXPECT_EQ(t.linkTarget, (folder / "middle").string());
    EXPECT_EQ(t.device, fs::canonical(device).string());
    EXPECT_TRUE(t.deviceExists);
}

TEST_F(ComPortsTest, ALinkToAMissingDeviceStillStandsForItsPort)
{
    fs::create_symlink("/nonexistent/ttyUSB7", folder / "COM1");
    fs::create_symlink("gone/ttyUSB1", folder / "COM3");
    EXPECT_EQ(ResolveComPort(1, folder).device, "/nonexistent/ttyUSB7");
    EXPECT_FALSE(ResolveComPort(1, folder).deviceExists);
    EXPECT_EQ(ResolveComPort(3, folder).device, (folder / "gone/ttyUSB1").string());
}

TEST_F(ComPortsTest, LinkingCreatesThenReplacesTheLink)
{
    const fs::path other = folder / "ttyFAKE1";
    std::ofstream(other).put('y');

    LinkResult r = LinkComPort(3, device.string(), folder);
    EXPECT_EQ(r.outcome, LinkOutcome::Created);
    EXPECT_EQ(r.text, "COM3 now links to " + device.string() + ".");
    EXPECT_EQ(fs::read_symlink(folder / "COM3"), device);

    r = LinkComPort(3, other.string(), folder);
    EXPECT_EQ(r.outcome, LinkOutcome::Replaced);
    EXPECT_EQ(fs::read_symlink(folder / "COM3"), other);
    EXPECT_EQ(ResolveComPort(3, folder).device, fs::canonical(other).string());

    // A dangling link is a link too.
    fs::create_symlink("/nonexistent/ttyUSB9", folder / "COM4");
    EXPECT_EQ(LinkComPort(4, device.string(), folder).outcome, LinkOutcome::Replaced);
    EXPECT_EQ(fs::read_symlink(folder / "COM4"), device);

    // Nothing of the private name it works through is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 4); // two devices, COM3, COM4
}

TEST_F(ComPortsTest, AnythingButASymbolicLinkIsLeftAloneAndTheLinkRefused)
{
    std::ofstream(folder / "COM1") << "notes";
    fs::create_directory(folder / "COM2");
    for (int n : {1, 2}) {
        const LinkResult r = LinkComPort(n, device.string(), folder);
        EXPECT_EQ(r.outcome, LinkOutcome::RefusedNotALink) << n;
        EXPECT_EQ(r.text, "COM" + std::to_string(n) + " in " + folder.string() +
                              " is not a symbolic link.\nkvterm does not overwrite it: move it away, then link again.");
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "COM1")));
    std::ifstream notes(folder / "COM1");
    std::string kept;
    notes >> kept;
    EXPECT_EQ(kept, "notes");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder / "COM2")));
}

TEST_F(ComPortsTest, AFolderThatCannotTakeTheLinkSaysWhy)
{
    const LinkResult r = LinkComPort(1, device.string(), folder / "missing");
    EXPECT_EQ(r.outcome, LinkOutcome::Failed);
    EXPECT_EQ(r.text.rfind("COM1 could not be linked to " + device.string() + ": ", 0), 0u) << r.text;
}
