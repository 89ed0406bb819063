#include <gtest/gtest.h>

#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/Settings/PlayerDisplayServices.h"
#include "Runtime/Rendering/Camera/CameraOverlays.h"
#include "Runtime/Rendering/Lighting/LightFlares.h"
#include "Runtime/Rendering/Renderers/ProjectorNodes.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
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

// Each lower floor calls its higher floors only through these; a missing one drops a feature
// without a word (no occlusion, projectors, light flares or camera overlays).
TEST(RenderingLayer, InstallsTheRecordsThroughWhichLowerFloorsReachHigherOnes)
{
    const OcclusionSceneSource* occlusion = GetOcclusionSceneSource();
    ASSERT_NE(occlusion, nullptr);
    EXPECT_NE(occlusion->mergeStaticRenderers, nullptr);
    const ProjectorNodeHooks* projectors = GetProjectorNodeHooks();
    ASSERT_NE(projectors, nullptr);
    EXPECT_NE(projectors->getCount, nullptr);
    EXPECT_NE(projectors->addRenderNode, nullptr);
    const LightFlareEntries* flares = GetLightFlareEntries();
    ASSERT_NE(flares, nullptr);
    EXPECT_NE(flares->add, nullptr);
    EXPECT_NE(flares->update, nullptr);
    EXPECT_NE(flares->remove, nullptr);
    const CameraOverlays* overlays = GetCameraOverlays();
    ASSERT_NE(overlays, nullptr);
    EXPECT_NE(overlays->renderFlares, nullptr);
    EXPECT_NE(overlays->renderGUILayer, nullptr);
}

TEST(RenderingLayer, ASecondUserComesAndGoesWithoutTakingTheLayersBelowDown)
{
    test::ExpectSecondUserLeavesTheLayersBelowUp(&InitializeRenderingLayer, &CleanupRenderingLayer, &LayersBelowUp);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
