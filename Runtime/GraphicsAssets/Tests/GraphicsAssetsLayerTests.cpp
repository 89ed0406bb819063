/*
 * Checks that the layers beneath graphics assets are up once it is initialised, and stay up when a
 * second user initialises and cleans up. "Up" means that both the virtual file system and the
 * scene loading queue exist.
 */
#include <gtest/gtest.h>

#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The loading layer installs the scene manager's loading queue.
bool LayersBelowUp() { return GetVirtualFileSystem() != nullptr && GetSceneLoadingQueue() != nullptr; }

TEST(GraphicsAssetsLayer, BringsUpTheLoadingLayerBelowIt)
{
    test::ExpectSceneContentUp();
    EXPECT_NE(GetSceneLoadingQueue(), nullptr);
}

TEST(GraphicsAssetsLayer, ASecondUserComesAndGoesWithoutTakingTheLayersBelowDown)
{
    test::ExpectSecondUserLeavesTheLayersBelowUp(&InitializeGraphicsAssetsLayer, &CleanupGraphicsAssetsLayer, &LayersBelowUp);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
