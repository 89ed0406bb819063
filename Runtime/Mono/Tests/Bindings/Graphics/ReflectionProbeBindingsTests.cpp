// MorixEngine.ReflectionProbe from C# scripts (ReflectionProbeScripts.cs) on real Mono: the
// settings as stored, the 16-bit importance, the realtime limits, textures by mode, render
// requests in the probe's own time-slicing mode, the cubemap blend's refusals, dead probes
// throwing, and every internal call of the class registered once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kImportanceMessage = "Reflection Probe importance should be positive. The new value will be 0.";

class ReflectionProbeBindingsTest : public test::ObjectModelBindingTest
{
protected:
    // The registry has to exist before the probe is added, because a probe registers itself there.
    // The flag remembers whether this fixture made it, so that TearDown leaves a registry it found
    // alone.
    void SetUp() override
    {
        if (GetReflectionProbeRegistry() == nullptr)
        {
            InitializeReflectionProbeRegistry();
            m_MadeRegistry = true;
        }
        probe = static_cast<ReflectionProbe*>(AddComponent(*Make("Probe"), ReflectionProbe::GetStaticTypeRecord()));
        ASSERT_NE(probe, nullptr);
    }
    void TearDown() override
    {
        // Every texture still listed is deleted here, so a test that deletes one itself has to
        // take it off the list first. The game objects follow, newest first, and the registry goes
        // last, after the probes in it.
        for (RenderTexture* texture : m_Textures)
            Object::Delete(texture);
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
                DestroyObjectImmediate(gameObject);
        m_Made.clear();
        if (m_MadeRegistry)
            CleanupReflectionProbeRegistry();
    }
    // The fixture owns the texture: it is put on the list that TearDown deletes.
    RenderTexture* MakeTexture()
    {
        RenderTexture* texture = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        return texture;
    }
    template<class... Arguments>
    static std::string Scripts(const char* method, Arguments... arguments)
    {
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        MonoObject* result = test::CallTestMethod("ReflectionProbeScripts", method, list, static_cast<int>(sizeof...(Arguments)));
        // A script method that returns nothing gives a null result, which becomes an empty string
        // here. Setters such as SetAll can therefore go through the same helper.
        return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
    }

    ReflectionProbe* probe = nullptr;
    std::vector<RenderTexture*> m_Textures;
    bool m_MadeRegistry = false;
};

TEST_F(ReflectionProbeBindingsTest, SettingsAreStoredAsScriptsGiveThem)
{
    Scripts("SetAll", M(probe));
    EXPECT_EQ(probe->GetType(), kReflectionProbeTypeCard);
    EXPECT_EQ(probe->GetMode(), kReflectionProbeModeCustom);
    EXPECT_EQ(probe->GetRefreshMode(), kReflectionProbeRefreshViaScripting);
    EXPECT_EQ(probe->GetTimeSlicingMode(), kReflectionProbeTimeSliceIndividualFaces);
    EXPECT_EQ(probe->GetResolution(), 64);
    EXPECT_EQ(probe->GetImportance(), 3);
    EXPECT_EQ(probe->GetBoxSize(), Vector3f(2, 3, 4));
    EXPECT_EQ(probe->GetBoxOffset(), Vector3f(-1, 0.5f, 7));
    EXPECT_EQ(probe->GetNearClip(), 0.25f);
    EXPECT_EQ(probe->GetFarClip(), 50.0f);
    EXPECT_EQ(probe->GetShadowDistance(), 12.0f);
    EXPECT_EQ(probe->GetClearFlags(), 2u);
    EXPECT_EQ(probe->GetBackgroundColor().b, 0.3f);
    // The same 32 bits that the script prints as -8: the mask is unsigned on the native side and a
    // signed int in C#, and 2^32 - 8 is 0xFFFFFFF8.
    EXPECT_EQ(probe->GetCullingMask(), 0xFFFFFFF8u);
    EXPECT_EQ(probe->GetIntensityMultiplier(), 1.5f);
    EXPECT_EQ(probe->GetBlendDistance(), 0.75f);
    EXPECT_FALSE(probe->GetHDR());
    EXPECT_TRUE(probe->GetBoxProjection());
    EXPECT_EQ(Scripts("DescribeAll", M(probe)),
              "Card Custom ViaScripting IndividualFaces 64 3 2 3 4 -1 0.5 7 0.25 50 12 SolidColor 0.1 0.2 0.3 0.4 -8 1.5 0.75 False True");
}

TEST_F(ReflectionProbeBindingsTest, ImportanceKeepsTheLowSixteenBitsSignedAndRefusesNegatives)
{
    // The value is cut to 16 bits before its sign is tested, so large positive numbers can be
    // refused as well: 65535 is 0xFFFF, which reads as -1 and is stored as 0 with the message,
    // while 70000 - 65536 = 4464 goes through silently.
    struct Case
    {
        int32_t given;
        const char* stored;
        bool logged;
    };
    // 70000 is 0x11170 (low half 4464); 98304 is 0x18000, whose low half reads as -32768.
    for (const Case& c :
         {Case{7, "7", false}, Case{-5, "0", true}, Case{70000, "4464", false}, Case{98304, "0", true}, Case{65535, "0", true}})
    {
        test::LogCapture log;
        int32_t value = c.given;
        EXPECT_EQ(Scripts("SetImportance", M(probe), &value), c.stored) << c.given;
        EXPECT_EQ(log.Contains(kImportanceMessage), c.logged) << c.given;
    }
}

TEST_F(ReflectionProbeBindingsTest, LimitsBoundsAndDecodeValues)
{
    EXPECT_EQ(Scripts("Limits"), "16 2048");
    probe->SetBoxSize(Vector3f(2, 4, 6));
    probe->SetBoxOffset(Vector3f(1, 0, -1));
    // The centre is the box offset, as the probe's object stands at the origin, and the extents
    // are half the size: (2, 4, 6) gives 1 2 3.
    EXPECT_EQ(Scripts("Bounds", M(probe)), "1 0 -1 / 1 2 3");
    const Vector4f probeDecode = probe->GetTextureHDRDecodeValues();
    const Vector4f defaultDecode = GetReflectionProbeRegistry()->GetDefaultDecodeValues();
    // The expected text is built from the native values instead of fixed numbers, so the test
    // checks that scripts see the same x and y as the engine, whatever these are.
    std::ostringstream expected;
    expected << probeDecode.x << " " << probeDecode.y << " / " << defaultDecode.x << " " << defaultDecode.y;
    EXPECT_EQ(Scripts("Decode", M(probe)), expected.str());
    RenderTexture* reflection = MakeTexture();
    GetReflectionProbeRegistry()->SetDefaultReflection(reflection->GetInstanceID(), 1.0f);
    EXPECT_EQ(Scripts("DefaultTexture"), "RenderTexture");
    // The default is held by instance ID in a registry that may outlive this test. It is set back
    // to 0 because TearDown deletes the texture.
    GetReflectionProbeRegistry()->SetDefaultReflection(0, 1.0f);
}

TEST_F(ReflectionProbeBindingsTest, TexturesAreHeldByObjectAndTheCurrentOneFollowsTheMode)
{
    RenderTexture* baked = MakeTexture();
    RenderTexture* custom = MakeTexture();
    Scripts("SetTextures", M(probe), M(baked), M(custom));
    EXPECT_EQ(probe->GetBakedTexture(), baked->GetInstanceID());
    EXPECT_EQ(probe->GetCustomBakedTexture(), custom->GetInstanceID());
    // Asked once in the mode a new probe starts with and once in custom mode, since the current
    // texture depends on the mode.
    EXPECT_EQ(Scripts("Textures", M(probe), M(baked), M(custom)), "same same same");
    probe->SetMode(kReflectionProbeModeCustom);
    EXPECT_EQ(Scripts("Textures", M(probe), M(baked), M(custom)), "same same same");
    Scripts("SetTextures", M(probe), static_cast<MonoObject*>(nullptr), static_cast<MonoObject*>(nullptr));
    EXPECT_EQ(probe->GetBakedTexture(), 0);
    // Clearing stores the ID 0, which scripts read back as null. The current texture is null as
    // well and does not fall back to another one.
    EXPECT_EQ(Scripts("Textures", M(probe), M(baked), M(custom)), "null null null");
}

TEST_F(ReflectionProbeBindingsTest, RenderProbeUsesTheProbesTimeSlicingMode)
{
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    struct Case
    {
        ReflectionProbeTimeSlicingMode mode;
        size_t immediate;
        size_t sliced;
    };
    // Individual faces: one face task each, then the two filter steps; none: one full refresh.
    for (const Case& c : {Case{kReflectionProbeTimeSliceIndividualFaces, 0, 8}, Case{kReflectionProbeTimeSliceAllFacesAtOnce, 0, 3},
                          Case{kReflectionProbeTimeSliceNone, 1, 0}})
    {
        // A new probe for each mode, so that no request of an earlier round can affect this one.
        ReflectionProbe* fresh = static_cast<ReflectionProbe*>(AddComponent(*Make("Fresh"), ReflectionProbe::GetStaticTypeRecord()));
        ASSERT_TRUE(registry.IsRegistered(*fresh));
        // Both queues keep the tasks of earlier rounds, so only the growth during this call is
        // compared.
        const size_t immediateBefore = registry.GetImmediateTasks().size();
        const size_t slicedBefore = registry.GetTimeSlicedTasks().size();
        fresh->SetTimeSlicingMode(c.mode);
        const std::string id = Scripts("Render", M(fresh), static_cast<MonoObject*>(nullptr));
        EXPECT_EQ(registry.GetImmediateTasks().size() - immediateBefore, c.immediate) << c.mode;
        EXPECT_EQ(registry.GetTimeSlicedTasks().size() - slicedBefore, c.sliced) << c.mode;
        EXPECT_EQ(id, std::to_string(fresh->GetCurrentRenderID())) << c.mode;
    }
    RenderTexture* target = MakeTexture();
    Scripts("Render", M(probe), M(target));
    EXPECT_EQ(probe->GetTargetTexture(), target->GetInstanceID());
    // An ID far below any current one counts as finished, even though a render of this probe was
    // requested just before.
    int32_t past = -10000;
    EXPECT_EQ(Scripts("Finished", M(probe), &past), "True");
}

TEST_F(ReflectionProbeBindingsTest, BlendCubemapIsRefusedWithoutTheShaderOrALiveTarget)
{
    // Drops blend materials cached by earlier tests. With one still cached, the blend might work
    // although its shader is not loaded.
    ReleaseCubeFilterMaterials();
    RenderTexture* source = MakeTexture();
    RenderTexture* target = MakeTexture();
    float blend = 1.7f;
    // No "Hidden/CubeBlend" shader is loaded here.
    EXPECT_EQ(Scripts("Blend", M(source), M(source), &blend, M(target)), "False");
    EXPECT_EQ(Scripts("Blend", M(source), M(source), &blend, static_cast<MonoObject*>(nullptr)), "False");
    // The wrapper is taken while the target lives, then handed to the script after the native
    // object is gone.
    MonoObject* deadTarget = M(target);
    Object::Delete(target);
    // The target was made last, so this takes it off the list and TearDown does not delete it a
    // second time.
    m_Textures.pop_back();
    EXPECT_EQ(Scripts("Blend", M(source), M(source), &blend, deadTarget), "False");
}

// With the blend shader listed, a live target is blended and a missing one is still refused.
TEST_F(ReflectionProbeBindingsTest, BlendCubemapWithItsShaderNeedsALiveTarget)
{
    // Starts with an empty cache, so that the blend has to make its material from the shader
    // listed below.
    ReleaseCubeFilterMaterials();
    test::ShaderPointer shader = test::MakeMaterialTestShader({.name = "Hidden/CubeBlend"});
    ScriptMapper* previous = ScriptMapperInstance();
    ScriptMapper* mapper = static_cast<ScriptMapper*>(ProduceObject(
        ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The blend shader is found by name through the script mapper, so the test installs one of its
    // own that lists just this shader, and keeps the previous one to put back.
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    mapper->AddShader(shader.get());
    RenderTexture* source = MakeTexture();
    RenderTexture* target = MakeTexture();
    // A factor above 1 is no reason to refuse: the call succeeds with it here, so the refusals
    // come from the target or the shader.
    float blend = 1.7f;
    EXPECT_EQ(Scripts("Blend", M(source), M(source), &blend, M(target)), "True");
    EXPECT_EQ(Scripts("Blend", M(source), M(source), &blend, static_cast<MonoObject*>(nullptr)), "False");
    // The slot gets its former mapper back before this one is deleted, so it does not point at a
    // dead object.
    SetGameManagerByIndex(kManagerSlotScriptMapper, previous);
    Object::Delete(mapper);
    // The cache only forgets its blend material: it goes here with the shader it was made for,
    // else it outlives the shader and every later test meets it.
    std::vector<Material*> made;
    // The materials are collected first and deleted afterwards, because deleting one removes it
    // from the very map that is being walked.
    GetInstanceIDMap()->ForEach([&](InstanceID, Object* object) {
        if (object != nullptr && object->IsDerivedFrom(Material::GetStaticTypeRecord()) &&
            static_cast<Material*>(object)->GetShader() == shader.get())
            made.push_back(static_cast<Material*>(object));
    });
    EXPECT_FALSE(made.empty()) << "the blend made its material";
    for (Material* material : made)
        Object::Delete(material);
    // The cache still refers to the deleted material, so it has to forget it before another test
    // blends.
    ReleaseCubeFilterMaterials();
}

TEST_F(ReflectionProbeBindingsTest, EveryInstanceCallOnADestroyedProbeThrowsWithoutAMessage)
{
    MonoObject* managed = M(probe);
    // Destroys only the component. Its game object stays and is cleaned up in TearDown. The
    // wrapper was fetched beforehand, as the probe pointer may not be used after this.
    DestroyObjectImmediate(probe);
    // A mix of getters, setters, calls that hand back a struct and plain methods. Nothing follows
    // the bar in the expected text, so an exception with a message would fail.
    for (const char* call : {"get_mode", "set_importance", "INTERNAL_get_size", "set_blendDistance", "get_texture", "INTERNAL_get_bounds",
                             "RenderProbe", "IsFinishedRendering"})
        EXPECT_EQ(Scripts("Call", managed, S(call)), "System.NullReferenceException|") << call;
}

TEST(ReflectionProbeBindings, EveryInternalCallOfTheClassIsRegisteredOnce) { test::ExpectDeclaredCallsRegisteredOnce("ReflectionProbe"); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix
