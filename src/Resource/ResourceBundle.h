#pragma once

namespace Ostrel::Resource {
// Registers the compiled-in resource collection "Resource", so that paths
// beginning ":/" resolve. Safe to call more than once.
void registerBundle();
}
