// Halo components and light halos in the halo list: a record exactly while enabled on an
// active game object, with the component's colour, size and layer, or the light's colour
// scaled by the halo strength and its range; the stored form of the component.
#include "Runtime/Rendering/Halos/Halo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Halos/HaloManager.h"
#include "Runtime/Rendering/Lighting/Light.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks, through real game objects, that Halo and Light components keep the shared halo list in
// step with their own state. A test makes an object with one component, changes it, and looks up
// the component's handle in the global manager; handle 0 means it has no record. The fixture owns
// the objects it makes and destroys them after the test, so a test that destroys one itself must
// also clear m_Made.
class HaloComponentTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(GetHaloManager(), nullptr) << "the rendering layer makes the list"; }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
    }
    // The component names form a list ended by nullptr. The new object is noted in m_Made before
    // it is returned, so it is cleaned up even if an assertion ends the test early.
    GameObject& Make(const char* component)
    {
        GameObject* gameObject = CreateGameObject("Halo object", "Transform", component, nullptr);
        m_Made.push_back(gameObject);
        return *gameObject;
    }
    // Gives null for a handle not in the list. The tests ask again after a change rather than hold
    // on to an earlier pointer.
    const HaloRecord* Record(int32_t handle) { return GetHaloManager()->FindRecord(handle); }

    std::vector<GameObject*> m_Made;
};

TEST_F(HaloComponentTest, AHaloHasARecordExactlyWhileEnabledAndActive)
{
    GameObject& gameObject = Make("Halo");
    Halo& halo = *gameObject.QueryComponent<Halo>();
    EXPECT_EQ(halo.GetColor(), ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(halo.GetSize(), 5.0f);
    ASSERT_NE(halo.GetHaloHandle(), 0);
    const HaloRecord* record = Record(halo.GetHaloHandle());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->color, ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(record->size, 5.0f);
    EXPECT_EQ(record->transform, gameObject.QueryTransform());
    EXPECT_EQ(record->layerMask, 1u);

    // The component's handle falls back to 0 when its record goes, so the old number is kept to
    // ask the list itself.
    const int32_t first = halo.GetHaloHandle();
    gameObject.SetActive(false);
    EXPECT_EQ(halo.GetHaloHandle(), 0);
    EXPECT_EQ(Record(first), nullptr) << "an inactive object has no record";

    // Layer, colour and size change while there is no record to write to. The component has to
    // keep the values and put them into the new record on activation; layer 4 becomes the mask 16.
    gameObject.SetLayer(4);
    halo.SetColor(ColorRGBA32(1, 2, 3, 4));
    halo.SetSize(0.5f);
    gameObject.SetActive(true);
    ASSERT_NE(Record(halo.GetHaloHandle()), nullptr);
    EXPECT_EQ(Record(halo.GetHaloHandle())->layerMask, 1u << 4) << "copied again when it comes back";
    EXPECT_EQ(Record(halo.GetHaloHandle())->color, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(Record(halo.GetHaloHandle())->size, 0.5f);

    halo.SetEnabled(false);
    EXPECT_EQ(halo.GetHaloHandle(), 0);
    halo.SetEnabled(true);
    // Read before the destruction, after which the halo reference must not be used.
    const int32_t last = halo.GetHaloHandle();
    DestroyObjectImmediate(&gameObject);
    // The object is already gone, so TearDown must not destroy it a second time.
    m_Made.clear();
    EXPECT_EQ(Record(last), nullptr) << "a destroyed halo leaves no record behind";
}

TEST_F(HaloComponentTest, ALightWithDrawHaloKeepsARecordOfItsColourAndRange)
{
    GameObject& gameObject = Make("Light");
    Light& light = *gameObject.QueryComponent<Light>();
    EXPECT_EQ(light.GetHaloHandle(), 0) << "no halo by default";

    light.SetColor(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    light.SetRange(4.0f);
    light.SetDrawHalo(true);
    ASSERT_NE(light.GetHaloHandle(), 0);
    const HaloRecord* record = Record(light.GetHaloHandle());
    ASSERT_NE(record, nullptr);
    // The colour in gamma terms (as set: the light's intensity is 1) times the default strength
    // 0.5 brightened to gamma, 1.055 x 0.5^(1 / 2.4) - 0.055 = 0.7353569 (no scene settings in
    // this test): bytes trunc(255 x 0.7353569 + 0.5) = 188 and trunc(127.5 x 0.7353569 + 0.5) = 94.
    const ColorRGBA32 expected(188, 94, 0, 188);
    // Alpha is scaled like the colour channels: full alpha gives 188, the same as full red.
    EXPECT_EQ(record->color, expected);
    // The size is the halo strength times the range: 0.5 * 4 = 2.
    EXPECT_FLOAT_EQ(record->size, 0.5f * 4.0f);
    EXPECT_EQ(record->transform, gameObject.QueryTransform());

    // The record follows later changes to the light without the halo being switched off and on.
    // For an area light the range of 4 no longer counts: 0.5 * max(3, 7) = 3.5.
    light.SetType(LightType::Area);
    light.SetAreaSize(Vector2f(3.0f, 7.0f));
    EXPECT_FLOAT_EQ(Record(light.GetHaloHandle())->size, 0.5f * 7.0f) << "an area light: the larger side";

    const int32_t handle = light.GetHaloHandle();
    light.SetEnabled(false);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_EQ(Record(handle), nullptr);
    light.SetEnabled(true);
    EXPECT_NE(light.GetHaloHandle(), 0);
    // The light is still enabled here, so this shows that a record needs both the enabled state
    // and the draw-halo setting.
    light.SetDrawHalo(false);
    EXPECT_EQ(light.GetHaloHandle(), 0);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
