#include "Runtime/Assets/AssetsLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/Assets/AssetsModule.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeAssetsLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeSceneContentLayer(argc, argv);
    InitializeAssetsModule();
}

void CleanupAssetsLayer()
{
    if (!s_Users.Release())
        return;
    CleanupAssetsModule();
    CleanupSceneContentLayer();
}
} // namespace morix
