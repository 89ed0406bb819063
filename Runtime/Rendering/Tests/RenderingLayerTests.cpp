#include <gtest/gtest.h>

#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/Settings/PlayerDisplayServices.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Tools/TestSupport/LayerTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The loading layer (under the graphics assets) and the window layer install these records.
bool LayersBelowUp() { return GetSceneLoadingQueue() != nullptr && GetPlayerDisplayServices() != nullptr; }

TEST(RenderingLayer, BringsUpTheGraphicsAssetsAndTheWindowLayerBelowIt)
{
    test::ExpectSceneContentUp();
    EXPECT_NE(GetSceneLoadingQueue(), nullptr);
    EXPECT_NE(GetPlayerDisplayServices(), nullptr);
}

TEST(RenderingLayer, ASecondUserComesAndGoesWithoutTakingTheLayersBelowDown)
{
    test::ExpectSecondUserLeavesTheLayersBelowUp(&InitializeRenderingLayer, &CleanupRenderingLayer, &LayersBelowUp);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
