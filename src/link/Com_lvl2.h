#pragma once
// The transmit queue between the terminals and the link layer, and delivery of
// received messages to the dispatcher.
#include "platform/NetMessage.h"

#include <cstdint>

constexpr int TX_QUEUE_SIZE = 1024;

enum class QueueResult {
    Queued,
    Full,    // not enough room behind the messages not yet taken
    TooLong, // longer than the link in force can carry
};

// Messages back to back as count byte + bytes; empty when the indices are equal.
extern std::uint8_t TxQueue[TX_QUEUE_SIZE];
extern int TxWriteIndex;
extern int TxReadIndex;

// The longest message the protocol in force can carry: 251 in a MAP27 LT, 254 in SUP.
int MaxQueuedMessageLength();
// Appends message (a NetMessage); never overwrites a message not yet taken.
QueueResult QueueMessage(const std::uint8_t* message);
bool TxQueueEmpty();

// What the operator is told when the queue refuses a message.
extern const char* const QUEUE_FULL_TEXT;
extern const char* const MESSAGE_TOO_LONG_TEXT;
// The one way the terminals and Initialise send: QueueMessage, one LinkService step,
// and an error box for a refusal, so nothing is dropped unseen. True when queued.
bool SendQueuedMessage(const std::uint8_t* message);
// Takes the oldest message into out (count byte first); false when the queue is empty.
bool TakeNextMessage(std::uint8_t* out);
void ClearTxQueue();

// Filled by the link layer before each DeliverMessage.
extern NetMessage DeliveryBuffer;
// Beeps for the reset indication {1, 0xFF}, which is then not decoded; hands the buffer on.
void DeliverMessage();

void Com_lvl2_ResetState();
