/*
 * Defines the process-wide read-only flag, which starts out off.
 */
#include "Config/GlobalConfig.h"

namespace GlobalConfig {
bool READ_ONLY = false;
}
