// MorixEngine.SpriteMask from C# scripts (Managed/Tests/SpriteMaskTestScripts) through the
// module's assembly: a mask driven through every property, read back as the mask keeps its
// values (the cutoff clamped, the back bound held at the front one, an unknown layer ID refused
// with its error), a null sprite clearing the reference, and every member of a destroyed mask
// throwing NullReferenceException without a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string MaskScript(const char* method, std::vector<void*> arguments)
{
    return test::ResultText(test::CallScriptMethod(test::kSpriteMaskTestScriptsSlot, "", "SpriteMaskScripts", method, std::move(arguments)));
}

TEST(SpriteMaskScripts, AMaskIsDrivenThroughItsPropertiesAndADestroyedOneThrows)
{
    test::ScopedScriptingManager manager;
    auto* sprite = static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
    sprite->SetRectAndPivot(Rectf(0, 0, 32, 16), Vector2f(0.5f, 0.5f));
    sprite->SetPixelsToUnits(16.0f);
    sprite->GetRenderData().GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 16.0f);
    GameObject* gameObject = CreateGameObject("Mask", "Transform", "SpriteMask", nullptr);
    SpriteMask& mask = *gameObject->QueryComponent<SpriteMask>();
    const int32_t backLayer = mask.GetBackSortingLayerID();

    test::LogCapture log;
    EXPECT_EQ(MaskScript("Drive", {GetOrCreateManagedObject(&mask), GetOrCreateManagedObject(sprite)}),
              "True 1 True 4 4 True " + std::to_string(backLayer));
    EXPECT_TRUE(log.Contains("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). "
                             "UniqueID : 12345 Node : 0"));
    EXPECT_EQ(mask.GetSprite(), sprite->GetInstanceID());
    EXPECT_EQ(mask.GetCachedSprite(), sprite);
    EXPECT_EQ(mask.GetAlphaCutoff(), 1.0f);
    EXPECT_TRUE(mask.IsCustomRangeActive());
    EXPECT_EQ(mask.GetFrontSortingOrder(), 4);
    EXPECT_EQ(mask.GetBackSortingOrder(), 4);
    mask.GetGameObject().QueryTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(MaskScript("SpriteBounds", {GetOrCreateManagedObject(&mask)}), "0 0 0 1 0.5 0.1") << "local: the sprite's own box";
    EXPECT_EQ(MaskScript("ClearSprite", {GetOrCreateManagedObject(&mask)}), "True");
    EXPECT_EQ(mask.GetSprite(), 0);
    EXPECT_EQ(MaskScript("SpriteBounds", {GetOrCreateManagedObject(&mask)}), "0 0 0 0 0 0") << "no sprite: zero";

    MonoObject* managed = GetOrCreateManagedObject(&mask);
    DestroyObjectImmediate(gameObject);
    std::string expected;
    for (int i = 0; i < 14; ++i)
        expected += "System.NullReferenceException|\n";
    EXPECT_EQ(MaskScript("Each", {managed}), expected);
    EXPECT_EQ(MaskScript("SpriteBounds", {managed}), "System.NullReferenceException|");
    DestroyObjectImmediate(sprite);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
