#include "link/Com_lvl2.h"

#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "platform/Operator.h"

#include <cstring>

std::uint8_t TxQueue[TX_QUEUE_SIZE];
int TxWriteIndex = 0;
int TxReadIndex = 0;
NetMessage DeliveryBuffer;

namespace {

IMessageWatcher* watcher = nullptr;

int NextIndex(int i) { return (i + 1) % TX_QUEUE_SIZE; }

void QueueByte(std::uint8_t b)
{
    TxQueue[TxWriteIndex] = b;
    TxWriteIndex = NextIndex(TxWriteIndex);
}

int QueuedBytes() { return (TxWriteIndex - TxReadIndex + TX_QUEUE_SIZE) % TX_QUEUE_SIZE; }

} // namespace

int MaxQueuedMessageLength()
{
    return ProtocolMode == PROTOCOL_MAP27 ? MAX_LT_MESSAGE : static_cast<int>(SUP_MAX_MESSAGE);
}

QueueResult QueueMessage(const std::uint8_t* message)
{
    const int n = message[0];
    if (n > MaxQueuedMessageLength()) return QueueResult::TooLong;
    // One byte stays unused: equal indices mean empty, so the ring never fills completely.
    if (QueuedBytes() + n + 1 > TX_QUEUE_SIZE - 1) return QueueResult::Full;
    for (int i = 0; i <= n; ++i) QueueByte(message[i]);
    return QueueResult::Queued;
}

bool TxQueueEmpty() { return TxWriteIndex == TxReadIndex; }

bool TakeNextMessage(std::uint8_t* out)
{
    if (TxQueueEmpty()) return false;
    const int n = TxQueue[TxReadIndex];
    for (int i = 0; i <= n; ++i) {
        out[i] = TxQueue[TxReadIndex];
        TxReadIndex = NextIndex(TxReadIndex);
    }
    if (watcher) watcher->Taken(out);
    return true;
}

namespace {

void EmptyTxQueue()
{
    std::memset(TxQueue, 0, sizeof TxQueue);
    TxWriteIndex = 0;
    TxReadIndex = 0;
}

} // namespace

void ClearTxQueue()
{
    if (watcher) ForEachQueuedMessage([](const std::uint8_t* message) { watcher->Discarded(message); });
    EmptyTxQueue();
}

void InstallMessageWatcher(IMessageWatcher* w) { watcher = w; }

void ReportGivenUp(int count)
{
    if (watcher && count > 0) watcher->GivenUp(count);
}

void DeliverMessage()
{
    // {1, 0xFF} is the link reset indication: beep, and leave nothing to decode.
    if (DeliveryBuffer[0] == 1 && DeliveryBuffer[1] == 0xFF) {
        Operator().Beep();
        DeliveryBuffer[0] = 0;
    }
    if (watcher) watcher->Delivered(DeliveryBuffer);
    DispatchReceived(DeliveryBuffer);
}

void Com_lvl2_ResetState()
{
    EmptyTxQueue();
    std::memset(DeliveryBuffer, 0, sizeof DeliveryBuffer);
}

const char* const QUEUE_FULL_TEXT =
    "Message not sent.                    \n"
    "The transmit queue is full. Try again once the waiting messages have gone.                   \n    ";
const char* const MESSAGE_TOO_LONG_TEXT =
    "Message not sent.                    \n"
    "The message is longer than the link can carry.                   \n    ";

bool SendQueuedMessage(const std::uint8_t* message)
{
    const QueueResult result = QueueMessage(message);
    LinkService();
    switch (result) {
    case QueueResult::Queued:
        return true;
    case QueueResult::Full:
        Operator().ErrorBox(QUEUE_FULL_TEXT);
        return false;
    case QueueResult::TooLong:
        Operator().ErrorBox(MESSAGE_TOO_LONG_TEXT);
        return false;
    }
    return false;
}
