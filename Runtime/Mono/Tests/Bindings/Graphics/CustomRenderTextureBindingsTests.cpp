// MorixEngine.CustomRenderTexture's calls from C# scripts (TextureScripts.cs) on real Mono:
// custom render textures made by scripts with the project's read-write rule, every property
// set and read back against the native texture, zones crossing byte for byte both ways (into
// lists that keep or replace their item arrays), the requests filed with the manager, and the
// refusals of a destroyed texture and of a null zone list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Fixture for scripts that create and change custom render textures. Every native object a test
// makes goes through Keep, which notes its instance ID so that TearDown can destroy it. Most
// checks are made twice, once on the text a script returns and once on the native texture, so that
// a setter and getter wrong in the same way cannot hide each other.
class CustomRenderTextureBindingsTest : public test::RenderTextureTest
{
protected:
    // The active render texture is cleared first, so that none of the textures is destroyed while
    // it is still active. The base class takes down its own set-up last.
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        // IDs are looked up again instead of trusting stored pointers: an object the test has
        // already destroyed is simply not found and is skipped.
        for (InstanceID id : m_Made)
            if (Object* object = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(object);
        test::RenderTextureTest::TearDown();
    }

    template<class... Arguments>
    static std::string Script(const char* method, Arguments... arguments)
    {
        return test::ScriptText("CustomRenderTextureScripts", method, arguments...);
    }
    // The two enumerations cross as plain integers. A failed creation gives null, which Keep
    // passes through for the test's own ASSERT_NE to catch.
    CustomRenderTexture* Create(int32_t width, int32_t height, int32_t format, int32_t readWrite)
    {
        return Keep(NativeOfManaged<CustomRenderTexture>(
            test::ScriptResult("CustomRenderTextureScripts", "Create", &width, &height, &format, &readWrite)));
    }
    // Notes the object for TearDown and hands it back, so it can wrap a creating expression. Null
    // is returned without being noted.
    template<class T>
    T* Keep(T* object)
    {
        if (object != nullptr)
            m_Made.push_back(object->GetInstanceID());
        return object;
    }
    // Makes the object from T's own type record, which is what makes the cast valid. Registration
    // matters because TearDown finds objects by instance ID, and the name is what the scripts'
    // descriptions print.
    template<class T>
    T* MakeNamed(const char* name)
    {
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        object->SetName(name);
        return Keep(object);
    }
    static MonoObject* M(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }
    // A managed string begins with the common object header, so its pointer can be passed where an
    // object is expected.
    static MonoObject* S(const char* text) { return reinterpret_cast<MonoObject*>(NewManagedString(text)); }
    // Counts occurrences instead of testing for presence, because a texture can stand in a pending
    // list several times and a double registration must show as 2.
    static size_t Count(const dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
    {
        return size_t(std::count(list.begin(), list.end(), texture));
    }

    // Declared before the managers, so scripting is set up first and, members being destroyed in
    // reverse, goes away after them.
    test::ScopedScriptingManager m_Scripting;
    test::MadeManagers m_Managers;
    std::vector<InstanceID> m_Made;
};

TEST_F(CustomRenderTextureBindingsTest, ScriptsMakeRegisteredTexturesWhoseDefaultReadWriteFollowsTheProject)
{
    CustomRenderTextureManager* manager = CustomRenderTextureManager::Get();
    ASSERT_NE(manager, nullptr);
    PlayerSettings* settings = m_Managers.InstallPlayerSettings();
    // The six rows are the three read-write values under both colour spaces. Value 0 gives false
    // under gamma and true under linear; 1 stays false and 2 stays true under either.
    struct Case
    {
        int32_t readWrite;
        int32_t colorSpace;
        bool sRGB;
    };
    // Default (0) follows the project; Linear (1) and sRGB (2) do not.
    for (const Case& c : {Case{0, kColorSpaceGamma, false}, Case{0, kColorSpaceLinear, true}, Case{1, kColorSpaceLinear, false},
                          Case{2, kColorSpaceGamma, true}, Case{1, kColorSpaceGamma, false}, Case{2, kColorSpaceLinear, true}})
    {
        SCOPED_TRACE(testing::Message() << "readWrite " << c.readWrite << " colour space " << c.colorSpace);
        // Must come before Create, since the sRGB flag is checked on the texture as it was
        // created.
        settings->SetColorSpace(c.colorSpace);
        // Width and height differ so that swapped arguments would show.
        CustomRenderTexture* texture = Create(48, 20, kRTFormatARGBHalf, c.readWrite);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetTypeRecord(), CustomRenderTexture::GetStaticTypeRecord());
        EXPECT_EQ(FindInInstanceIDMap(texture->GetInstanceID(), false), texture) << "registered under its own instance ID";
        EXPECT_TRUE(texture->GetDesc().HasFlag(kRTFlagCreatedFromScript));
        EXPECT_EQ(texture->GetDesc().HasFlag(kRTFlagSRGB), c.sRGB);
        EXPECT_EQ(texture->GetWidth(), 48);
        EXPECT_EQ(texture->GetHeight(), 20);
        EXPECT_EQ(texture->GetColorFormat(), kRTFormatARGBHalf);
        EXPECT_EQ(texture->GetDepthFormat(), kDepthFormatNone) << "awoken as a custom render texture";
        // Exactly one entry: none would mean the texture was never awoken, two that it was
        // registered twice.
        EXPECT_EQ(Count(manager->GetAllTextures(), texture), 1u) << "awoken, so known to the manager";
    }
    // The last row above left the project in linear space, and the srgbTrue expected below goes
    // with that. Reordering the rows can change this text.
    int32_t width = 8, height = 4;
    auto* sized =
        Keep(NativeOfManaged<CustomRenderTexture>(test::ScriptResult("CustomRenderTextureScripts", "CreateSized", &width, &height)));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(Script("Describe", M(sized)), "8x4 ARGB32 srgbTrue d0 Once OnRequest ColorAndTexture Normalized pass0 faces0xffffffff "
                                            "doubleFalse wrapFalse colour1,1,1,1 material null init null texture null")
        << "the defaults, read through every getter";
}

// Sets each property from a script to a value other than its default, then reads it back through
// the script's getters and through the native ones.
TEST_F(CustomRenderTextureBindingsTest, PropertiesReachTheTextureAndReadBack)
{
    // Read-write 1 is linear whatever the project's colour space, so the description can state
    // srgbFalse without installing player settings.
    CustomRenderTexture* texture = Create(32, 32, kRTFormatARGB32, 1);
    ASSERT_NE(texture, nullptr);
    Material* material = MakeNamed<Material>("Zones");
    Texture2D* source = MakeNamed<Texture2D>("Source");
    EXPECT_EQ(Script("Configure", M(texture), M(material), M(source)),
              "32x32 ARGB32 srgbFalse d0 EveryFrame Once FromMaterial Normalized pass3 faces0x15 doubleTrue wrapTrue "
              "colour0.25,0.5,0.75,0.125 material Zones init null texture Source");
    EXPECT_EQ(texture->GetMaterial(), material->GetInstanceID());
    EXPECT_EQ(texture->GetInitTexture(), source->GetInstanceID());
    EXPECT_EQ(texture->GetUpdateMode(), CustomRenderTexture::UpdateMode::EveryFrame);
    EXPECT_EQ(texture->GetInitializationMode(), CustomRenderTexture::UpdateMode::Once);
    EXPECT_EQ(texture->GetInitSource(), CustomRenderTexture::InitSource::FromMaterial);
    EXPECT_EQ(texture->GetShaderPass(), 3u);
    // 0x15 is binary 10101, the faces 0, 2 and 4; a mask with gaps shows that single bits survive
    // the crossing.
    EXPECT_EQ(texture->GetCubemapFaceMask(), 0x15u);
    EXPECT_TRUE(texture->GetDoubleBuffered());
    EXPECT_TRUE(texture->GetWrapUpdateZones());
    // The four components are exact in binary, so both this comparison and the printed text hold
    // without a tolerance.
    EXPECT_EQ(texture->GetInitColor(), ColorRGBA(0.25f, 0.5f, 0.75f, 0.125f));

    // An initialisation material replaces the texture and the colour's tint (the texture's rule).
    Material* init = MakeNamed<Material>("Init");
    EXPECT_EQ(Script("SetInitializationMaterial", M(texture), M(init)),
              "32x32 ARGB32 srgbFalse d0 EveryFrame Once FromMaterial Normalized pass3 faces0x15 doubleTrue wrapTrue "
              "colour1,1,1,1 material Zones init Init texture null");
    EXPECT_EQ(texture->GetInitMaterial(), init->GetInstanceID());
    // A typed variable, because a bare nullptr would make the template deduce std::nullptr_t
    // instead of an object pointer.
    MonoObject* none = nullptr;
    Script("SetInitializationMaterial", M(texture), none);
    EXPECT_EQ(texture->GetInitMaterial(), 0) << "null is no material";

    // The update material has no passes: a pass beyond them falls back to 0, with the warning.
    test::LogCapture log;
    int32_t pass = 2;
    EXPECT_EQ(Script("SetShaderPass", M(texture), &pass), "0");
    // The whole list is compared, so a second warning would fail the test as surely as a missing
    // one.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Trying to set a non existing pass 2 on material Zones for Custom Render Texture . Setting "
                                       "pass to 0 instead."});
}

// Zones are copied as raw records, so the managed struct and UpdateZoneInfo must agree in size and
// in the place of each field. The test writes two zones from a script, checks them natively, then
// reads them back into lists of several capacities.
TEST_F(CustomRenderTextureBindingsTest, ZonesCrossAsTheEnginesRecordsBothWays)
{
    MonoClass* zoneClass = GetEngineClass(kEngineClassCustomRenderTextureUpdateZone);
    ASSERT_NE(zoneClass, nullptr);
    // Two vectors of 12 bytes, a 4-byte rotation, a 4-byte pass, then one byte of flag with three
    // of padding make 36.
    EXPECT_EQ(GetManagedArrayElementSize(zoneClass), int32_t(sizeof(UpdateZoneInfo))) << "the script's zone is 36 bytes";

    CustomRenderTexture* texture = Create(32, 16, kRTFormatARGB32, 0);
    ASSERT_NE(texture, nullptr);
    Script("SetZones", M(texture));
    // Fatal, because both zones are indexed below.
    ASSERT_EQ(texture->GetUpdateZones().size(), 2u);
    // The first zone as the engine keeps it, written out field by field: centre (0.25, 0.75, 0.5),
    // size (0.125, 0.375, 1.5), rotation 30, pass 2, needSwap, three bytes of padding.
    const unsigned char first[36] = {0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x40, 0x3f, 0x00, 0x00, 0x00, 0x3f,
                                     0x00, 0x00, 0x00, 0x3e, 0x00, 0x00, 0xc0, 0x3e, 0x00, 0x00, 0xc0, 0x3f,
                                     0x00, 0x00, 0xf0, 0x41, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    // The floats are little-endian: 0.25 is 0x3e800000, stored as 00 00 80 3e, and 30 is
    // 0x41f00000. The padding is compared too, so it has to arrive as zeros.
    EXPECT_EQ(std::memcmp(&texture->GetUpdateZones()[0], first, 36), 0);
    // The second zone has the opposite flag and a negative pass and rotation, so a wrong stride or
    // a lost sign would show.
    const UpdateZoneInfo& second = texture->GetUpdateZones()[1];
    EXPECT_EQ(second.updateZoneCenter, Vector3f(0.625f, 0.0625f, 0.875f));
    EXPECT_EQ(second.updateZoneSize, Vector3f(2.0f, 0.5f, 0.25f));
    EXPECT_EQ(second.rotation, -45.5f);
    EXPECT_EQ(second.passIndex, -1);
    EXPECT_FALSE(second.needSwap);

    const std::string zones = " | 0.25,0.75,0.5 0.125,0.375,1.5 30 2 True | 0.625,0.0625,0.875 2,0.5,0.25 -45.5 -1 False";
    // Two zones fit in a capacity of 8 and exactly fill one of 2, so the list keeps its item
    // array; a capacity of 1 is too small and the array is replaced.
    struct Case
    {
        int32_t capacity;
        const char* list;
    };
    for (const Case& c : {Case{8, "2 kept v+1"}, Case{2, "2 kept v+1"}, Case{1, "2 replaced v+1"}})
        EXPECT_EQ(Script("ReadZones", M(texture), &c.capacity), c.list + zones) << c.capacity;

    // Zones set natively read back in the zone space they are kept in.
    int32_t pixels = 1;
    // On this 32 x 16 texture the first centre (0.25, 0.75) becomes (8, 12) and its size (0.125,
    // 0.375) becomes (4, 6); the second centre (0.625, 0.0625) becomes (20, 1) and its size (2,
    // 0.5) becomes (64, 8). The z values are not scaled. Unequal sides show that x uses the width
    // and y the height.
    EXPECT_EQ(Script("SetZoneSpace", M(texture), &pixels), "2 kept v+1 | 8,12,0.5 4,6,1.5 30 2 True | 20,1,0.875 64,8,0.25 -45.5 -1 False");
    EXPECT_EQ(texture->GetUpdateZoneSpace(), CustomRenderTexture::UpdateZoneSpace::Pixels);

    Script("SetNoZones", M(texture));
    EXPECT_TRUE(texture->GetUpdateZones().empty()) << "a null array is no zones";
    int32_t capacity = 4;
    // With no zones the list ends empty but still keeps its array.
    EXPECT_EQ(Script("ReadZones", M(texture), &capacity), "0 kept v+1");
    // Zones are put back first, so that the clearing has something to remove.
    Script("SetZones", M(texture));
    Script("ClearZones", M(texture));
    EXPECT_TRUE(texture->GetUpdateZones().empty());
    // A zero capacity means the storage was released as well; merely emptying the array would
    // leave it allocated.
    EXPECT_EQ(texture->GetUpdateZones().capacity(), 0u) << "cleared, not only emptied";
    EXPECT_TRUE(texture->AreZonesDirty());
}

// Follows one texture through the manager's lists. The counts are running totals, as nothing in
// the test carries the pending work out, so each row depends on those before it.
TEST_F(CustomRenderTextureBindingsTest, InitializeAndUpdateAreFiledWithTheManager)
{
    CustomRenderTextureManager* manager = CustomRenderTextureManager::Get();
    ASSERT_NE(manager, nullptr);
    CustomRenderTexture* texture = Create(16, 16, kRTFormatARGB32, 0);
    ASSERT_NE(texture, nullptr);
    // This one update, filed on creation, is the starting point for the totals in the table below.
    EXPECT_EQ(Count(manager->GetPendingUpdates(), texture), 1u) << "updated once after it loads";
    EXPECT_EQ(Count(manager->GetPendingInitializations(), texture), 0u);
    Script("Request", M(texture), S("OnRequest"));

    struct Case
    {
        const char* request;
        size_t updates;
        size_t initializations;
    };
    // From 1, Update makes 2, Update3 adds three for 5, and Update0 adds nothing. Initialization
    // requests do not pile up: the second Initialize leaves the count at 1.
    for (const Case& c :
         {Case{"Update", 2, 0}, Case{"Update3", 5, 0}, Case{"Update0", 5, 0}, Case{"Initialize", 5, 1}, Case{"Initialize", 5, 1}})
    {
        Script("Request", M(texture), S(c.request));
        EXPECT_EQ(Count(manager->GetPendingUpdates(), texture), c.updates) << c.request;
        EXPECT_EQ(Count(manager->GetPendingInitializations(), texture), c.initializations) << c.request;
    }

    // Every-frame textures ask for nothing more.
    Script("Request", M(texture), S("EveryFrame"));
    // Taken after the switch to every-frame updates, so that only what the two requests below add
    // is measured.
    const size_t updates = Count(manager->GetPendingUpdates(), texture);
    Script("Request", M(texture), S("Update3"));
    Script("Request", M(texture), S("Initialize"));
    EXPECT_EQ(Count(manager->GetPendingUpdates(), texture), updates);
    // The table ended with one initialization pending, so zero here shows that it has gone and
    // that the new request was not filed.
    EXPECT_EQ(Count(manager->GetPendingInitializations(), texture), 0u);
    EXPECT_EQ(Count(manager->GetEveryFrameUpdates(), texture), 1u);
}

TEST_F(CustomRenderTextureBindingsTest, ADestroyedTextureThrowsAndANullZoneListIsNamedFirst)
{
    CustomRenderTexture* texture = Create(16, 16, kRTFormatARGB32, 0);
    ASSERT_NE(texture, nullptr);
    // The wrapper is fetched while the texture is alive; after the destruction the native pointer
    // can no longer be used to ask for it.
    MonoObject* managed = M(texture);
    EXPECT_EQ(Script("Call", managed, S("GetUpdateZonesNull")), "System.NullReferenceException|updateZones is null");
    // The same call succeeds on a live texture, so its failure further down is due to the
    // destruction alone.
    EXPECT_EQ(Script("Call", managed, S("GetUpdateZones")), "returned");
    DestroyObjectImmediate(texture);
    // Each call must throw with nothing after the bar, which tells the destroyed texture apart
    // from the null list and its named argument.
    for (const char* call : {"material", "set_material", "initializationTexture", "updateMode", "set_updateMode", "shaderPass",
                             "cubemapFaceMask", "doubleBuffered", "set_wrapUpdateZones", "initializationColor", "set_initializationColor",
                             "Initialize", "Update", "ClearUpdateZones", "SetUpdateZones", "GetUpdateZones"})
        EXPECT_EQ(Script("Call", managed, S(call)), "System.NullReferenceException|") << call;
    EXPECT_EQ(Script("Call", managed, S("GetUpdateZonesNull")), "System.NullReferenceException|updateZones is null")
        << "the list is looked at before the texture";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
