/*
 * Counts the layer's users, so that only an Acquire or Release that returns true passes start-up
 * or clean-up on to the scene content layer.
 */
#include "Runtime/Settings/SettingsLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/SceneContent/SceneContentLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeSettingsLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeSceneContentLayer(argc, argv);
}

void CleanupSettingsLayer()
{
    if (!s_Users.Release())
        return;
    CleanupSceneContentLayer();
}
} // namespace morix
