// Render targets and immediate draws from C# scripts (ScriptDrawScripts.cs) on real Mono over a
// null device that keeps the targets it was given: each bad set of render buffers throws its
// "ArgumentException" and binds nothing, pending actions are taken by the call, and draws
// without what they need log and draw nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Scripting/ScriptRenderTargets.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// These tests call C# script methods by name through Call, hand them pointers to native render
// buffer records, and compare the returned text with what reached the device. The device copies
// the target setup it receives and counts the binds before passing the setup on to the null
// device. A refused call therefore shows as an unchanged count, and an accepted one can be checked
// field by field. The fixture installs its own device as main and current for each test and takes
// it out again afterwards.
class TargetKeepingDevice : public NullGfxDevice
{
public:
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override
    {
        // The setup is copied, so it can be read after the call has ended. The surfaces in it are
        // still plain pointers, which is why the tests compare addresses with the fixture's
        // members.
        last = setup;
        // The count is what shows that nothing was bound, since the kept setup alone would still
        // hold the values of an earlier call.
        ++calls;
        NullGfxDevice::SetRenderTargetsImpl(setup);
    }
    RenderTargetsDesc last;
    int calls = 0;
};

class GraphicsImmediateBindings : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first and the base tear-down last, so the device is installed and
        // removed while the base fixture's state is in place.
        test::ObjectModelBindingTest::SetUp();
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        // The backBuffer mark makes a surface count as the screen's. The texture surfaces stay
        // without it, which gives the tests both kinds to mix.
        screenColor.backBuffer = 1;
        screenDepth.backBuffer = 1;
        screenDepth.colorSurface = 0;
        textureDepth.colorSurface = 0;
        // Forgets any pass set by an earlier test, because the mesh draws below must find that no
        // SetPass has happened.
        RecordLastScriptSetPass(0, 0, 0);
    }
    void TearDown() override
    {
        // The device is a member of the fixture and dies with it, so both global pointers are
        // cleared before that happens.
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        test::ObjectModelBindingTest::TearDown();
    }

    // Value arguments go in as addresses and managed objects as the object pointer itself. The
    // text is "returned" after a plain normal call, or the exception type and its message joined
    // by a bar, as in "System.NullReferenceException|" with an empty message.
    std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return test::CallForString("ScriptDrawScripts", method, arguments.empty() ? nullptr : arguments.data(),
                                   static_cast<int>(arguments.size()));
    }

    TargetKeepingDevice device;
    RenderSurfaceBase textureColor;
    RenderSurfaceBase textureColor2;
    RenderSurfaceBase textureDepth;
    RenderSurfaceBase screenColor;
    RenderSurfaceBase screenDepth;
};

TEST_F(GraphicsImmediateBindings, BadRenderBuffersThrowTheirMessageAndBindNothing)
{
    ScriptRenderBuffer rt{0, &textureColor};
    ScriptRenderBuffer rt2{0, &textureColor2};
    ScriptRenderBuffer screen{0, &screenColor};
    // A record whose surface pointer is null stands for a buffer without a surface, and serves as
    // both the bad depth and the bad colour.
    ScriptRenderBuffer none{0, nullptr};
    ScriptRenderBuffer rtDepth{0, &textureDepth};
    ScriptRenderBuffer screenDepthBuffer{0, &screenDepth};
    const std::string thrown = "System.ArgumentException|Graphics.SetRenderTarget called with ";
    struct Row
    {
        const char* name;
        ScriptRenderBuffer* first;
        ScriptRenderBuffer* second;
        int32_t count;
        ScriptRenderBuffer* depth;
        std::string expected;
    };
    // Each row breaks one rule and keeps the rest valid, so the expected message does not depend
    // on the order of the checks. A count of -1 asks for a null array and 0 for an empty one.
    const Row rows[] = {
        {"null array", &rt, &rt, -1, &rtDepth, thrown + "empty (or null) color RenderBuffer array."},
        {"empty array", &rt, &rt, 0, &rtDepth, thrown + "empty (or null) color RenderBuffer array."},
        {"depth without surface", &rt, &rt, 1, &none, thrown + "bad depth RenderBuffer."},
        {"colour without surface", &rt, &none, 2, &rtDepth, thrown + "bad color RenderBuffer."},
        {"texture and screen colours", &rt, &screen, 2, &rtDepth,
         thrown + "the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {"screen colour, texture depth", &screen, &screen, 1, &rtDepth,
         thrown + "color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {"texture colour, screen depth", &rt, &rt, 1, &screenDepthBuffer,
         thrown + "depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The row is const while the argument list takes plain void pointers, so the count is
        // copied to a local whose address can be passed.
        int32_t count = row.count;
        EXPECT_EQ(Call("SetTargets", {row.first, row.second, &count, row.depth}), row.expected);
        // The count is not reset between rows, so it must stay 0 through the whole loop and the
        // single-buffer call after it.
        EXPECT_EQ(device.calls, 0) << "nothing bound";
    }
    // The single-buffer form checks the same way.
    EXPECT_EQ(Call("SetTarget", {&screen, &rtDepth}), thrown + "color RenderBuffer from screen and depth RenderBuffer from RenderTexture");
    EXPECT_EQ(device.calls, 0);

    // A valid pair of texture colours with a texture depth binds exactly once, which also proves
    // that the zeros above came from refusals and not from a device that is never reached.
    int32_t two = 2;
    EXPECT_EQ(Call("SetTargets", {&rt, &rt2, &two, &rtDepth}), "returned");
    ASSERT_EQ(device.calls, 1);
    EXPECT_EQ(device.last.colorCount, 2);
    EXPECT_EQ(device.last.colors[1], &textureColor2);
    EXPECT_EQ(device.last.depth, &textureDepth);
}

TEST_F(GraphicsImmediateBindings, PendingActionsAreTakenAndShortActionArraysCountAsLoadAndStore)
{
    ScriptRenderBuffer rt{0, &textureColor};
    ScriptRenderBuffer rt2{0, &textureColor2};
    ScriptRenderBuffer rtDepth{0, &textureDepth};
    // The first pair is what the call used, as the device's copy confirms with Clear and DontCare.
    // The second pair is Load/Store, because the pending actions are used up by one call.
    EXPECT_EQ(Call("PendingActionTaken", {&rt, &rtDepth}), "Clear/DontCare Load/Store");
    EXPECT_EQ(device.last.colorLoadActions[0], kLoadActionClear);
    EXPECT_EQ(device.last.colorStoreActions[0], kStoreActionDontCare);

    // Two colour buffers with one action each: the second buffer's are 0.
    int32_t two = 2;
    // This is the length of the action arrays, one less than the number of colour buffers. Buffer
    // 0 gets DontCare from the array and buffer 1 falls back to 0, while depth has its own
    // actions.
    int32_t one = 1;
    EXPECT_EQ(Call("SetTargetsWithActions", {&rt, &rt2, &two, &rtDepth, &one}), "returned");
    EXPECT_EQ(device.last.colorLoadActions[0], kLoadActionDontCare);
    EXPECT_EQ(device.last.colorLoadActions[1], 0);
    EXPECT_EQ(device.last.colorStoreActions[1], 0);
    EXPECT_EQ(device.last.depthLoadAction, kLoadActionClear);
    EXPECT_EQ(device.last.depthStoreAction, kStoreActionDontCare);

    // A memoryless second buffer that would have to be loaded is refused with its index.
    textureColor2.flags = kSurfaceMemoryless;
    // Earlier calls in this test have already bound targets, so the refusal is checked against the
    // count at this point and not against 0.
    const int callsBefore = device.calls;
    test::LogCapture log;
    // The arguments are those accepted above; just the memoryless flag is new. Buffer 1 has no
    // action of its own, so it counts as loaded, and the call logs that and still returns
    // normally.
    EXPECT_EQ(Call("SetTargetsWithActions", {&rt, &rt2, &two, &rtDepth, &one}), "returned");
    EXPECT_TRUE(log.Contains("Memoryless color RenderBuffer with index 1 can't be used with load/store action."));
    EXPECT_EQ(device.calls, callsBefore);

    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(Call("ScreenBuffersAccepted"), "returned");
    EXPECT_EQ(device.last.colors[0], device.GetBackBufferColorSurface());
}

TEST_F(GraphicsImmediateBindings, DrawsWithoutWhatTheyNeedLogOrThrow)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    MonoObject* managedMesh = GetOrCreateManagedObject(mesh);
    MonoObject* noMesh = nullptr;
    {
        // Each capture lives in its own block, so its exact message list holds just the calls made
        // there. The mesh is valid, which leaves the missing pass as the reason for both messages.
        test::LogCapture log;
        EXPECT_EQ(Call("DrawMeshNow", {managedMesh}), "returned");
        EXPECT_EQ(Call("DrawMeshNowAt", {managedMesh}), "returned");
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"DrawMesh requires material.SetPass before!", "DrawMesh requires material.SetPass before!"}));
    }
    // A null mesh throws, unlike a missing pass, which is logged.
    EXPECT_EQ(Call("DrawMeshNow", {noMesh}), "System.NullReferenceException|");
    {
        test::LogCapture log;
        EXPECT_EQ(Call("DrawProceduralIndirectWithoutBuffer"), "returned");
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Graphics.DrawProceduralIndirect with null buffer"}));
    }
    Object::Delete(mesh);
}
// The script method makes three attempts and joins their results: two end normally and the last
// gives back False. Each attempt adds one message, in the order destination, source, destination.
TEST_F(GraphicsImmediateBindings, CopiesWithAMissingTextureLogAndReturn)
{
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The capabilities are shared by the whole process, so the old value is put back right after
    // the call. The check in between does not stop the test when it fails, so the restore is still
    // reached.
    const uint32_t savedCopySupport = caps.copyTextureSupport;
    caps.copyTextureSupport = kCopyTextureSupportRenderTextureToTexture;
    test::LogCapture log;
    EXPECT_EQ(Call("CopyWithout", {GetOrCreateManagedObject(texture)}), "returned returned False");
    caps.copyTextureSupport = savedCopySupport;
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Graphics.CopyTexture called with null destination texture",
                                                         "Graphics.CopyTexture called with null source texture",
                                                         "Graphics.CopyTexture called with null destination texture"}));
    // The texture that is present must not be named as the context either, so each record carries
    // instance ID 0.
    for (const test::CapturedRecord& record : log.Records())
        EXPECT_EQ(record.instanceID, 0) << "no context for a missing texture";
    Object::Delete(texture);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
