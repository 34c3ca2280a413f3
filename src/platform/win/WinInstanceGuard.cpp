#include "platform/win/WinInstanceGuard.h"

#include <windows.h>

namespace {

constexpr const wchar_t* MUTEX_NAME = L"KVTERM_47316";

} // namespace

TInstanceGuard::~TInstanceGuard()
{
    if (!mutex_) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
}

bool TInstanceGuard::TryAcquire()
{
    if (mutex_) return true;
    // Opening it succeeds only while another kvterm has it.
    if (HANDLE other = ::OpenMutexW(SYNCHRONIZE, FALSE, MUTEX_NAME)) {
        ::CloseHandle(other);
        return false;
    }
    HANDLE created = ::CreateMutexW(nullptr, TRUE, MUTEX_NAME);
    if (!created) return false;
    // Another kvterm made it between the two calls.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(created);
        return false;
    }
    mutex_ = created;
    return true;
}
