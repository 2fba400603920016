#pragma once
// The responder lock: one process-wide lock around everything that USB
// worker threads and the GUI thread both read and change — the responder
// records (online flag, time-to-live, owner, pending request, overflow and
// reply data, their configuration records), every node's responder list and
// address, a node's "RDMDeviceCount", and the engine's list of all
// responders.
//
// Rules for every holder, on either thread:
// - hold it only for the read or change itself, never across a wait;
// - never emit a signal while holding it: a directly connected slot could
//   block on another thread that waits for this lock. Collect what must be
//   announced (ArtNet/Announcements.h), release, then emit;
// - it is recursive, so a helper that takes it (addToRdmList) may be called
//   by code that already holds it.
// It is a standard mutex rather than Qt's so that ThreadSanitizer, which
// cannot look inside the Qt library, sees every hand-over it makes.

#include <mutex>

namespace Ostrel::ArtNet {

std::recursive_mutex& responderLock();

// Holds the responder lock for its scope, and only for its scope: there is
// no releasing it half-way, so what a holder announces waits for the end of
// the scope.
class ResponderLocker {
public:
    ResponderLocker()
        : m_locker(responderLock())
    {
    }
    ResponderLocker(const ResponderLocker&) = delete;
    ResponderLocker& operator=(const ResponderLocker&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_locker;
};

} // namespace Ostrel::ArtNet
