#include "PtyRadio.h"

#include "link/FrameCodec.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

// LT header 04 N(S) 01 00, then an SDM from unit 43: 81 05 0C 35 00 B7 and its text.
std::vector<std::uint8_t> SdmTransfer(std::uint8_t ns)
{
    std::vector<std::uint8_t> lt = {0x04, ns, 0x01, 0x00, 0x81, 0x05, 0x0C, 0x35, 0x00, 0xB7};
    for (const char c : std::string("12345HELLO WORLD")) lt.push_back(static_cast<std::uint8_t>(c));
    return lt;
}

double NowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

double Percentile(std::vector<double>& values, double p)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

PtyRadio::PtyRadio(const std::filesystem::path& dir)
{
    termios raw{};
    cfmakeraw(&raw);
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master_, &slave, name, &raw, nullptr) != 0) {
        master_ = -1;
        return;
    }
    slavePath_ = name;
    ::close(slave);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    std::filesystem::remove(dir / "COM1");
    std::filesystem::create_symlink(slavePath_, dir / "COM1");
}

PtyRadio::~PtyRadio()
{
    Stop();
    if (master_ >= 0) ::close(master_);
    if (wake_ >= 0) ::close(wake_);
}

void PtyRadio::Start()
{
    thread_ = std::thread([this] { Respond(); });
}

void PtyRadio::Wake()
{
    const std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
        // Only when the count is full: a wake is pending anyway.
    }
}

void PtyRadio::Stop()
{
    stop_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
}

void PtyRadio::WriteFrame(const std::vector<std::uint8_t>& data)
{
    std::uint8_t wire[MAP27_MAX_FRAME];
    const std::size_t n = BuildMap27Frame(data.data(), data.size(), wire);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(master_, wire + done, n - done);
        if (w > 0) done += static_cast<std::size_t>(w);
        else if (errno != EAGAIN && errno != EINTR) return;
    }
}

bool PtyRadio::ReadFrame(std::vector<std::uint8_t>& data, int timeoutMs, bool untilWoken)
{
    const double deadline = NowUs() + timeoutMs * 1000.0;
    for (;;) {
        // SYN DLE STX, data with DLE doubled, DLE ETX, two FCS bytes.
        while (!held_.empty() && held_[0] != SYN) held_.erase(held_.begin());
        if (held_.size() >= 3 && (held_[1] != DLE || held_[2] != STX)) {
            held_.erase(held_.begin());
            continue;
        }
        if (held_.size() >= 3) {
            std::vector<std::uint8_t> out;
            for (std::size_t i = 3; i + 1 < held_.size();) {
                if (held_[i] == DLE && held_[i + 1] == DLE) {
                    out.push_back(DLE);
                    i += 2;
                } else if (held_[i] == DLE && held_[i + 1] == ETX) {
                    if (i + 3 >= held_.size()) break;
                    held_.erase(held_.begin(), held_.begin() + static_cast<long>(i + 4));
                    data = out;
                    return true;
                } else {
                    out.push_back(held_[i++]);
                }
            }
        }
        const double left = deadline - NowUs();
        if (left <= 0 || stop_) return false;
        pollfd polled[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(polled, untilWoken ? 2 : 1, std::max(1, static_cast<int>(left / 1000.0)));
        const pollfd& p = polled[0];
        if (untilWoken && (polled[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            if (::read(wake_, &count, sizeof count) < 0) {
                // Drained by an earlier read: nothing is lost.
            }
            return false;
        }
        // No terminal has the slave open: nothing to read until one does.
        if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) {
            timespec t{0, 1000000};
            nanosleep(&t, nullptr);
            continue;
        }
        std::uint8_t buffer[512];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0) held_.insert(held_.end(), buffer, buffer + n);
    }
}

void PtyRadio::RequestBurst(int count, double periodUs, std::function<void()> done)
{
    done_ = std::move(done);
    burstCount_ = count;
    burstPeriodUs_ = periodUs;
    turnarounds_.clear();
    burstDone_ = false;
    burstAsked_ = true; // publishes the fields above to the responder
    Wake();
}

std::vector<double> PtyRadio::TakeTurnarounds()
{
    return std::move(turnarounds_);
}

void PtyRadio::ExpectNewLink()
{
    linkUp_ = false;
    relink_ = true;
    Wake();
}

void PtyRadio::BringLinkUp()
{
    std::vector<std::uint8_t> frame;
    const double giveUp = NowUs() + 10e6;
    ns_ = 1;
    while (!stop_ && !linkUp_) {
        if (NowUs() > giveUp) {
            failed_ = true;
            return;
        }
        if (!ReadFrame(frame, 100) || frame.empty()) continue;
        if (frame[0] == 0x01) {
            // An equal LR, then the acknowledgement with credit 1.
            WriteFrame({0x01, 0x0E, 0x01, 0x01});
            WriteFrame({0x02, 0x01, 0x01, 0x00});
        } else if (frame[0] == 0x02) {
            linkUp_ = true;
        }
    }
}

void PtyRadio::Respond()
{
    std::vector<std::uint8_t> frame;
    relink_ = true;
    while (!stop_) {
        if (relink_.exchange(false)) {
            BringLinkUp();
            if (failed_) return;
            continue;
        }
        if (!burstAsked_.exchange(false)) {
            // Keep the line drained; anything the terminal sends between bursts is dropped.
            ReadFrame(frame, 100, true);
            continue;
        }
        const double cpu = ThreadCpuSeconds();
        const double wall = NowUs();
        RunBurst();
        burstWall_ = (NowUs() - wall) / 1e6;
        burstCpu_ = ThreadCpuSeconds() - cpu;
        burstDone_ = true; // publishes turnarounds_
        if (done_) done_();
        if (failed_) return;
    }
}

void PtyRadio::RunBurst()
{
    std::vector<std::uint8_t> frame;
    double next = NowUs();
    for (int i = 0; i < burstCount_ && !stop_; ++i) {
        while (burstPeriodUs_ > 0 && NowUs() < next) {
            const double left = next - NowUs();
            if (left > 300) {
                timespec t{0, static_cast<long>((left - 200) * 1000)};
                nanosleep(&t, nullptr);
            }
        }
        next += burstPeriodUs_;
        const std::uint8_t ns = ns_++;
        const double sent = NowUs();
        WriteFrame(SdmTransfer(ns));
        // The LA for this LT: N(R) one past its N(S); a keep-alive LA does not count.
        for (;;) {
            if (!ReadFrame(frame, 1000)) {
                failed_ = true;
                return;
            }
            if (frame.size() >= 2 && frame[0] == 0x02 && frame[1] == static_cast<std::uint8_t>(ns + 1)) break;
        }
        turnarounds_.push_back(NowUs() - sent);
    }
}
