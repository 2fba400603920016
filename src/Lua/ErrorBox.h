#pragma once

#include <QString>

namespace Ostrel::Lua {

// The title every script failure is shown under.
inline const char* const kErrorBoxTitle = "Ostrel V2";

// A modal critical box without parent, titled "Ostrel V2", with one OK
// button. Returns when the user closes it; a nested event loop runs meanwhile.
void showErrorBox(const QString& text);

} // namespace Ostrel::Lua
