/*
 * Starts or cleans up the serialization layer only when the user count allows it: a call whose
 * Acquire or Release answers false stops there, so the two calls must be paired.
 */
#include "Runtime/SceneContent/SceneContentLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/SceneContent/GameObjects/CoreClasses.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeSceneContentLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeSerializationLayer(argc, argv, &RegisterCoreClasses);
}

void CleanupSceneContentLayer()
{
    if (!s_Users.Release())
        return;
    CleanupSerializationLayer();
}
} // namespace morix
