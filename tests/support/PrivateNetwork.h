#pragma once
// For benchmarks and fuzz targets whose engines bind protocol ports: moves
// the whole process into a private network namespace that holds only
// loopback, so nothing it opens ever reaches this computer's real network,
// also when it is run directly rather than through the scripts. Header-only (these targets do not link the test support library).

#include <sched.h>

namespace Ostrel::Test {

// Call first thing in main() or the fuzz target's initializer, before any
// thread exists: a new user namespace, the way in without root, needs a
// single-threaded process. False when neither way is allowed; the caller
// must then open no socket.
inline bool enterPrivateNetwork()
{
    return unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

} // namespace Ostrel::Test
