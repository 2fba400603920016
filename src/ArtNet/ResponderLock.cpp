#include "ArtNet/ResponderLock.h"

namespace Ostrel::ArtNet {

QRecursiveMutex& responderLock()
{
    static QRecursiveMutex lock;
    return lock;
}

} // namespace Ostrel::ArtNet
