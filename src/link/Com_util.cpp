#include "link/Com_util.h"

#include "link/COM_LVL00.h"

void RestartTimer(int slot, int ms)
{
    if (!COM_LVL0_Serial) return;
    ITimer* timer = nullptr;
    switch (slot) {
    case TIMER_ESTABLISH: timer = &COM_LVL0_Serial->LinkEstablishTimer; break;
    case TIMER_RETRY: timer = &COM_LVL0_Serial->RetryTimer; break;
    case TIMER_ACTIVITY: timer = &COM_LVL0_Serial->ActivityTimer; break;
    default: return;
    }
    // The period starts afresh even when the interval is unchanged.
    timer->Restart(ms);
}
