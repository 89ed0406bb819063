// The Skybox component: its stored form and the camera's choice of sky.
#include "Runtime/Rendering/Settings/Skybox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SkyboxComponentTest : public test::CameraTestWorld
{
protected:
    // The slot is emptied first, while m_Managers still exists and with it the settings the slot
    // points to; the base class then tears down with no settings registered. Tests that registered
    // none skip the step.
    void TearDown() override
    {
        if (GetManagerFromContext(kManagerSlotRenderSettings) != nullptr)
            SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
        test::CameraTestWorld::TearDown();
    }
    test::MadeManagers m_Managers;
};

TEST_F(SkyboxComponentTest, TheStoredFormIsTheBehaviourThenTheMaterial)
{
    Camera& camera = MakeCamera("Sky camera");
    // The cast passes a null result through unchanged, so the check below still catches a failed
    // add.
    Skybox* skybox = static_cast<Skybox*>(AddComponent(camera.GetGameObject(), Skybox::GetStaticTypeRecord()));
    ASSERT_NE(skybox, nullptr);
    Material* material = m_Managers.Make<Material>();
    skybox->SetMaterial(material);
    test::HandWrittenBytes expected;
    // The enabled byte of a new component, padding, then the material reference.
    expected.UInt8(1).Align().Reference(material->GetInstanceID(), 0);
    // With this option the bytes start at the enabled byte, with no reference to the game object
    // before it.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*skybox, kTransferOptionNoComponentLinks);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    test::RecordingRemap remapper;
    PPtrRemapTransfer remap(kTransferOptionNoComponentLinks, remapper, false);
    skybox->VirtualTransfer(remap);
    ASSERT_FALSE(remapper.visits.empty());
    // Checks the last visit only: the material must be the final reference, whatever comes before
    // it.
    EXPECT_EQ(remapper.visits.back().first, material->GetInstanceID());
}

TEST_F(SkyboxComponentTest, ACameraPrefersItsEnabledSkyboxThenTheScenes)
{
    Camera& camera = MakeCamera("Sky camera");
    // Has to run before any settings are registered, as they would supply a fallback.
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), nullptr) << "neither";

    RenderSettings* settings = m_Managers.Make<RenderSettings>();
    Material* sceneSky = m_Managers.Make<Material>();
    settings->SetSkyboxMaterial(sceneSky);
    // The scene's sky is found through this manager slot, so the settings object alone would have
    // no effect.
    SetGameManagerByIndex(kManagerSlotRenderSettings, settings);
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), sceneSky);

    Skybox* skybox = static_cast<Skybox*>(AddComponent(camera.GetGameObject(), Skybox::GetStaticTypeRecord()));
    ASSERT_NE(skybox, nullptr);
    // A component that is enabled but has no material must fall through to the scene instead of
    // yielding null.
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), sceneSky) << "a skybox without a material";
    Material* ownSky = m_Managers.Make<Material>();
    skybox->SetMaterial(ownSky);
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), ownSky);
    // The component keeps its material here, so the return to the scene's sky is due to the
    // enabled state alone.
    skybox->SetEnabled(false);
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), sceneSky) << "a disabled skybox";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
