#include "Runtime/SceneContent/SceneContentLayer.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/SceneContent/GameObjects/CoreClasses.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
LayerClassRegistration s_UpperLayerClasses = nullptr;

void RegisterLayerClasses()
{
    RegisterCoreClasses();
    if (s_UpperLayerClasses != nullptr)
        s_UpperLayerClasses();
}
} // namespace

void InitializeSceneContentLayer(int argc, const char* const* argv, LayerClassRegistration upperLayerClasses)
{
    if (!s_Users.Acquire())
    {
        if (upperLayerClasses != nullptr && upperLayerClasses != s_UpperLayerClasses)
            MORIX_LOG_ERROR("InitializeSceneContentLayer: classes of a layer above came after the classes were registered");
        return;
    }
    s_UpperLayerClasses = upperLayerClasses;
    InitializeSerializationLayer(argc, argv, &RegisterLayerClasses);
}

void InitializeSceneContentLayer(int argc, const char* const* argv) { InitializeSceneContentLayer(argc, argv, nullptr); }

void CleanupSceneContentLayer()
{
    if (!s_Users.Release())
        return;
    CleanupSerializationLayer();
    s_UpperLayerClasses = nullptr;
}
} // namespace morix
