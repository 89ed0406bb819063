// Random-write targets, the multi-tap blit's argument checks, the output's colour gamut and a
// render buffer's native pointer from C# scripts (GraphicsTargetScripts.cs) on real Mono over a
// device that logs every call: indices are checked before anything is bound, a render texture
// needs random write, a counter starts again from 0 unless preserved, and a surface address
// the device does not know is never read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ComputeTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Scripts bind random-write textures and buffers to numbered slots while a spy device logs the
// calls it gets as lines of text. The tests read that log through Calls, which picks the lines
// with a given prefix and then empties the log, so each look covers what happened since the one
// before. Refused calls must leave no matching line, and accepted ones exactly one. The fixture
// makes a new texture and material for each test and fixes the number of slots, a shared value
// that it restores afterwards.
class GraphicsTargetBindings : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        m_SavedTargets = GraphicsCapabilitiesInstance().maxRandomWriteTargets;
        // With 8 slots set here, the exception texts and the last valid index, 7, do not depend on
        // the device.
        GraphicsCapabilitiesInstance().maxRandomWriteTargets = 8;
        texture = static_cast<RenderTexture*>(
            ProduceObject(&RenderTexture::s_TypeRecord, &RenderTexture::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        material = static_cast<Material*>(
            ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // Drops whatever the set-up itself caused, so a test starts with an empty log.
        m_Device.ClearCalls();
    }
    void TearDown() override
    {
        // The buffers are released while the spy device is still installed, as the members that
        // hold and install it are destroyed only after the tear-down.
        test::CallTestMethod("ComputeScripts", "ReleaseBuffers");
        GraphicsCapabilitiesInstance().maxRandomWriteTargets = m_SavedTargets;
        for (Object* object : {static_cast<Object*>(texture), static_cast<Object*>(material)})
            if (FindInInstanceIDMap(object->GetInstanceID(), false) != nullptr)
                DestroyObjectImmediate(object);
    }
    template<class... Arguments>
    static std::string Targets(const char* method, Arguments... arguments)
    {
        return ScriptOf("GraphicsTargetScripts", method, arguments...);
    }
    // Makes a buffer of 4 elements of 4 bytes through the script class whose ReleaseBuffers runs
    // in the tear-down. The type decides whether the buffer has a counter.
    MonoObject* NewBuffer(int32_t type)
    {
        int32_t count = 4;
        int32_t stride = 4;
        void* arguments[] = {&count, &stride, &type};
        return test::CallTestMethod("ComputeScripts", "NewBuffer", arguments, 3);
    }
    // The device calls logged since the last look whose text starts with the prefix.
    std::vector<std::string> Calls(const std::string& prefix)
    {
        std::vector<std::string> found;
        // A line shorter than the prefix does not compare equal, so it is skipped. The prefix
        // "SetRandomWrite" matches the texture and the buffer calls alike.
        for (const std::string& line : m_Device.Log())
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        // The whole log goes, not just the matching lines. To check a second prefix, a test has to
        // repeat the script call first, as the counter test does.
        m_Device.ClearCalls();
        return found;
    }

    test::ComputeSpyDevice m_Device{GfxDeviceRenderer::Vulkan};
    // Declared after the device whose address it takes, so it is destroyed before the device.
    test::ScopedComputeDevice m_Scope{&m_Device, true};
    RenderTexture* texture = nullptr;
    Material* material = nullptr;
    int32_t m_SavedTargets = 0;
};

TEST_F(GraphicsTargetBindings, IndicesOutsideTheDevicesTargetsThrowBeforeAnythingIsBound)
{
    // With random write on, the index is the one thing wrong in the calls below.
    texture->SetRandomWrite(true);
    struct Row
    {
        int32_t index;
        const char* expected;
    };
    // Index 8 equals the number of slots and is the first one refused at the upper end; 12 lies
    // beyond it. A negative index has its own message without numbers.
    const Row rows[] = {
        {-1, "System.IndexOutOfRangeException|index must be positive"},
        {8, "System.IndexOutOfRangeException|index (8) must be less than the number of random write targets (8)"},
        {12, "System.IndexOutOfRangeException|index (12) must be less than the number of random write targets (8)"},
    };
    MonoObject* buffer = NewBuffer(0);
    bool preserve = true;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.index);
        int32_t index = row.index;
        EXPECT_EQ(Targets("SetTexture", &index, M(texture)), row.expected);
        EXPECT_EQ(Targets("SetBuffer", &index, buffer, &preserve), row.expected);
        // One look covers both calls above, because the prefix fits either kind of bind.
        EXPECT_TRUE(Calls("SetRandomWrite").empty());
    }
    // The last valid slot is accepted, so the limit is neither one too low nor one too high.
    int32_t last = 7;
    EXPECT_EQ(Targets("SetTexture", &last, M(texture)), "returned");
    EXPECT_EQ(Calls("SetRandomWriteTargetTexture").size(), 1u);
}

TEST_F(GraphicsTargetBindings, ATextureNeedsRandomWriteAndNullClearsTheSlot)
{
    // The new texture does not have random write yet, so a valid slot is still refused.
    int32_t index = 2;
    EXPECT_EQ(Targets("SetTexture", &index, M(texture)), "System.ArgumentException|uav RenderTexture must have random write enabled");
    EXPECT_TRUE(Calls("SetRandomWrite").empty());

    // A null texture is no error here: slot 2 is bound to texture ID 0, which empties it.
    EXPECT_EQ(Targets("SetTexture", &index, nullptr), "returned");
    EXPECT_EQ(Calls("SetRandomWriteTargetTexture"), std::vector<std::string>{"SetRandomWriteTargetTexture(2, 0)"});

    texture->SetRandomWrite(true);
    EXPECT_EQ(Targets("SetTexture", &index, M(texture)), "returned");
    // The log line carries the slot and the texture's own ID, so binding another texture or slot
    // would not match.
    EXPECT_EQ(Calls("SetRandomWriteTargetTexture"),
              std::vector<std::string>{"SetRandomWriteTargetTexture(2, " + std::to_string(texture->GetTextureID()) + ")"});

    EXPECT_EQ(Targets("Clear"), "returned");
    EXPECT_EQ(Calls("ClearRandomWriteTargets").size(), 1u);
}

TEST_F(GraphicsTargetBindings, ACounterBufferStartsAgainUnlessItsCounterIsPreserved)
{
    int32_t index = 1;
    bool preserve = false;
    // Unlike a null texture, a null buffer throws and does not clear the slot.
    EXPECT_EQ(Targets("SetBuffer", &index, nullptr, &preserve), "System.NullReferenceException|GetRef");
    EXPECT_TRUE(Calls("SetRandomWrite").empty());

    struct Row
    {
        int32_t type;
        bool preserve;
        bool reset;
    };
    // The counter is reset only for a counter or append buffer whose counter is not preserved. The
    // last row shows that a buffer of type 0 gets no reset even without preserving.
    const Row rows[] = {
        {kComputeBufferCounter, false, true},
        {kComputeBufferAppend, false, true},
        {kComputeBufferCounter, true, false},
        {0, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.type << " " << row.preserve);
        MonoObject* buffer = NewBuffer(row.type);
        // Making the buffer may log calls of its own, so the log is emptied before the bind under
        // test.
        m_Device.ClearCalls();
        preserve = row.preserve;
        EXPECT_EQ(Targets("SetBuffer", &index, buffer, &preserve), "returned");
        const std::vector<std::string> counters = Calls("SetComputeBufferCounterValue");
        EXPECT_EQ(counters.size(), row.reset ? 1u : 0u);
        // Reading the counter lines has emptied the log, so the buffer is bound again and the
        // single line found belongs to this second call.
        EXPECT_EQ(Targets("SetBuffer", &index, buffer, &preserve), "returned");
        EXPECT_EQ(Calls("SetRandomWriteTargetBuffer").size(), 1u);
    }
}

TEST_F(GraphicsTargetBindings, MultiTapNeedsItsMaterialAndOffsets)
{
    // The flag tells the script whether to pass offsets. Each call leaves out one of the two,
    // first the material and then the offsets, so each message has one cause.
    bool withOffsets = true;
    EXPECT_EQ(Targets("MultiTap", nullptr, nullptr, &withOffsets), "System.ArgumentException|material is null");
    withOffsets = false;
    EXPECT_EQ(Targets("MultiTap", nullptr, M(material), &withOffsets), "System.ArgumentException|offsets is null");
}

TEST_F(GraphicsTargetBindings, TheGamutIsSRGBAndUnknownSurfacesHaveNoNativePointer)
{
    // The gamut comes back as a boxed number, and 0 is sRGB.
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("GraphicsTargetScripts", "Gamut")), 0);

    // An address no render texture and no bound target has: never read, 0.
    RenderSurfaceBase stray;
    // The address travels through the script as a 64-bit integer, so the pointer is first turned
    // into an integer of its own size.
    int64_t address = static_cast<int64_t>(reinterpret_cast<intptr_t>(&stray));
    EXPECT_EQ(Targets("NativePointer", &address), "0");
    // No object of this test lives at this address, so reading through it would likely crash.
    // Getting 0 shows that the address is looked up and not followed.
    int64_t wild = 0x1234560;
    EXPECT_EQ(Targets("NativePointer", &wild), "0");

    // The same address once a render texture owns it is read (this device's pointer is the
    // surface itself).
    const bool madeMap = RenderTextureSurfaceMap::Instance() == nullptr;
    // The map is created only if there is none, and destroyed below only if it was created here,
    // so a map that already existed is left in place.
    if (madeMap)
        RenderTextureSurfaceMap::Create();
    RenderTextureSurfaceMap::Instance()->Insert(&stray, texture);
    EXPECT_EQ(Targets("NativePointer", &address), std::to_string(address));
    // The entry is removed while the surface still exists, because it is a local and the map must
    // not keep its address.
    RenderTextureSurfaceMap::Instance()->Remove(&stray);
    if (madeMap)
        RenderTextureSurfaceMap::Destroy();
    // Without its entry the same address is unknown again, so the answer depends on the map and
    // not on the surface.
    EXPECT_EQ(Targets("NativePointer", &address), "0");
}

TEST(GraphicsTargetBindingsRegistration, EveryDeclaredCallOfTheGraphicsClassesIsRegisteredOnce)
{
    // The trace names the class in a failure, as both go through the same check.
    for (const char* className : {"Graphics", "RenderBufferHelper"})
    {
        SCOPED_TRACE(className);
        test::ExpectDeclaredCallsRegisteredOnce(className);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
