#pragma once

#include "UI/ThemeManager/I_ThemeManager.h"

namespace Ostrel::Resource {
class I_ResourceManager;
}

namespace Ostrel::UI {

// The look of the whole application: the two monospace fonts, Qt's "Fusion"
// style and the dark style sheet assembled from the compiled-in sheets.
class ThemeManager : public I_ThemeManager {
public:
    // Built on the first call with `rm`; later calls ignore the argument.
    static ThemeManager* getInstance(Resource::I_ResourceManager* rm);

    explicit ThemeManager(Resource::I_ResourceManager* rm);
    ~ThemeManager() override = default;

    void setTheme(Theme theme) override;
    void loadTheme(const QString& name, QString& out) override;

    const QString& styleSheet() const { return m_styleSheet; }

private:
    // False when the file could not be added.
    bool loadFont(const char* label, const QString& path);
    void standInForDroidSansMono();

    QString m_styleSheet;
    Resource::I_ResourceManager* m_resourceManager = nullptr;
};

} // namespace Ostrel::UI
