// The Windows test program: one QApplication on the offscreen platform unless told otherwise.
// --kv-shots=DIR: where the end-to-end run over Wine's COM1 leaves its screenshot.
#include "WinTestOptions.h"

#include <QApplication>
#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>

std::string ShotsFolder;

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--kv-shots=", 11) == 0) ShotsFolder = argv[i] + 11;
    return RUN_ALL_TESTS();
}
