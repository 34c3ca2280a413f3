#pragma once
// A network-layer or link message as it travels through the system:
// byte 0 is the count n (0..255) of the bytes that follow, bytes 1..n the message.
#include <cstdint>

constexpr int NET_MESSAGE_SIZE = 256;
using NetMessage = std::uint8_t[NET_MESSAGE_SIZE];
