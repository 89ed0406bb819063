/*
 * Passes start-up and clean-up on to the scene content layer only when the shared s_Users answers
 * true for that call, and otherwise returns at once.
 */
#include "Runtime/UserInput/UserInputLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/SceneContent/SceneContentLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeUserInputLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeSceneContentLayer(argc, argv);
}

void CleanupUserInputLayer()
{
    if (!s_Users.Release())
        return;
    CleanupSceneContentLayer();
}
} // namespace morix
