/*
 * Holds the process-wide hub as a bare pointer; replacing it deletes nothing.
 */
#include "I_Manager.h"

namespace Ostrel {

namespace {
    I_Manager* g_processWide = nullptr;
} // namespace

I_Manager* I_Manager::processWide()
{
    return g_processWide;
}

void I_Manager::setProcessWide(I_Manager* hub)
{
    g_processWide = hub;
}

} // namespace Ostrel
