#pragma once

namespace Ostrel::Test {

// Installs the application's notice reporter (a modal message box per
// notice), as the start-up code does, for tests that check the boxes the
// network layer and the script host raise. Pair with a MessageBoxCloser.
void showNoticesAsBoxes();

} // namespace Ostrel::Test
