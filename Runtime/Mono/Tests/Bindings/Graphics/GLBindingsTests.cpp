// MorixEngine.GL and MorixEngine.GeometryUtility from C# scripts (GLScripts.cs) on a spy device:
// the device's matrices saved and restored through the script stacks, the standard projections
// against matrices written out here, GL.Begin's modes and its refusal, clears, and frustum
// planes and bounds against values worked out by hand; Texture2D.GenerateAtlas (AtlasScripts) against
// placements worked out from the packer's splits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Floats = std::vector<float>;

// Fills the matrix through its flat index, which runs down the columns: entries 12 to 14 hold the
// translation. The list must have at least sixteen values, as its length is not checked.
Matrix4x4f FromValues(const Floats& values)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = values[size_t(i)];
    return m;
}

// The reverse of FromValues, in the same flat order. A vector lets the test framework compare
// whole matrices and print them when they differ.
Floats ValuesOf(const Matrix4x4f& m)
{
    Floats values(16);
    for (int i = 0; i < 16; ++i)
        values[size_t(i)] = m[i];
    return values;
}

// Column-major entries of the orthographic projection of the box (l, r) x (b, t) x (-1, 100),
// written out from the definition: x' = 2 (x - l) / (r - l) - 1, likewise y, and z' mapping
// -near (1) to -1 and -far (-100) to 1.
Floats OrthoValues(float l, float r, float b, float t)
{
    // With these, f - n is 101, so z' = (-2 z - 99) / 101: z = 1 gives -1 and z = -100 gives 1.
    const float n = -1.0f, f = 100.0f;
    Floats m(16, 0.0f);
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    // Moves the box's middle to 0. For l = 0 and r = 1 the scale is 2 and this is -1, so x = 0
    // goes to -1 and x = 1 to 1.
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
    return m;
}

// For values that went through arithmetic on both sides and may differ by rounding. The size check
// leaves only this helper when it fails, but that is enough to keep the loop from reading past the
// shorter list.
void ExpectNearValues(const Floats& actual, const Floats& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

// Sixteen consecutive whole numbers, all different and exact as floats, so a transposed or
// mixed-up matrix fails a plain equality test.
Floats Counting(float from)
{
    Floats values(16);
    for (int i = 0; i < 16; ++i)
        values[size_t(i)] = from + float(i);
    return values;
}

// Fixture that puts a recording device in place of the real one. Scripts are called by name, and
// the tests then read either the matrices the device holds or the calls it has logged. Tests call
// ClearCalls just before the step they check, so that earlier calls do not count.
class GLBindings : public testing::Test
{
protected:
    // The spy takes all three device slots, so a call reaches it whichever slot it goes through.
    // The previous backend and the texture coordinate capability are global state, saved here for
    // TearDown.
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        savedBackend = BackendGfxDevice();
        SetBackendGfxDevice(&device);
        savedCaps = GraphicsCapabilitiesInstance().usesOpenGLTextureCoords;
    }
    // The slots must stop pointing at the spy before the fixture, which holds it by value, is
    // destroyed. The capability is put back even if a test ended early after changing it.
    void TearDown() override
    {
        GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = savedCaps;
        SetBackendGfxDevice(savedBackend);
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // The arguments are an array of addresses for values and of pointers for managed objects, and
    // count has to match its length.
    static MonoObject* Call(const char* method, void** arguments = nullptr, int count = 0)
    {
        return test::CallTestMethod("GLScripts", method, arguments, count);
    }
    // Projection, view and world, each a distinct matrix.
    void SetDeviceMatrices()
    {
        device.SetProjectionMatrix(FromValues(Counting(1.0f)));
        device.SetViewMatrix(FromValues(Counting(100.0f)));
        device.SetWorldMatrix(FromValues(Counting(200.0f)));
    }
    // Exact comparison is right here: saving and restoring must not change a single entry.
    void ExpectDeviceMatrices(const char* when)
    {
        EXPECT_EQ(ValuesOf(device.GetProjectionMatrix()), Counting(1.0f)) << when;
        EXPECT_EQ(ValuesOf(device.GetViewMatrix()), Counting(100.0f)) << when;
        EXPECT_EQ(ValuesOf(device.GetWorldMatrix()), Counting(200.0f)) << when;
    }
    // The matrix setters the device received, in order.
    std::vector<std::string> MatrixSetters()
    {
        std::vector<std::string> setters;
        for (const std::string& name : device.Names())
            if (name == "SetProjectionMatrix" || name == "SetViewMatrix" || name == "SetWorldMatrix")
                setters.push_back(name);
        return setters;
    }
    // Searching backwards from position 0 is a test for the prefix. The log grows over several
    // calls, so the last match is the newest conversion; the result is empty if there was none.
    std::string LastProjectionConversion()
    {
        std::string last;
        for (const std::string& entry : device.Log())
            if (entry.rfind("CalculateDeviceProjectionMatrix(", 0) == 0)
                last = entry;
        return last;
    }
    size_t Count(const test::LogCapture& log, const char* message)
    {
        size_t count = 0;
        for (const auto& record : log.Records())
            count += record.message == message ? 1 : 0;
        return count;
    }

    // The framework builds a new fixture for each test, so every test starts with an empty log.
    test::SpyGfxDevice device;
    bool savedCaps = false;
    GfxDevice* savedBackend = nullptr;
};

// Push saves what the device holds, LoadOrtho overwrites projection and view, and Pop must bring
// back all three matrices.
TEST_F(GLBindings, PushLoadOrthoPopRestoresAllThreeMatrices)
{
    SetDeviceMatrices();
    Call("Push");
    Call("LoadOrtho");
    ExpectNearValues(ValuesOf(device.GetProjectionMatrix()), OrthoValues(0.0f, 1.0f, 0.0f, 1.0f), "ortho");
    EXPECT_EQ(ValuesOf(device.GetViewMatrix()), ValuesOf(Matrix4x4f::Identity()));
    // Drops the setters called by LoadOrtho, so that the list checked below is Pop's alone.
    device.ClearCalls();
    Call("Pop");
    ExpectDeviceMatrices("after the pop");
    EXPECT_EQ(MatrixSetters(), (std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}));
}

TEST_F(GLBindings, PopWithoutAPushLogsOncePerStackAndStillSetsTheTops)
{
    test::LogCapture log;
    device.ClearCalls();
    Call("Pop");
    // One message for each of the projection, view and world stacks.
    EXPECT_EQ(Count(log, "Matrix stack empty"), 3u);
    EXPECT_EQ(MatrixSetters(), (std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}));
}

// The stacks hold sixteen matrices, the bottom one included: fifteen nested pushes fit and the
// next is refused on each stack; the pops then unwind the fifteen.
TEST_F(GLBindings, APushPastTheStacksDepthIsRefused)
{
    SetDeviceMatrices();
    test::LogCapture log;
    for (int i = 0; i < 15; ++i)
        Call("Push");
    EXPECT_EQ(Count(log, "Matrix stack full depth reached"), 0u);
    Call("Push");
    EXPECT_EQ(Count(log, "Matrix stack full depth reached"), 3u);
    for (int i = 0; i < 15; ++i)
    {
        // Changes the device before every pop. Without it the matrices would still be right at the
        // end even if Pop restored nothing.
        Call("LoadOrtho");
        Call("Pop");
    }
    // Fifteen pops do not run the stacks dry, and the last one gives back the first matrices, so
    // the refused push neither took a slot nor overwrote one.
    EXPECT_EQ(Count(log, "Matrix stack empty"), 0u);
    ExpectDeviceMatrices("after unwinding");
}

TEST_F(GLBindings, LoadPixelMatrixScriptFormAndWithoutACamera)
{
    SetDeviceMatrices();
    device.ClearCalls();
    Call("LoadPixelMatrix");
    EXPECT_TRUE(device.Names().empty()) << "no current camera: nothing changes";
    ExpectDeviceMatrices("without a camera");

    // The box is 64 by 32 and off centre, so the offsets are not zero: -84 / 64 = -1.3125 in x and
    // -16 / 32 = -0.5 in y.
    float left = 10.0f, right = 74.0f, bottom = -8.0f, top = 24.0f;
    void* arguments[] = {&left, &right, &bottom, &top};
    Call("LoadPixelMatrixOf", arguments, 4);
    ExpectNearValues(ValuesOf(device.GetProjectionMatrix()), OrthoValues(left, right, bottom, top), "pixel matrix");
    EXPECT_EQ(ValuesOf(device.GetViewMatrix()), ValuesOf(Matrix4x4f::Identity()));
}

TEST_F(GLBindings, ClearTakesColourAndDepthWithStencilFlags)
{
    // Colour alone is 1 and depth alone is 6, two bits because stencil is cleared along with
    // depth; both together give 7.
    const struct
    {
        bool depth;
        bool color;
        int flags;
    } cases[] = {{true, true, 7}, {false, true, 1}, {true, false, 6}};
    for (const auto& row : cases)
    {
        device.ClearCalls();
        // Copies, since the row is const and its members' addresses cannot go into an array of
        // void*.
        bool depth = row.depth, color = row.color;
        void* arguments[] = {&depth, &color};
        Call("Clear", arguments, 2);
        std::string clear;
        for (const std::string& entry : device.Log())
            if (entry.rfind("Clear(", 0) == 0)
                clear = entry;
        // Only the beginning of the entry is compared. If no Clear was logged the string is empty
        // and the check fails.
        EXPECT_EQ(clear.rfind("Clear(" + std::to_string(row.flags) + ", (0.25,0.5,0.75,1), 0.500000, 0)", 0), 0u) << clear;
    }
}

TEST_F(GLBindings, InvalidateStateKeepsTheMatrices)
{
    SetDeviceMatrices();
    device.ClearCalls();
    Call("InvalidateState");
    ExpectDeviceMatrices("after InvalidateState");
    const std::vector<std::string> names = device.Names();
    // Without this check, a call that never reached the device would pass as well.
    EXPECT_NE(std::find(names.begin(), names.end(), "InvalidateState"), names.end());
}

TEST_F(GLBindings, BeginTakesItsFiveModesAndRefusesTheRest)
{
    // The first number is the script's mode, the second the primitive the device is given; the two
    // numberings differ, so each pair is spelled out.
    const struct
    {
        int mode;
        int primitive;
    } modes[] = {{1, 3}, {2, 4}, {4, 0}, {5, 1}, {7, 2}};
    for (const auto& row : modes)
    {
        device.ClearCalls();
        int mode = row.mode;
        void* arguments[] = {&mode};
        EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(Call("Begin", arguments, 1))), "begun") << row.mode;
        const std::vector<std::string> log = device.Log();
        ASSERT_FALSE(log.empty()) << row.mode;
        // ImmediateBegin has to be the first device call. The comma after the number keeps 1 from
        // matching a longer number that starts with 1.
        EXPECT_EQ(log[0].rfind("ImmediateBegin(" + std::to_string(row.primitive) + ",", 0), 0u) << log[0];
    }
    // The gaps between the accepted modes, then zero and a negative value. The refused number is
    // repeated in the message.
    for (int mode : {3, 0, 6, -1})
    {
        device.ClearCalls();
        void* arguments[] = {&mode};
        EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(Call("Begin", arguments, 1))),
                  "ArgumentException: Invalid mode for GL.Begin: " + std::to_string(mode));
        const std::vector<std::string> names = device.Names();
        EXPECT_EQ(std::find(names.begin(), names.end(), "ImmediateBegin"), names.end()) << "nothing starts for mode " << mode;
    }
}

TEST_F(GLBindings, AnOpenGLStyleDeviceDoesNotFlipTheProjection)
{
    // The box is not centred in y, so a flip would change the sign of both the y scale and the y
    // offset of -0.5.
    Floats projection = OrthoValues(-2.0f, 2.0f, -1.0f, 3.0f);
    bool intoTexture = true;
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = true;
    void* arguments[] = {test::FloatArray(projection), &intoTexture};
    const Floats openGL = test::ElementsOf<float>(Call("GPUProjection", arguments, 2));
    EXPECT_EQ(openGL, projection) << "no Y inversion into a texture with OpenGL texture coordinates";
    // The two flags that end the logged call trade places with the capability: true, false here
    // and false, true once it is switched off below.
    EXPECT_NE(LastProjectionConversion().find("], true, false)"), std::string::npos) << LastProjectionConversion();

    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    void* again[] = {test::FloatArray(projection), &intoTexture};
    Call("GPUProjection", again, 2);
    EXPECT_NE(LastProjectionConversion().find("], false, true)"), std::string::npos) << LastProjectionConversion();
}

// Planes of x' = 2 x + 1, y' = 4 y, z' = z / 2: left is w + x' = 2 x + 2 >= 0, normalised
// (1, 0, 0, 1); right w - x' = -2 x >= 0 gives (-1, 0, 0, 0); bottom (0, 1, 0, 0.25), top
// (0, -1, 0, 0.25); near w + z' = z / 2 + 1 gives (0, 0, 1, 2), far (0, 0, -1, 2).
TEST_F(GLBindings, FrustumPlanesOfAKnownMatrix)
{
    Floats matrix(16, 0.0f);
    // Entry 12 is the x translation, the + 1 in x' = 2 x + 1.
    matrix[0] = 2.0f;
    matrix[12] = 1.0f;
    matrix[5] = 4.0f;
    matrix[10] = 0.5f;
    matrix[15] = 1.0f;
    void* arguments[] = {test::FloatArray(matrix)};
    // Each plane is its normal followed by its distance, in the order left, right, bottom, top,
    // near, far. Bottom, for example, starts as 4 y + 1 >= 0 and is divided by 4.
    ExpectNearValues(test::ElementsOf<float>(Call("FrustumPlanes", arguments, 1)),
                     {1, 0, 0, 1, -1, 0, 0, 0, 0, 1, 0, 0.25f, 0, -1, 0, 0.25f, 0, 0, 1, 2, 0, 0, -1, 2}, "planes");
}

TEST_F(GLBindings, BoxesAgainstPlanesAndBoundsOfPoints)
{
    // Six planes with inward normals and distance 1, which together enclose -1 to 1 on every axis.
    // A box is given as its centre followed by its half extents.
    const Floats unitBox = {1, 0, 0, 1, -1, 0, 0, 1, 0, 1, 0, 1, 0, -1, 0, 1, 0, 0, 1, 1, 0, 0, -1, 1};
    const struct
    {
        Floats planes;
        Floats box;
        bool inside;
    } cases[] = {
        {unitBox, {0.5f, 0, 0, 0.1f, 0.1f, 0.1f}, true},
        {unitBox, {3, 0, 0, 0.5f, 0.5f, 0.5f}, false},
        {unitBox, {1.5f, 0, 0, 0.5f, 0.5f, 0.5f}, true},
        {{}, {100, 100, 100, 1, 1, 1}, true},
    };
    // Against the right plane, centre 3 gives -3 + 1 + 0.5 = -1.5 and is outside, while centre 1.5
    // gives exactly 0: a box that only touches the plane counts as inside. With no planes nothing
    // can reject a box, however far away.
    for (const auto& row : cases)
    {
        void* arguments[] = {test::FloatArray(row.planes), test::FloatArray(row.box)};
        EXPECT_EQ(test::Unboxed<bool>(Call("BoxInPlanes", arguments, 2)), row.inside) << row.box[0] << " " << row.planes.size();
    }

    Floats translate = ValuesOf(Matrix4x4f::Identity());
    translate[12] = 10.0f;
    // The points span (0, -1, 0) to (1, 2, 3), so the centre is (0.5, 0.5, 1.5) and the half
    // extents are (0.5, 1.5, 1.5). The matrix adds 10 to the centre's x and leaves the extents
    // alone.
    void* points[] = {test::FloatArray({0, 0, 0, 1, 2, 3, 0.5f, -1, 0}), test::FloatArray(translate)};
    ExpectNearValues(test::ElementsOf<float>(Call("BoundsOf", points, 2)), {10.5f, 0.5f, 1.5f, 0.5f, 1.5f, 1.5f}, "bounds");
}

// Sizes are width and height pairs in one flat list, and listed is how many items the script's
// list holds before the call. The text gives the result, the rectangles in the list, and after the
// bar the sizes as the call left them.
std::string AtlasOf(const Floats& sizes, int32_t padding, int32_t atlasSize, int32_t listed)
{
    void* arguments[] = {test::FloatArray(sizes), &padding, &atlasSize, &listed};
    return test::ToStdString(reinterpret_cast<MonoString*>(test::CallTestMethod("AtlasScripts", "Generate", arguments, 4)));
}

// One 64-pixel page: 32 x 16 twice sits side by side in the first strip; a size too wide for
// the page is scaled into it and written back into the script's array; a list with more items
// than rectangles ends with exactly the rectangles.
TEST(TextureAtlasBindings, OnePageFillsTheListWithRectangles)
{
    EXPECT_EQ(AtlasOf({32, 16, 32, 16}, 0, 64, 0), "true 0,0,32,16 32,0,32,16 | 32x16 32x16");
    // With padding the second rectangle would need 32 + 2 + 32 = 66 pixels across, too many for
    // 64, so it goes below the first at 16 + 2 = 18.
    EXPECT_EQ(AtlasOf({32, 16, 32, 16}, 2, 64, 0), "true 0,0,32,16 0,18,32,16 | 32x16 32x16");
    // 128 x 32 is halved to 64 x 16 to fit the width, and the three items already in the list
    // shrink to one.
    EXPECT_EQ(AtlasOf({128, 32}, 0, 64, 3), "true 0,0,64,16 | 64x16");
}

TEST(TextureAtlasBindings, MoreThanOnePageFailsAndLeavesTheList)
{
    // A 64-pixel page holds four 32 x 32 squares, so the fifth needs another page and the call
    // fails. The two items keep their -1,-1,1,1, which shows that no partial result is written.
    EXPECT_EQ(AtlasOf({32, 32, 32, 32, 32, 32, 32, 32, 32, 32}, 0, 64, 2), "false -1,-1,1,1 -1,-1,1,1 | 32x32 32x32 32x32 32x32 32x32");
    EXPECT_EQ(AtlasOf({}, 0, 64, 1), "false -1,-1,1,1 |") << "no sizes use no page";
    // Negative padding is an exception, not a false result.
    EXPECT_EQ(AtlasOf({8, 8}, -1, 64, 0), "ArgumentException: padding can not be negative");
}

// The order of the names is part of the check, so a newly registered call has to be added here at
// its matching place. The GL calls come first, then those of GeometryUtility.
TEST(GLBindingsRegistrar, RegistersEveryCallOnceWithAManagedMethod)
{
    std::vector<std::string> names;
    for (const char* call : {"PushMatrix", "PopMatrix", "LoadOrtho", "LoadPixelMatrix", "GLLoadPixelMatrixScript", "LoadIdentity",
                             "LoadProjectionMatrix_Injected", "Begin", "End", "Vertex3", "TexCoord3", "MultiTexCoord3", "ImmediateColor",
                             "GLClear_Injected", "InvalidateState", "GLIssuePluginEvent", "GetGPUProjectionMatrix_Injected"})
        names.push_back(std::string("MorixEngine.GL::") + call);
    for (const char* call : {"Internal_ExtractPlanes_Injected", "TestPlanesAABB_Injected", "Internal_CalculateBounds_Injected"})
        names.push_back(std::string("MorixEngine.GeometryUtility::") + call);
    test::ExpectRegisteredOnceInOrder(names);
}

TEST(TextureAtlasBindingsRegistrar, RegistersTheAtlasCallWithAManagedMethod)
{
    test::ExpectRegisteredOnceInOrder({"MorixEngine.Texture2D::GenerateAtlasInternal"});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
