#pragma once

#include <QString>

namespace Ostrel::Lua {

// The title every script failure is shown under.
inline const char* const kErrorBoxTitle = "Ostrel V2";

// A modal critical box without parent, titled "Ostrel V2", with one OK
// button. Returns when the user closes it; a nested event loop runs meanwhile.
void showErrorBox(const QString& text);

// The box, unless the one `open` stands for is still open: then nothing is
// shown and false is returned, so the caller only logs. A failure that repeats
// on a timer would otherwise stack one nested modal loop per tick. `open` must
// outlive the box (its owner may be destroyed from inside the box's loop).
bool showErrorBoxOnce(const QString& text, bool& open);

} // namespace Ostrel::Lua
