#pragma once

#include <QString>

namespace Ostrel::UI {

enum class Theme {
    Light = 0, // named, not built
    Dark = 1,
};

class I_ThemeManager {
public:
    // Applies a theme to the whole application.
    virtual void setTheme(Theme theme) = 0;
    virtual ~I_ThemeManager() = default;
    // Assembles the style sheet of the theme folder `name` into `out`.
    virtual void loadTheme(const QString& name, QString& out) = 0;
};

} // namespace Ostrel::UI
