/*
 * Holds the one process-wide mutex, built thread-safely on first use.
 */
#include "ArtNet/ResponderLock.h"

namespace Ostrel::ArtNet {

std::recursive_mutex& responderLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace Ostrel::ArtNet
