// Memory: a million SDM link transfers through the real program (the serial module, the
// link layer with its LAs, decoding, the receive list, the grid and the open monitor),
// debug on, fed in-process through a port that hands the bytes over as fast as the program
// takes them; the event loop runs between messages, so the views repaint on their ticks.
// Prints the resident size along the way; the goal is flat and under 40 MB.
#include "BenchProgram.h"

#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "FeedPort.h"
#include "link/FrameCodec.h"
#include "link/MON_FormWindow.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    constexpr int MESSAGES = 1000000;
    constexpr int REPORT_EVERY = 100000;

    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());
    TSettingsRecord record{};
    record.DebugSetting = 1;
    std::ofstream(SETTINGS_FILE_NAME, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);

    FeedPort port;
    QtTimer linkEstablish, retry, activity, timer1SecDelay, timerStartup, repaint;
    TProgram program(port, linkEstablish, retry, activity, timer1SecDelay, timerStartup, repaint);
    program.MainForm().show();
    program.MainForm().BringTerminalToFront(0);
    program.Monitor().setVisible(true);
    program.MainForm().SpeedButton2Click();
    port.Deliver(Map27Frame({0x01, 0x0E, 0x01, 0x01}));
    port.Deliver(Map27Frame({0x01, 0x0E, 0x01, 0x01}));
    QApplication::processEvents();
    if (LinkState != LINK_ESTABLISHED) {
        std::fprintf(stderr, "memory_bench: the link did not come up\n");
        return 2;
    }

    std::vector<std::uint8_t> lt = {0x04, 0x01, 0x01, 0x00, 0x81, 0x05, 0x0C, 0x35, 0x00, 0xB7};
    for (const char c : std::string("12345HELLO WORLD")) lt.push_back(static_cast<std::uint8_t>(c));
    double first = 0, low = 1e9, high = 0;
    for (int i = 1; i <= MESSAGES; ++i) {
        lt[1] = RecvSeq; // in sequence, so each is taken, acknowledged and shown
        lt[lt.size() - 1] = static_cast<std::uint8_t>('A' + i % 26);
        port.Deliver(Map27Frame(lt));
        QApplication::processEvents();
        if (i % REPORT_EVERY == 0) {
            const double mb = ResidentMegabytes();
            std::printf("after %7d messages: resident %.1f MB\n", i, mb);
            std::fflush(stdout);
            if (i == REPORT_EVERY) first = mb;
            low = std::min(low, mb);
            high = std::max(high, mb);
        }
    }
    std::printf("resident: %.1f MB after %d messages, %.1f MB after %d, at most %.1f MB (goal flat, under 40 MB)\n",
                ResidentMegabytes(), MESSAGES, first, REPORT_EVERY, high);
    return 0;
}
