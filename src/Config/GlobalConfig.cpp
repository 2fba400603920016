#include "GlobalConfig.h"

namespace GlobalConfig {
bool READ_ONLY = false;
}
