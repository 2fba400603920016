#pragma once

namespace GlobalConfig {
// Set once at start-up from the "readonly" option; read-only afterwards.
// While true nothing may change a node: no editors, no loading, no reset.
extern bool READ_ONLY;
} // namespace GlobalConfig
