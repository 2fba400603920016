#include "UI/ThemeManager/ThemeManager.h"

#include "Log/Log.h"
#include "Resource/I_ResourceManager.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>

namespace Ostrel::UI {

ThemeManager* ThemeManager::getInstance(Resource::I_ResourceManager* rm)
{
    static ThemeManager instance(rm);
    return &instance;
}

ThemeManager::ThemeManager(Resource::I_ResourceManager* rm)
    : m_resourceManager(rm)
{
    if (!loadFont("Droid", QStringLiteral(":/fonts/DroidSansMono.ttf")))
        standInForDroidSansMono();
    loadFont("SCP", QStringLiteral(":/fonts/SCP_SB_NS.ttf"));
    loadTheme(QStringLiteral("dark"), m_styleSheet);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

bool ThemeManager::loadFont(const char* label, const QString& path)
{
    CORE_LOG_INFO("LOADING FONT {0}", label);
    const QString full = m_resourceManager ? m_resourceManager->fullPath(path) : path;
    // A font that is not there leaves its family to the platform's fallback;
    // the windows stay usable, so this is only noted.
    if (QFontDatabase::addApplicationFont(full) < 0) {
        LOG_WARN("THEMEMANAGER", "Font {0} could not be loaded; its family falls back to the system's", full);
        return false;
    }
    return true;
}

void ThemeManager::standInForDroidSansMono()
{
    // The lists, tables and the Lua console name "Droid Sans Mono". When its
    // file is not shipped, the regular face of Source Code Pro (shipped
    // beside its Semibold face, under the same licence) answers to that
    // family name, so those texts stay monospaced instead of falling back to
    // a proportional system font.
    const QString path = m_resourceManager ? m_resourceManager->fullPath(QStringLiteral(":/fonts/SCP_R_NS.ttf"))
                                           : QStringLiteral(":/fonts/SCP_R_NS.ttf");
    if (QFontDatabase::addApplicationFont(path) < 0)
        return;
    QFont::insertSubstitution(QStringLiteral("Droid Sans Mono"), QStringLiteral("Source Code Pro"));
    CORE_LOG_INFO("Droid Sans Mono is not shipped; Source Code Pro answers to its name");
}

void ThemeManager::setTheme(Theme theme)
{
    switch (theme) {
    case Theme::Dark:
        qApp->setStyleSheet(m_styleSheet);
        break;
    case Theme::Light:
        LOG_WARN("THEMEMANAGER", "Light style not implemented yet");
        break;
    }
}

void ThemeManager::loadTheme(const QString& name, QString& out)
{
    if (!m_resourceManager) {
        LOG_ERROR("THEMEMANAGER", "Failed to load theme \"{0}\"", name);
        return;
    }
    const QString folder = QStringLiteral(":/stylesheets/themes/") + name;
    const QString mainSheet = folder + QStringLiteral("/ui_theme_") + name + QStringLiteral("_Main.main_css");
    bool loaded = m_resourceManager->loadString(m_resourceManager->fullPath(mainSheet), out);
    // The widget sheets follow the main one, in file-name order; where two
    // rules of equal weight meet, the later sheet wins.
    if (loaded)
        loaded = m_resourceManager->loadStrings(m_resourceManager->fullPath(folder), QStringLiteral("*.css"), out);
    if (loaded)
        LOG_INFO("THEMEMANAGER", "Loaded theme {0}", name);
    else
        LOG_ERROR("THEMEMANAGER", "Failed to load theme \"{0}\"", name);
}

} // namespace Ostrel::UI
