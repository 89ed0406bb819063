/*
 * Exercises the device base class through a spy device that records its calls, with the null
 * device and a bare threadable device for behaviour a back end inherits. The checks follow the
 * matrices from a given projection to the device projection and the view-projection, the
 * forwarding of outer operations to inner ones, and the bookkeeping of ids, buffers and
 * immediate-mode state. Capabilities and the installed back-end device are shared by the tests, so
 * the fixture restores the first and clears the second after each one.
 */
#include "Runtime/GfxDevice/Base/GfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Records/SubProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A perspective-like matrix whose every element differs, so that a wrong index shows.
Matrix4x4f NumberedMatrix()
{
    float data[16];
    // Negates every third element, starting with the first: element 0 is -1, element 1 is 2 and
    // element 3 is -4.
    for (int i = 0; i < 16; ++i)
        data[i] = static_cast<float>(i + 1) * (i % 3 == 0 ? -1.0f : 1.0f);
    return Matrix4x4f(data);
}

// Compares bytes, not values, so that 0 and -0 count as different, which a float comparison would
// let pass.
void ExpectBitExact(const Matrix4x4f& actual, const float (&expected)[16], const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(float)), 0)
            << what << " element " << i << ": " << actual[i] << " vs " << expected[i];
}

class GfxDeviceBase : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before the test body can change a capability; TearDown writes the whole record
        // back.
        m_Saved = GraphicsCapabilitiesInstance();
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    }
    void TearDown() override
    {
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance() = m_Saved;
    }
    GraphicsCapabilities m_Saved;
};

// A graphics job frees its record and ends its stream, which the render thread waits for: one the
// batch does not take (no job system, a queue that has stopped) runs here and leaves no fence.
TEST_F(GfxDeviceBase, AJobFenceThatIsNotScheduledRunsItsJobHere)
{
    test::SpyGfxDevice device;
    for (test::JobQueueState state : {test::JobQueueState::kNone, test::JobQueueState::kStopped})
    {
        test::ScopedJobQueueState queue(state);
        test::LogCapture log;
        int ran = 0;
        struct Job
        {
            int* ran;
        };
        // On the heap because the job deletes its own record; only the counter lives in this stack
        // frame, which works since the job runs before the frame is left.
        Job* job = MORIX_NEW(Job, kMemTempJobAlloc, Job{&ran});
        JobBatcher batcher;
        batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
        const JobGroupHandle fence = device.AddJobFence(
            [](void* data) {
                Job* j = static_cast<Job*>(data);
                ++*j->ran;
                MORIX_DELETE(j, kMemTempJobAlloc);
            },
            job, JobGroupHandle{}, batcher);
        batcher.Flush();
        // Checked after the flush, so a job that ran at once and then again from the batch would
        // give 2, and a dropped one 0.
        EXPECT_EQ(ran, 1) << test::JobQueueStateName(state);
        EXPECT_FALSE(fence.IsSet());
        EXPECT_EQ(device.GetPendingJobFenceCount(), 0u);
    }
}

TEST_F(GfxDeviceBase, ConstructionSetsTheInitialState)
{
    test::SpyGfxDevice device;
    EXPECT_EQ(device.GetStereoEyeMask(), 3);
    EXPECT_EQ(device.GetForcedCullMode(), -1);
    EXPECT_EQ(device.GetActiveCubeFace(), -1);
    EXPECT_EQ(device.GetActiveMipLevel(), 0);
    EXPECT_EQ(device.GetCurrentSubPass(), -1);
    EXPECT_EQ(device.GetMatrixChangedBits(), 0u);
    EXPECT_TRUE(device.IsBuiltinStateDirty());
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_FALSE(device.HasThreadableShaders());
    EXPECT_NE(device.GetImmediateModeGeometry(), nullptr);
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.screenWidth, 64);
    EXPECT_EQ(stats.screenHeight, 64);
    EXPECT_EQ(stats.screenBytesPerPixel[0] + stats.screenBytesPerPixel[1] + stats.screenBytesPerPixel[2], 12);
    // 64 x 64 pixels at 12 bytes, the sum of the three per-pixel sizes, give 49152.
    EXPECT_EQ(stats.screenMemoryBytes, 49152);
    for (int i = 0; i < GfxDevice::kFramebufferInputCount; ++i)
    {
        const FastPropertyName& name = device.GetFramebufferInputName(i);
        EXPECT_TRUE(name.IsValid());
        EXPECT_EQ(std::string(name.GetName()), "_MorixFBInput" + std::to_string(i));
    }
    EXPECT_TRUE(device.Calls().empty()) << "construction calls no operation";
}

TEST_F(GfxDeviceBase, DeviceProjectionConversionTable)
{
    const Matrix4x4f m = NumberedMatrix();
    struct Case
    {
        bool openGL;
        bool reversedZ;
        bool invertY;
        // Rows 1 (Y) and 2 (Z) of the result, per column; rows 0 and 3 stay.
        float y[4];
        // In column 0, z is 3 and w is -4: 0.5 * 3 + 0.5 * -4 gives -0.5, and reversed, -0.5 * 3 +
        // 0.5 * -4 gives -3.5. With OpenGL conventions there is no remap and reversing only
        // negates, so 3 becomes -3.
        float z[4];
    };
    // Columns of m: c0 = (-1, 2, 3, -4), c1 = (5, 6, -7, 8), c2 = (9, -10, 11, 12), c3 = (-13, 14, 15, -16).
    // Z remap: z' = s * z + 0.5 * w, with s = 0.5 (or -0.5 reversed).
    const Case cases[] = {
        {true, false, false, {2, 6, -10, 14}, {3, -7, 11, 15}},
        {true, false, true, {2, 6, -10, 14}, {3, -7, 11, 15}}, // OpenGL conventions ignore invert-Y
        {true, true, false, {2, 6, -10, 14}, {-3, 7, -11, -15}},
        {false, false, false, {2, 6, -10, 14}, {-0.5f, 0.5f, 11.5f, -0.5f}},
        {false, false, true, {-2, -6, 10, -14}, {-0.5f, 0.5f, 11.5f, -0.5f}},
        {false, true, false, {2, 6, -10, 14}, {-3.5f, 7.5f, 0.5f, -15.5f}},
        {false, true, true, {-2, -6, 10, -14}, {-3.5f, 7.5f, 0.5f, -15.5f}},
    };
    test::SpyGfxDevice device;
    for (const Case& c : cases)
    {
        // The conversion takes reversed depth from the capabilities, not from an argument, so it
        // has to be set before each call.
        GraphicsCapabilitiesInstance().usesReverseZ = c.reversedZ;
        Matrix4x4f converted = m;
        device.CalculateDeviceProjectionMatrix(converted, c.openGL, c.invertY);
        for (int column = 0; column < 4; ++column)
        {
            // Elements are stored by column, so row r of a column sits at column * 4 + r. The
            // expected halves are exact in float, hence equality checks without a tolerance.
            EXPECT_EQ(converted[column * 4 + 0], m[column * 4 + 0]);
            EXPECT_EQ(converted[column * 4 + 1], c.y[column]) << c.openGL << c.reversedZ << c.invertY << " column " << column;
            EXPECT_EQ(converted[column * 4 + 2], c.z[column]) << c.openGL << c.reversedZ << c.invertY << " column " << column;
            EXPECT_EQ(converted[column * 4 + 3], m[column * 4 + 3]);
        }
    }
}

// Vulkan's conventions (texture rows from the top, reversed depth) on a real perspective: the
// expected clip values come from the frustum itself, not from the conversion.
TEST_F(GfxDeviceBase, ReversedDepthDeviceTakesTheFrustumToDepthOneAtNearAndZeroAtFar)
{
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    GraphicsCapabilitiesInstance().usesReverseZ = true;
    const float nearPlane = 0.3f;
    const float farPlane = 100.0f;
    // Half of the 60 degree field of view used below: tan(30 degrees) is about 0.577, the
    // frustum's half height at eye depth 1.
    const float halfHeight = std::tan(30.0f * 3.14159265f / 180.0f);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, nearPlane, farPlane);
    test::SpyGfxDevice device;
    struct Point
    {
        float eyeDepth;
        float heightFraction; // of the frustum's half height at that depth
    };
    const Point points[] = {{nearPlane, 0.5f}, {farPlane, -0.25f}, {2.0f, 1.0f}, {37.0f, 0.0f}};
    for (bool invertY : {false, true})
    {
        Matrix4x4f converted = projection;
        device.CalculateDeviceProjectionMatrix(converted, false, invertY);
        for (const Point& p : points)
        {
            // The view looks along negative z. Scaling the height by the eye depth cancels the
            // perspective divide, so clip y over w must come back as the height fraction at each
            // depth.
            const Vector4f view(0.25f, p.heightFraction * halfHeight * p.eyeDepth, -p.eyeDepth, 1.0f);
            Vector4f clip;
            for (int row = 0; row < 4; ++row)
                clip[row] = converted.Get(row, 0) * view.x + converted.Get(row, 1) * view.y + converted.Get(row, 2) * view.z +
                            converted.Get(row, 3) * view.w;
            // Asserted rather than expected, as the checks below divide by w.
            ASSERT_NEAR(clip.w, p.eyeDepth, 1e-4f);
            // Reversed depth: n (f - e) / (e (f - n)), 1 at the near plane, 0 at the far one.
            const float expectedDepth = nearPlane * (farPlane - p.eyeDepth) / (p.eyeDepth * (farPlane - nearPlane));
            // At eye depth 2 the formula gives 0.3 * 98 / (2 * 99.7), about 0.147, so the inner
            // points also test the curve and not just its two ends.
            EXPECT_NEAR(clip.z / clip.w, expectedDepth, 2e-5f) << "eye depth " << p.eyeDepth;
            EXPECT_NEAR(clip.y / clip.w, invertY ? -p.heightFraction : p.heightFraction, 1e-5f) << "invert " << invertY;
            EXPECT_NEAR(clip.x / clip.w, 0.25f / (1.5f * halfHeight * p.eyeDepth), 1e-5f);
        }
    }
}

// The flip of a render target gives the same device projection whether it comes before or after
// the projection, also for an off-centre one; "_ProjectionParams".x follows it.
TEST_F(GfxDeviceBase, InvertingBeforeOrAfterTheProjectionGivesOneDeviceProjection)
{
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    GraphicsCapabilitiesInstance().usesReverseZ = true;
    Matrix4x4f offCentre;
    offCentre.SetFrustum(-0.1f, 0.3f, -0.05f, 0.2f, 0.1f, 50.0f);
    // With the usual frustum matrix this element is (0.2 - 0.05) / (0.2 + 0.05) = 0.6. A flip that
    // negated only the scale at (1, 1) would pass for a centred projection and fail here.
    ASSERT_NE(offCentre.Get(1, 2), 0.0f) << "the vertical shift the flip must take along";

    test::SpyGfxDevice before;
    before.SetInvertProjectionMatrix(true);
    before.SetProjectionMatrix(offCentre);
    test::SpyGfxDevice after;
    after.SetProjectionMatrix(offCentre);
    after.SetInvertProjectionMatrix(true);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before.GetDeviceProjectionMatrix()[i], after.GetDeviceProjectionMatrix()[i]) << "element " << i;
    EXPECT_EQ(after.GetBuiltinParamValues().GetVector(kShaderVecProjectionParams).x, -1.0f);

    // The flipped picture: the top of the frustum lands at the bottom of clip space.
    const Vector3f topOfNear(0.0f, 0.2f, -0.1f);
    const Matrix4x4f& device = after.GetDeviceProjectionMatrix();
    // The x term is left out because the point's x is 0. Unflipped, a scale of 0.8 and a shift of
    // 0.6 give y = 0.8 * 0.2 - 0.6 * 0.1 = 0.1 with w = 0.1, so the top lies at 1, and at -1 once
    // flipped.
    const float y = device.Get(1, 1) * topOfNear.y + device.Get(1, 2) * topOfNear.z + device.Get(1, 3);
    const float w = device.Get(3, 2) * topOfNear.z + device.Get(3, 3);
    EXPECT_NEAR(y / w, -1.0f, 1e-5f);
    after.SetInvertProjectionMatrix(false);
    EXPECT_EQ(after.GetBuiltinParamValues().GetVector(kShaderVecProjectionParams).x, 1.0f);
}

TEST_F(GfxDeviceBase, ProjectionGoesThroughTheBackEndAndLeavesViewProjectionStale)
{
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    GraphicsCapabilitiesInstance().usesReverseZ = false;
    test::SpyGfxDevice client;
    test::SpyGfxDevice backend;
    // The client asks the installed back end for the conversion, so the second spy must see that
    // one call and nothing else.
    SetBackendGfxDevice(&backend);
    const Matrix4x4f m = NumberedMatrix();
    // An identity view makes the view-projection equal to the device projection once it is
    // updated, which the last check relies on. It also accounts for the view bit among the changed
    // bits.
    client.SetViewMatrix(Matrix4x4f::Identity());
    const Matrix4x4f viewProjectionBefore = client.GetBuiltinParamValues().GetMatrix(kShaderMatViewProj);
    client.SetProjectionMatrix(m);

    EXPECT_EQ(backend.Names(), (std::vector<std::string>{"CalculateDeviceProjectionMatrix"}));
    EXPECT_EQ(client.GetProjectionMatrix(), m) << "the projection as given is kept";
    EXPECT_EQ(client.GetDeviceProjectionMatrix()[2], 0.5f * 3.0f + 0.5f * -4.0f);
    // Setting a projection leaves the combined matrix at its former value; a caller must run
    // UpdateViewProjectionMatrix before reading it.
    EXPECT_EQ(client.GetBuiltinParamValues().GetMatrix(kShaderMatViewProj), viewProjectionBefore);
    EXPECT_EQ(client.GetMatrixChangedBits(), kGfxViewMatrixChanged | kGfxProjectionMatrixChanged);
    client.UpdateViewProjectionMatrix();
    EXPECT_EQ(client.GetBuiltinParamValues().GetMatrix(kShaderMatViewProj), client.GetDeviceProjectionMatrix());
}

TEST_F(GfxDeviceBase, ViewMatrixResetsWorldAndKeepsASingularView)
{
    test::SpyGfxDevice device;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    device.SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    device.SetViewMatrix(view);
    // Setting a view replaces the world matrix by the identity, so a caller has to set the world
    // matrix after the view.
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity(0.0f));
    EXPECT_EQ(device.GetMatrixChangedBits(), kGfxViewMatrixChanged);
    // Element 14 is the z translation: the view moves by -5, so its inverse moves by 5.
    EXPECT_EQ(device.GetBuiltinParamValues().GetMatrix(kShaderMatInvView)[14], 5.0f);
    EXPECT_EQ(device.GetWorldViewMatrix(), view);

    Matrix4x4f singular;
    singular.SetZero();
    // With only a translation entry set, the matrix has no inverse: the view is kept as given, and
    // the stored inverse becomes all zeros instead of staying at the former view's.
    singular[12] = 7.0f;
    device.SetViewMatrix(singular);
    EXPECT_EQ(device.GetViewMatrix(), singular);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device.GetBuiltinParamValues().GetMatrix(kShaderMatInvView)[i], 0.0f) << i;
}

TEST_F(GfxDeviceBase, InvertingTheProjectionTwiceRestoresItBitExactly)
{
    // With these two settings the conversion leaves the projection as it is, so the numbers
    // compared below come straight from NumberedMatrix.
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = true;
    GraphicsCapabilitiesInstance().usesReverseZ = false;
    test::SpyGfxDevice device;
    const Matrix4x4f m = NumberedMatrix();
    device.SetProjectionMatrix(m);
    // Drops the bit set by the projection, so that the bit seen later comes from the flip alone.
    device.ClearMatrixChangedBits();
    float original[16];
    std::memcpy(original, device.GetDeviceProjectionMatrix().GetPtr(), sizeof(original));
    float flipped[16];
    std::memcpy(flipped, original, sizeof(flipped));
    for (int column = 0; column < 4; ++column)
        flipped[column * 4 + 1] = -flipped[column * 4 + 1];

    device.SetInvertProjectionMatrix(true);
    ExpectBitExact(device.GetDeviceProjectionMatrix(), flipped, "inverted");
    EXPECT_EQ(device.GetBuiltinParamValues().GetVector(kShaderVecProjectionParams).x, -1.0f);
    EXPECT_EQ(device.GetMatrixChangedBits(), kGfxProjectionMatrixChanged);
    // The flag is a state and not a toggle: a second call with true must not negate row 1 again.
    device.SetInvertProjectionMatrix(true);
    ExpectBitExact(device.GetDeviceProjectionMatrix(), flipped, "inverted again with the same flag");
    device.SetInvertProjectionMatrix(false);
    ExpectBitExact(device.GetDeviceProjectionMatrix(), original, "restored");
    EXPECT_EQ(device.GetBuiltinParamValues().GetVector(kShaderVecProjectionParams).x, 1.0f);
}

TEST_F(GfxDeviceBase, BaseOperationsReachTheirInnerOperations)
{
    test::SpyGfxDevice device;
    device.SetWorldMatrixAndType(Matrix4x4f::Identity(), 4);
    device.SetShaderPropertiesShared(*reinterpret_cast<const ShaderPropertyBlock*>(&device));
    // An outer operation is logged before the inner ones it calls, so the order of the expected
    // lines shows the forwarding and not just that the inner calls happened.
    device.PresentFrameWithParam(3);
    EXPECT_EQ(device.Log(), (std::vector<std::string>{
                                "SetWorldMatrixAndType([1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
                                "0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000], 4)",
                                "SetWorldMatrix([1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 "
                                "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000])",
                                "SetOddNegativeScale(true)",
                                "SetShaderPropertiesShared({})",
                                "SetShaderPropertiesCopied({})",
                                "PresentFrameWithParam(3)",
                                "PresentFrame(3)",
                            }));
}

TEST_F(GfxDeviceBase, ReloadResourcesLogsTheShaderBitAndGoesOn)
{
    test::SpyGfxDevice device;
    test::LogCapture log;
    device.ReloadResources(kGfxReloadShaders | kGfxReloadBackBuffer);
    EXPECT_TRUE(log.Contains("Cannot reload shaders on this platform"));
}

TEST_F(GfxDeviceBase, ThreadableDevicesRefuseMainThreadShaders)
{
    test::LogCapture log;
    // The null device binds nothing itself; the threadable base it derives from refuses.
    NullGfxDevice device;
    // The qualified name bypasses virtual dispatch, so the threadable base's version runs whatever
    // the null device overrides.
    device.GfxThreadableDevice::SetShadersMainThread(*reinterpret_cast<const GpuProgramBindings*>(&device), nullptr);
    EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

// A back end that defines nothing: each operation answers as it does on a back end that leaves it out.
class BareThreadableDevice final : public GfxThreadableDevice
{
public:
    BareThreadableDevice() : GfxThreadableDevice(GfxDeviceRenderer::Null) {}
};

// The argument a neutral answer is given: the type's zero, or zeroed bytes to refer to (some
// types are opaque here; the answer reads none of them).
template<class Argument>
struct ZeroArgument
{
    static Argument Get() { return Argument{}; }
};
// Chosen for reference parameters, const ones included. Argument{} would not do here, since it
// cannot be formed for a type that is only declared.
template<class Argument>
struct ZeroArgument<Argument&>
{
    static Argument& Get()
    {
        alignas(64) static unsigned char zeros[4096] = {};
        return *reinterpret_cast<Argument*>(zeros);
    }
};

// Calls the operation through the device's virtual table with zero arguments: true when the
// answer is the return type's zero.
template<class Result, class... Arguments>
bool AnswersZero(GfxDevice& device, Result (GfxDevice::*operation)(Arguments...))
{
    // A void operation has no answer to compare, so returning from the call is its whole check.
    if constexpr (std::is_void_v<Result>)
    {
        (device.*operation)(ZeroArgument<Arguments>::Get()...);
        return true;
    }
    else
        return (device.*operation)(ZeroArgument<Arguments>::Get()...) == Result{};
}

TEST_F(GfxDeviceBase, ThreadableDeviceAnswersEveryOperationWithoutABaseBehaviourNeutrally)
{
    BareThreadableDevice device;
    int checked = 0;
// The kind in the operation table picks one of two macros by token pasting: entries of kind Base
// expand to nothing, Abstract ones to the block that makes the call.
#define MORIX_CHECK_NEUTRAL_Base(Name)
// Each operation gets a fresh log, so a message belongs to the operation named in the failure. One
// record is expected from SetShadersMainThread and none from the others.
#define MORIX_CHECK_NEUTRAL_Abstract(Name)                                                                                                 \
    {                                                                                                                                      \
        test::LogCapture log;                                                                                                              \
        EXPECT_TRUE(AnswersZero(device, &GfxDevice::Name)) << #Name;                                                                       \
        const bool refused = std::string(#Name) == "SetShadersMainThread";                                                                 \
        EXPECT_EQ(log.Records().size(), refused ? 1u : 0u) << #Name;                                                                       \
        ++checked;                                                                                                                         \
    }
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_CHECK_NEUTRAL_##Kind(Name)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_CHECK_NEUTRAL_Abstract
#undef MORIX_CHECK_NEUTRAL_Base
    // Ties the number of expanded checks to the table's own count; a table that expanded to too
    // few would otherwise pass in silence.
    EXPECT_EQ(checked, gfx_operation_table::kAbstractCount);
}

// Deletes itself through the base's virtual destructor, and says so.
class WatchedSubProgram final : public SubProgram
{
public:
    // Keeps a reference to the caller's flag, which must outlive the object since the destructor
    // writes to it.
    explicit WatchedSubProgram(bool& deleted) : m_Deleted(deleted) {}
    ~WatchedSubProgram() override { m_Deleted = true; }

private:
    bool& m_Deleted;
};

TEST_F(GfxDeviceBase, ThreadableDeviceDeletesTheSubProgramsItIsGiven)
{
    BareThreadableDevice device;
    bool deleted = false;
    GfxDevice& base = device;
    base.DestroySubProgram(MORIX_NEW(WatchedSubProgram, kMemShader, deleted));
    EXPECT_TRUE(deleted);
    // Null is accepted too, so a caller need not test for it.
    base.DestroySubProgram(nullptr);
}

TEST_F(GfxDeviceBase, IdentifierCountersAreSharedAndAtomic)
{
    test::SpyGfxDevice a;
    test::SpyGfxDevice b;
    const TextureID first = a.CreateTextureID();
    EXPECT_GE(first, 1u);
    // The second device goes on where the first stopped: an id of 7 from one is followed by 8 from
    // the other, so the two do not hand out the same id.
    EXPECT_EQ(b.CreateTextureID(), first + 1);
    const uint64_t buffer = a.CreateBufferID();
    EXPECT_GE(buffer, 1u);
    EXPECT_EQ(b.CreateBufferID(), buffer + 1);
}

TEST_F(GfxDeviceBase, FlipRectForBackBufferMirrorsInsideTheSurface)
{
    test::SpyGfxDevice device;
    RenderSurfaceBase backBuffer;
    backBuffer.height = 100;
    backBuffer.backBuffer = 1;
    RenderSurfaceBase texture;
    texture.height = 100;
    struct Case
    {
        RenderSurfaceBase* surface;
        RectInt rect;
        RectInt expected;
    };
    // The new y is surface height - y - rectangle height: 100 - 10 - 30 = 60. In the second row it
    // is 100 - 90 - 20 = -10, which is cut at 0 and takes 10 off the height. An ordinary surface
    // and a null one give the rectangle back unchanged.
    const Case cases[] = {
        {&backBuffer, RectInt(5, 10, 20, 30), RectInt(5, 60, 20, 30)},
        {&backBuffer, RectInt(0, 90, 10, 20), RectInt(0, 0, 10, 10)}, // partly above the top: the part inside stays
        {&texture, RectInt(5, 10, 20, 30), RectInt(5, 10, 20, 30)},
        {nullptr, RectInt(5, 10, 20, 30), RectInt(5, 10, 20, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device.FlipRectForBackBuffer(c.surface, c.rect), c.expected) << c.rect.y;
    // With this flag an ordinary surface is mirrored by the same rule, although its backBuffer
    // member is not set.
    texture.flags = kSurfaceFlippedLikeBackBuffer;
    EXPECT_EQ(device.FlipRectForBackBuffer(&texture, RectInt(5, 10, 20, 30)), RectInt(5, 60, 20, 30));
}

// The list runs through the next member of the buffers themselves, newest first, so a buffer must
// be unregistered before its memory goes away.
TEST_F(GfxDeviceBase, BufferListLinksAtTheHeadAndUnlinksOnce)
{
    test::SpyGfxDevice device;
    GfxBuffer first;
    GfxBuffer second;
    device.RegisterBuffer(&first);
    device.RegisterBuffer(&second);
    EXPECT_EQ(device.GetBufferListHead(), &second);
    EXPECT_EQ(second.next, &first);
    device.UnregisterBuffer(&second);
    EXPECT_EQ(device.GetBufferListHead(), &first);
    EXPECT_EQ(second.next, nullptr);
    // The buffer is no longer linked, so the repeat must leave the head and the remaining buffer
    // alone.
    device.UnregisterBuffer(&second);
    EXPECT_EQ(device.GetBufferListHead(), &first);
    device.UnregisterBuffer(&first);
    EXPECT_EQ(device.GetBufferListHead(), nullptr);
}

TEST_F(GfxDeviceBase, ImmediateModeForwardsToTheBuilder)
{
    test::SpyGfxDevice device;
    device.ImmediateColor(1, 0, 0, 1);
    device.ImmediateNormal(0, 0, 1);
    device.ImmediateTexCoord(2, 0.5f, 0.25f, 0);
    const ImmediateModeGeometry& builder = *device.GetImmediateModeGeometry();
    // Green and the normal's z are looked at because the values set here, 0 and 1, differ from
    // those after the reset, 1 and 0.
    EXPECT_EQ(builder.GetCurrentVertex().color[1], 0.0f);
    EXPECT_EQ(builder.GetCurrentVertex().normal[2], 1.0f);
    EXPECT_EQ(builder.GetCurrentVertex().texCoords[2][0], 0.5f);
    device.InvalidateState();
    EXPECT_EQ(builder.GetCurrentVertex().color[1], 1.0f) << "the current vertex is reset";
    EXPECT_EQ(builder.GetCurrentVertex().normal[2], 0.0f);
    EXPECT_EQ(device.GetForcedCullMode(), -1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
