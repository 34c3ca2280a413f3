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

// Beyond the terminal: a tool that runs the core without windows may watch the messages
// the queue hands over and those the link loses. kvterm installs none; with none installed
// each report costs one test.
class IMessageWatcher {
public:
    virtual ~IMessageWatcher() = default;
    // The link layer took message (count byte first) from the queue to send it now.
    virtual void Taken(const std::uint8_t* message) = 0;
    // The link gave up the newest `count` messages taken since its sequence numbers last
    // restarted: sent and not acknowledged when they restart again (a link reset, or the
    // link re-established after the radio restarted its side).
    virtual void GivenUp(int count) = 0;
    // A message still queued when a link reset emptied the queue.
    virtual void Discarded(const std::uint8_t* message) = 0;
    // DeliveryBuffer was handed to the dispatcher.
    virtual void Delivered(const std::uint8_t* message) = 0;
};
// Null uninstalls.
void InstallMessageWatcher(IMessageWatcher* watcher);
// From the link layer when it restarts its sequence numbers: the count of messages sent
// since the last restart and not acknowledged.
void ReportGivenUp(int count);
// Every message in the queue, oldest first, as a NetMessage; the queue is not changed.
template <typename Visit>
void ForEachQueuedMessage(Visit&& visit);

// Filled by the link layer before each DeliverMessage.
extern NetMessage DeliveryBuffer;
// Beeps for the reset indication {1, 0xFF}, which is then not decoded; hands the buffer on.
void DeliverMessage();

void Com_lvl2_ResetState();

// The queue is read here by copying each message out; indices wrap as TakeNextMessage's do.
template <typename Visit>
void ForEachQueuedMessage(Visit&& visit)
{
    NetMessage message;
    for (int at = TxReadIndex; at != TxWriteIndex;) {
        const int n = TxQueue[at];
        for (int i = 0; i <= n; ++i) {
            message[i] = TxQueue[at];
            at = (at + 1) % TX_QUEUE_SIZE;
        }
        visit(static_cast<const std::uint8_t*>(message));
    }
}
