#pragma once
// Restarting the three link timers.

// slot TIMER_ESTABLISH, TIMER_RETRY or TIMER_ACTIVITY; the period starts afresh now
// with the new interval, and 0 ms silences the timer. Any other slot is ignored.
void RestartTimer(int slot, int ms);
