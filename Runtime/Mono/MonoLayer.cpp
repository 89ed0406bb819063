#include "Runtime/Mono/MonoLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoManager.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeMonoLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeAssetsLayer(argc, argv);
    CreateManagedAttributeManager();
}

void CleanupMonoLayer()
{
    if (!s_Users.Release())
        return;
    CleanupScriptingRuntime();
    DestroyManagedAttributeManager();
    CleanupAssetsLayer();
}
} // namespace morix
