#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
GraphicsSettings& GetGraphicsSettings()
{
    static GraphicsSettings s_Settings;
    return s_Settings;
}
} // namespace morix
