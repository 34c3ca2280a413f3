#pragma once
// One kvterm per user session: the named mutex "KVTERM_47316". A second kvterm finds it
// and is refused; the system frees it when its owner ends, however that happens.
class TInstanceGuard {
public:
    TInstanceGuard() = default;
    ~TInstanceGuard();
    TInstanceGuard(const TInstanceGuard&) = delete;
    TInstanceGuard& operator=(const TInstanceGuard&) = delete;
    // False when another kvterm holds the mutex.
    bool TryAcquire();

private:
    void* mutex_ = nullptr;
};
