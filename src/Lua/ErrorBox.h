#pragma once

#include <QString>

namespace Ostrel::Lua {

// The title every script failure is shown under.
inline const char* const kErrorBoxTitle = "Ostrel V2";

// A critical notice titled "Ostrel V2" (in the program a modal box with one
// OK button). Returns when the user closes it; a nested event loop runs
// meanwhile. False when no notice reporter is installed (nothing shown).
bool showErrorBox(const QString& text);

// The box, unless the one `open` stands for is still open: then nothing is
// shown and false is returned, so the caller only logs (as it does when no
// reporter is installed). A failure that repeats
// on a timer would otherwise stack one nested modal loop per tick. `open` must
// outlive the box (its owner may be destroyed from inside the box's loop).
bool showErrorBoxOnce(const QString& text, bool& open);

} // namespace Ostrel::Lua
