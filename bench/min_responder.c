/* The least a terminal can do on the line, for the benchmarks to compare kvterm with: opens
 * the serial device named on the command line raw, sends one LR, answers an LR with an LA and each LT with
 * the LA that acknowledges it (N(R) one past its N(S), credit 1), and does nothing else. No
 * display, no decoding, no check of the FCS. Runs until it is killed or the line hangs up. */
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

enum { SYN = 0x16, DLE = 0x10, STX = 0x02, ETX = 0x03 };

/* CRC-16/USB, bit by bit: reflected poly 0xA001, init 0xFFFF, final complement. */
static uint16_t crc_update(uint16_t crc, uint8_t b)
{
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    return crc;
}

static void send_frame(int fd, const uint8_t* data, size_t n)
{
    uint8_t out[64];
    size_t p = 0;
    uint16_t crc = 0xFFFF;
    out[p++] = SYN;
    out[p++] = DLE;
    out[p++] = STX;
    for (size_t i = 0; i < n; ++i) {
        out[p++] = data[i];
        if (data[i] == DLE) out[p++] = DLE;
        crc = crc_update(crc, data[i]);
    }
    out[p++] = DLE;
    out[p++] = ETX;
    crc = (uint16_t)(crc_update(crc_update(crc, DLE), ETX) ^ 0xFFFF);
    out[p++] = (uint8_t)(crc & 0xFF);
    out[p++] = (uint8_t)(crc >> 8);
    for (size_t done = 0; done < p;) {
        const ssize_t w = write(fd, out + done, p - done);
        if (w <= 0) return;
        done += (size_t)w;
    }
}

/* What the receiver waits for. */
enum state { HUNT_SYN, HUNT_DLE, HUNT_STX, DATA, DATA_DLE, FCS1, FCS2 };

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: min_responder DEVICE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetspeed(&t, B19200);
        tcsetattr(fd, TCSANOW, &t);
    }
    /* The link request that starts the radio's side. */
    const uint8_t lr[4] = {0x01, 0x0E, 0x01, 0x01};
    send_frame(fd, lr, sizeof lr);
    enum state st = HUNT_SYN;
    uint8_t frame[300];
    size_t n = 0;
    uint8_t buffer[512];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return 0;
        for (ssize_t i = 0; i < got; ++i) {
            const uint8_t b = buffer[i];
            switch (st) {
            case HUNT_SYN: st = b == SYN ? HUNT_DLE : HUNT_SYN; break;
            case HUNT_DLE: st = b == DLE ? HUNT_STX : HUNT_SYN; break;
            case HUNT_STX: st = b == STX ? DATA : HUNT_SYN; n = 0; break;
            case DATA:
                if (b == DLE) st = DATA_DLE;
                else if (n < sizeof frame) frame[n++] = b;
                break;
            case DATA_DLE:
                if (b == ETX) st = FCS1;
                else if (b == DLE) {
                    if (n < sizeof frame) frame[n++] = b;
                    st = DATA;
                } else st = HUNT_SYN;
                break;
            case FCS1: st = FCS2; break;
            case FCS2:
                st = HUNT_SYN;
                if (n >= 2 && frame[0] == 0x04) {
                    const uint8_t la[4] = {0x02, (uint8_t)(frame[1] + 1), 0x01, 0x00};
                    send_frame(fd, la, sizeof la);
                } else if (n >= 1 && frame[0] == 0x01) {
                    const uint8_t la[4] = {0x02, 0x01, 0x01, 0x00};
                    send_frame(fd, la, sizeof la);
                }
                break;
            }
        }
    }
}
