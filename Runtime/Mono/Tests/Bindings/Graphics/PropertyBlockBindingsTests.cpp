// MaterialPropertyBlock values and the renderer's property-block, reflection-probe and bone
// calls from C# scripts (PropertyBlockValueScripts.cs) on real Mono: defaults of absent
// values, colours kept in linear space and read back in gamma space, "GetRef" without a store,
// the renderer's copy independent of the block, and bones kept as instance IDs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Calls one static method of the script class and returns its text. Each argument has to be a
// pointer already, because it is cast to void*: a value goes in as the address of a local
// (&value), an object as its managed wrapper (M(renderer)).
template<class... Arguments>
std::string Blocks(const char* method, Arguments... arguments)
{
    // The closing nullptr keeps the array from having zero length when a method takes no
    // arguments. It is not counted in the argument count that is passed on.
    void* list[] = {static_cast<void*>(arguments)..., nullptr};
    return test::CallForString("PropertyBlockValueScripts", method, list, static_cast<int>(sizeof...(Arguments)));
}

TEST(PropertyBlockBindings, ANewBlockIsEmptyUntilSetAndAgainAfterClear) { EXPECT_EQ(Blocks("EmptyAfterSetAndClear"), "True False True 0"); }

TEST(PropertyBlockBindings, AbsentValuesReadAsZeroAndTheIdentity)
{
    EXPECT_EQ(Blocks("Defaults"), "0|0 0 0 0|0 0 0 0|True");
    EXPECT_EQ(Blocks("Values"), "1.5|3|1 2 3 4|7");
}

TEST(PropertyBlockBindings, ColoursAreKeptInLinearSpaceAndReadBackInGammaSpace)
{
    // The colour conversion depends on the active colour space, so the test installs its own
    // player settings and switches them between the two passes.
    test::MadeManagers managers;
    PlayerSettings* settings = managers.InstallPlayerSettings();
    for (const int32_t colorSpace : {kColorSpaceGamma, kColorSpaceLinear})
    {
        SCOPED_TRACE(colorSpace);
        settings->SetColorSpace(colorSpace);
        float value = 0.5f;
        // Read back in gamma space either way (alpha is never converted).
        const std::string read = Blocks("ColorRoundTrip", &value);
        float r = 0, g = 0, b = 0, a = 0;
        ASSERT_EQ(std::sscanf(read.c_str(), "%f %f %f %f", &r, &g, &b, &a), 4) << read;
        // Red gets a wider tolerance than alpha because in linear mode it is converted on the way
        // in and back on the way out, which rounds twice. Alpha passes through unchanged.
        EXPECT_NEAR(r, 0.5f, 1e-4f);
        EXPECT_NEAR(a, 0.5f, 1e-6f);

        // The store itself holds the colour in the active space: 0.5 in gamma is about 0.214.
        void* arguments[] = {&value};
        MonoObject* block = test::CallTestMethod("PropertyBlockValueScripts", "ColorBlock", arguments, 1);
        ASSERT_NE(block, nullptr);
        // The store is borrowed from the managed block through its native pointer. The test only
        // reads it and deletes nothing.
        const auto* store = static_cast<const ShaderPropertyStore*>(GetManagedObjectNativePointer(block));
        ASSERT_NE(store, nullptr);
        // Colours are filed under the vector kind. Begin and end form a half-open range, so begin
        // < end means that at least one vector is there to read.
        const int32_t index = store->GetKindBegin(kShaderPropertyVector);
        ASSERT_LT(index, store->GetKindEnd(kShaderPropertyVector));
        const float* stored = static_cast<const float*>(store->GetValuePointerAt(index));
        // In gamma mode 0.5 is stored as given. In linear mode the expected value comes from the
        // engine's own function, so this checks that the conversion is applied exactly once: a
        // second pass would give about 0.038 instead of 0.214.
        EXPECT_NEAR(stored[0], colorSpace == kColorSpaceLinear ? GammaToLinearSpace(0.5f) : 0.5f, 1e-5f);
        EXPECT_NEAR(stored[3], 0.5f, 1e-6f) << "alpha stays";
    }
}

TEST(PropertyBlockBindings, EveryValueCallWithoutAStoreThrowsGetRef)
{
    // One line per call the script makes, each ended by a newline, the last one too. The count of
    // 12 has to follow the script: a call added there without changing it here fails the
    // comparison.
    std::string expected;
    for (int i = 0; i < 12; ++i)
        expected += "System.NullReferenceException|GetRef\n";
    EXPECT_EQ(Blocks("WithoutStore"), expected);
    EXPECT_EQ(Blocks("DestroyTwice"), "returned") << "the native pointer was cleared by the first";
}

class RendererPropertyBlockBindings : public test::ObjectModelBindingTest
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests use the renderer without
    // checking it again.
    void SetUp() override
    {
        ASSERT_NE(GetRenderableScenePtr(), nullptr);
        GameObject* gameObject = Make("Blocked");
        renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, &MeshRenderer::s_TypeRecord));
        ASSERT_NE(renderer, nullptr);
    }
    // The renderable scene is shared between tests. What this test left pending is applied now, so
    // that the next one does not start with it.
    void TearDown() override { GetRenderableScene().ApplyPendingChanges(); }

    MeshRenderer* renderer = nullptr;
};

TEST_F(RendererPropertyBlockBindings, TheRendererKeepsItsOwnCopyAndHashesIt)
{
    EXPECT_EQ(Blocks("SetThenGet", M(renderer)), "1 0 0 1|1 0 0 1|True");
    EXPECT_EQ(renderer->GetPropertyBlock(), nullptr) << "a null block clears the renderer's";

    EXPECT_EQ(Blocks("IntoDestroyedBlock", M(renderer)), "System.NullReferenceException|dest property block is null");
    // A renderer whose native side is gone throws without a message.
    auto* dead = static_cast<MeshRenderer*>(AddComponent(*Make("Dead"), &MeshRenderer::s_TypeRecord));
    // The wrapper is fetched while the renderer still lives. After the destroy call the C++
    // pointer may not be used, but the managed object can still be handed to a script.
    MonoObject* wrapper = M(dead);
    DestroyObjectImmediate(dead);
    EXPECT_EQ(Blocks("OnNullRenderer", wrapper), "System.NullReferenceException|");
}

TEST_F(RendererPropertyBlockBindings, WithoutProbeUsageTheListIsEmptiedAndItsVersionMoves)
{
    renderer->SetReflectionProbeUsage(0);
    // Size 0, the item array kept (capacity 1 suffices), the version one up.
    EXPECT_EQ(Blocks("ClosestProbes", M(renderer)), "0 False 1");
}

TEST_F(RendererPropertyBlockBindings, ThreeProbesReplaceAListOfCapacityOne)
{
    // The registry is shared by the whole process, so it is made only when there is none, and
    // taken down at the end only if this test made it.
    const bool madeRegistry = GetReflectionProbeRegistry() == nullptr;
    if (madeRegistry)
        InitializeReflectionProbeRegistry();
    // Three probes about the renderer, each registered as it is added.
    for (const char* name : {"P1", "P2", "P3"})
        ASSERT_NE(AddComponent(*Make(name), ReflectionProbe::GetStaticTypeRecord()), nullptr);
    renderer->SetReflectionProbeUsage(1);
    const std::string found = Blocks("ClosestProbes", M(renderer));
    // The nine characters are the list's size, whether its item array was replaced, and how far
    // its version moved. Three probes do not fit a capacity of 1, hence True here and False in the
    // test above. The names are searched for one by one, which leaves their order open.
    EXPECT_EQ(found.substr(0, 9), "3 True 1 ") << found;
    for (const char* name : {" P1:", " P2:", " P3:"})
        EXPECT_NE(found.find(name), std::string::npos) << name << " in " << found;
    // The probes go before their registry does.
    for (size_t i = m_Made.size(); i-- > 0;)
        if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
            DestroyObjectImmediate(gameObject);
    // The IDs are dropped so that nothing tries to destroy them again, and the renderer pointer is
    // cleared because its game object went in the loop.
    m_Made.clear();
    renderer = nullptr;
    if (madeRegistry)
        CleanupReflectionProbeRegistry();
}

TEST_F(RendererPropertyBlockBindings, BonesAreKeptAsInstanceIDsWithNullAsZero)
{
    GameObject* skinned = Make("Skinned");
    auto* skin = static_cast<SkinnedMeshRenderer*>(AddComponent(*skinned, &SkinnedMeshRenderer::s_TypeRecord));
    ASSERT_NE(skin, nullptr);
    Transform* first = Make("Hip")->QueryTransform();
    Transform* second = Make("Knee")->QueryTransform();
    // Only two transforms are passed in. The null between them comes from the script, which shows
    // that an empty slot keeps its place and does not shift the bones after it.
    EXPECT_EQ(Blocks("Bones", M(skin), M(first), M(second)), "3 Hip null Knee 0");
}

TEST(PropertyBlockBindingsRegistration, EveryDeclaredCallIsRegisteredOnce)
{
    for (const char* className : {"MaterialPropertyBlock", "RendererExtensions", "SkinnedMeshRenderer", "Renderer"})
    {
        SCOPED_TRACE(className);
        test::ExpectDeclaredCallsRegisteredOnce(className);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
