#pragma once
// A pseudo-terminal pair made by a test: the test holds the master side (the "radio"),
// the code under test opens the slave by its path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using Bytes = std::vector<std::uint8_t>;

struct Pty {
    int master = -1;
    std::string slavePath;

    Pty()
    {
        termios raw{};
        cfmakeraw(&raw);
        int slave = -1;
        char name[128] = {};
        if (::openpty(&master, &slave, name, &raw, nullptr) != 0) return;
        slavePath = name;
        // The port opens the slave by its path; this process keeps no handle on it.
        ::close(slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { Close(); }
    void Close()
    {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void Write(const Bytes& bytes) const
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the port has written so far.
    Bytes Drain() const
    {
        Bytes out;
        std::uint8_t buffer[256];
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
        return out;
    }
};
