// GLApi's caches against a counting entry-point table wrapped around the real driver's, the
// state reset read back from GL, and the error checker on a scripted error queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDebugOutput.h"
#include "Runtime/GfxBackends/opengles/Api/GLErrorCheck.h"
#include "Runtime/GfxBackends/opengles/Device/DisplayPresenterArray.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// GL's values, written out here rather than taken from the engine's tables.
constexpr GLenum kCullFace = 0x0B44, kFront = 0x0404, kBack = 0x0405, kStencilTest = 0x0B90, kAlways = 0x0207, kNever = 0x0200,
                 kClipDistance0 = 0x3000, kPolygonOffsetLine = 0x2A02, kLine = 0x1B01, kDepthTest = 0x0B71, kDepthFunc = 0x0B74,
                 kDepthWriteMask = 0x0B72, kBlend = 0x0BE2, kCullFaceMode = 0x0B45, kFrontFace = 0x0B46, kCW = 0x0900, kCCW = 0x0901,
                 kPackAlignment = 0x0D05, kUnpackAlignment = 0x0CF5, kLess = 0x0201, kColorWriteMask = 0x0C23, kColorBufferBit = 0x4000,
                 kBackBuffer = 0x0405, kArrayBuffer = 0x8892, kElementArrayBuffer = 0x8893, kStaticDraw = 0x88E4;

// One recorded GL call. Arguments are widened to long so that enums, names, masks and scaled
// floats can all be compared with one vector type.
struct Call
{
    std::string name;
    std::vector<long> arguments;
};
// The calls in the order they were made. It is a global because GL entry points are plain function
// pointers and have no place for a test object. SetUp empties it, and tests empty it again before
// each step they measure.
std::vector<Call> g_Calls;
// The driver's own entry points, copied in SetUp before the counters go in. The counters forward
// to them, and tests call them directly to read GL or to change it without the cache noticing.
GLFunctions g_Real;

// Counted only: the attribute tests run without a vertex array bound, which GL would refuse.
void CountEnableVertexAttribArray(GLuint index) { g_Calls.push_back({"glEnableVertexAttribArray", {long(index)}}); }
// Like the enable above it does not forward, so a test that installs the pair checks GLApi's
// bookkeeping and not the driver's attribute state.
void CountDisableVertexAttribArray(GLuint index) { g_Calls.push_back({"glDisableVertexAttribArray", {long(index)}}); }

// The usual shape of a counter: record first, then forward with the same arguments. GL really
// changes, so a test can compare the recorded calls with what glGet answers.
void CountEnable(GLenum cap)
{
    g_Calls.push_back({"glEnable", {long(cap)}});
    g_Real.glEnable(cap);
}
void CountDisable(GLenum cap)
{
    g_Calls.push_back({"glDisable", {long(cap)}});
    g_Real.glDisable(cap);
}
void CountCullFace(GLenum mode)
{
    g_Calls.push_back({"glCullFace", {long(mode)}});
    g_Real.glCullFace(mode);
}
// The recorded order is face, function, reference, mask; the stencil test compares the whole
// vector, so the order matters.
void CountStencilFuncSeparate(GLenum face, GLenum function, GLint reference, GLuint mask)
{
    g_Calls.push_back({"glStencilFuncSeparate", {long(face), long(function), long(reference), long(mask)}});
    g_Real.glStencilFuncSeparate(face, function, reference, mask);
}
void CountStencilOpSeparate(GLenum face, GLenum fail, GLenum depthFail, GLenum pass)
{
    g_Calls.push_back({"glStencilOpSeparate", {long(face), long(fail), long(depthFail), long(pass)}});
    g_Real.glStencilOpSeparate(face, fail, depthFail, pass);
}
void CountStencilMask(GLuint mask)
{
    g_Calls.push_back({"glStencilMask", {long(mask)}});
    g_Real.glStencilMask(mask);
}
void CountBindFramebuffer(GLenum target, GLuint name)
{
    g_Calls.push_back({"glBindFramebuffer", {long(target), long(name)}});
    g_Real.glBindFramebuffer(target, name);
}
void CountBindBuffer(GLenum target, GLuint name)
{
    g_Calls.push_back({"glBindBuffer", {long(target), long(name)}});
    g_Real.glBindBuffer(target, name);
}
// Records the first name alone, read without a look at count, so a call has to pass at least one
// name. The forward still deletes all of them.
void CountDeleteBuffers(GLsizei count, const GLuint* names)
{
    g_Calls.push_back({"glDeleteBuffers", {long(names[0])}});
    g_Real.glDeleteBuffers(count, names);
}
// Only counted: which of the two a level uses is what the test checks.
void CountDrawBuffer(GLenum buffer) { g_Calls.push_back({"glDrawBuffer", {long(buffer)}}); }
// Keeps the count but not the buffer list.
void CountDrawBuffers(GLsizei count, const GLenum*) { g_Calls.push_back({"glDrawBuffers", {long(count)}}); }
void CountPolygonMode(GLenum face, GLenum mode)
{
    g_Calls.push_back({"glPolygonMode", {long(face), long(mode)}});
    g_Real.glPolygonMode(face, mode);
}

// Colour channels are stored in thousandths and truncated, so 0.125 is recorded as 125. This keeps
// fractions apart in a vector of whole numbers.
void CountClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
{
    g_Calls.push_back({"glClearColor", {long(red * 1000), long(green * 1000), long(blue * 1000), long(alpha * 1000)}});
    g_Real.glClearColor(red, green, blue, alpha);
}
// Recorded as glClearDepth, the same name as the double version below. One expected sequence then
// fits both ES, which has the float entry point, and desktop levels that use the other.
void CountClearDepthf(GLfloat depth)
{
    g_Calls.push_back({"glClearDepth", {long(depth * 1000)}});
    g_Real.glClearDepthf(depth);
}
void CountClearDepth(GLdouble depth)
{
    g_Calls.push_back({"glClearDepth", {long(depth * 1000)}});
    g_Real.glClearDepth(depth);
}
void CountClearStencil(GLint stencil)
{
    g_Calls.push_back({"glClearStencil", {long(stencil)}});
    g_Real.glClearStencil(stencil);
}
void CountClear(GLbitfield mask)
{
    g_Calls.push_back({"glClear", {long(mask)}});
    g_Real.glClear(mask);
}
void CountActiveTexture(GLenum unit)
{
    g_Calls.push_back({"glActiveTexture", {long(unit)}});
    g_Real.glActiveTexture(unit);
}
void CountBindTexture(GLenum target, GLuint name)
{
    g_Calls.push_back({"glBindTexture", {long(target), long(name)}});
    g_Real.glBindTexture(target, name);
}
void CountTexParameteri(GLenum target, GLenum name, GLint value)
{
    g_Calls.push_back({"glTexParameteri", {long(target), long(name), long(value)}});
    g_Real.glTexParameteri(target, name, value);
}
// The value is left out of the record; the target and the parameter name are kept.
void CountTexParameterf(GLenum target, GLenum name, GLfloat value)
{
    g_Calls.push_back({"glTexParameterf", {long(target), long(name)}});
    g_Real.glTexParameterf(target, name, value);
}
// Only counted: where the scissor test stands at the blit is what the test checks.
void CountBlitFramebuffer(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)
{
    // The arguments are dropped; tests look at this call's place among the others in the list.
    g_Calls.push_back({"glBlitFramebuffer", {}});
}

// Counts calls by entry-point name since the list was last cleared, whatever their arguments.
int Count(const std::string& name) { return int(std::count_if(g_Calls.begin(), g_Calls.end(), [&](const Call& call) { return call.name == name; })); }
// The names alone, in call order. Comparing this with an expected list checks three things at
// once: which calls were made, in what order, and that no other counted call slipped in.
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const Call& call : g_Calls)
        names.push_back(call.name);
    return names;
}

// A GLApi of the test's own on the program's context, its caches valid, every call counted.
class GLApiStateTest : public test::GLTest
{
protected:
    // The order matters: the level is chosen, Init fills the entry-point table, the table is
    // saved, the counters replace entries in it, and a reset brings GL and the cache into step.
    // The calls of that reset are then thrown away, so each test starts with an empty list.
    void SetUp() override
    {
        test::GLTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the code below would go on and use a context that may not exist.
        if (HasFatalFailure())
            return;
        const test::GLTestLevelInfo& info = Level();
        // ES with major version 2 becomes ES 2.0, other ES versions are treated as ES 3.1 AEP, and
        // desktop GL is treated as core 4.5.
        m_Level = info.es ? (info.major == 2 ? kGLContextLevelES20 : kGLContextLevelES31AEP) : kGLContextLevelCore45;
        m_Api.Init(m_Level, GLDriverOptions{});
        // Has to stand between Init and the first replacement. Copied later, g_Real.glEnable would
        // be CountEnable itself and its forward would call itself without end.
        g_Real = m_Api.gl;
        m_Api.gl.glEnable = &CountEnable;
        m_Api.gl.glDisable = &CountDisable;
        m_Api.gl.glCullFace = &CountCullFace;
        m_Api.gl.glStencilFuncSeparate = &CountStencilFuncSeparate;
        m_Api.gl.glStencilOpSeparate = &CountStencilOpSeparate;
        m_Api.gl.glStencilMask = &CountStencilMask;
        m_Api.gl.glBindFramebuffer = &CountBindFramebuffer;
        m_Api.gl.glBindBuffer = &CountBindBuffer;
        m_Api.gl.glDeleteBuffers = &CountDeleteBuffers;
        m_Api.gl.glDrawBuffer = &CountDrawBuffer;
        m_Api.gl.glDrawBuffers = &CountDrawBuffers;
        // An entry point the driver lacks stays null; a counter in its place would forward to a
        // null pointer. The same goes for the other guarded entries below.
        if (g_Real.glPolygonMode != nullptr)
            m_Api.gl.glPolygonMode = &CountPolygonMode;
        m_Api.gl.glClearColor = &CountClearColor;
        if (g_Real.glClearDepthf != nullptr)
            m_Api.gl.glClearDepthf = &CountClearDepthf;
        if (g_Real.glClearDepth != nullptr)
            m_Api.gl.glClearDepth = &CountClearDepth;
        m_Api.gl.glClearStencil = &CountClearStencil;
        m_Api.gl.glClear = &CountClear;
        m_Api.gl.glActiveTexture = &CountActiveTexture;
        m_Api.gl.glBindTexture = &CountBindTexture;
        m_Api.gl.glTexParameteri = &CountTexParameteri;
        m_Api.gl.glTexParameterf = &CountTexParameterf;
        if (g_Real.glBlitFramebuffer != nullptr)
            m_Api.gl.glBlitFramebuffer = &CountBlitFramebuffer;
        // Goes through the counters into the driver and leaves the cache valid, with GL in the
        // state that the tests take as their starting point, such as back faces culled and the
        // scissor test off.
        m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
        g_Calls.clear();
    }
    // The context outlives the test, so GL is brought back to the known state for whoever uses it
    // next. Tests that clear cacheValid set it again before they end, otherwise this reset would
    // be skipped.
    void TearDown() override
    {
        if (m_Api.cacheValid)
            m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
        test::GLTest::TearDown();
    }

    // Both capability records stand before m_Api, which is given their addresses: members are
    // constructed in order and destroyed in reverse, so the records outlive the GLApi.
    GraphicsCapabilities m_Caps;
    GraphicsCapabilitiesGL m_GLCaps;
    GLApi m_Api{&m_Caps, &m_GLCaps};
    GLContextLevel m_Level = kGLContextLevelNone;
};

// Attributes 1, 3, 5 and 9 are on and the mask names 1, 2, 5 and 9. Attribute 2 is off already and
// is passed over, so three disables go out in rising order and attribute 3 stays on.
TEST_F(GLApiStateTest, AttributeMasksDisableOnlyTheEnabledAttributesLowestFirst)
{
    m_Api.gl.glEnableVertexAttribArray = &CountEnableVertexAttribArray;
    m_Api.gl.glDisableVertexAttribArray = &CountDisableVertexAttribArray;
    for (int index : {1, 3, 5, 9})
        m_Api.EnableVertexAttribute(index);
    g_Calls.clear();
    m_Api.DisableVertexAttributes((1u << 9) | (1u << 5) | (1u << 2) | (1u << 1));
    ASSERT_EQ(g_Calls.size(), 3u);
    EXPECT_EQ(g_Calls[0].arguments, std::vector<long>{1});
    EXPECT_EQ(g_Calls[1].arguments, std::vector<long>{5});
    EXPECT_EQ(g_Calls[2].arguments, std::vector<long>{9});
    // 0x3FE keeps bits 1 to 9, so attribute 0 takes no part in the comparison.
    EXPECT_EQ(m_Api.enabledVertexAttributes & 0x3FEu, 1u << 3);
    m_Api.DisableVertexAttributes(1u << 5);
    EXPECT_EQ(g_Calls.size(), 3u) << "an attribute already disabled is not disabled again";
    m_Api.cacheValid = false;
    // Neither 2 nor 4 is enabled, yet both are sent: three earlier calls plus these two make five.
    m_Api.DisableVertexAttributes((1u << 2) | (1u << 4));
    EXPECT_EQ(g_Calls.size(), 5u) << "an invalid cache lets every attribute of the mask through";
    m_Api.cacheValid = true;
}

// With a valid cache the second enable is swallowed, giving one call. With an invalid one both of
// the next two go out, giving three in all. The cache goes on tracking the state meanwhile, so the
// later pair of disables again sends one.
TEST_F(GLApiStateTest, EnablesReachGLOncePerChangeWhileTheCacheIsValid)
{
    m_Api.EnableCapability(kGLCapStencilTest);
    m_Api.EnableCapability(kGLCapStencilTest);
    EXPECT_EQ(Count("glEnable"), 1);
    m_Api.cacheValid = false;
    m_Api.EnableCapability(kGLCapStencilTest);
    m_Api.EnableCapability(kGLCapStencilTest);
    EXPECT_EQ(Count("glEnable"), 3) << "an invalid cache lets every call through";
    m_Api.cacheValid = true;
    m_Api.DisableCapability(kGLCapStencilTest);
    m_Api.DisableCapability(kGLCapStencilTest);
    EXPECT_EQ(Count("glDisable"), 1);
    EXPECT_EQ(g_Calls.back().arguments[0], long(kStencilTest));
}

// The culled face goes to GL only where it differs from the one GL holds: culling turned off
// and on again for the same face sends the enable alone (GL keeps the face while culling is
// off), another face sends both. While the cache is not valid the face goes every time.
TEST_F(GLApiStateTest, TheCulledFaceGoesOnlyWhereItChangesAndTheEnableCached)
{
    // Asks the driver and not the cache. The start value of -1 matches none of the expected
    // answers, so a query that GL rejects makes the comparison fail.
    const auto integer = [&](GLenum name) {
        GLint value = -1;
        g_Real.glGetIntegerv(name, &value);
        return value;
    };
    // The reset left back faces culled.
    m_Api.SetCullMode(kGfxCullFront);
    // Two face changes and no enable in the list, because the reset left culling switched on.
    m_Api.SetCullMode(kGfxCullBack);
    EXPECT_EQ(Names(), (std::vector<std::string>{"glCullFace", "glCullFace"}));
    EXPECT_EQ(g_Calls[0].arguments[0], long(kFront));
    EXPECT_EQ(g_Calls[1].arguments[0], long(kBack));
    g_Calls.clear();
    m_Api.SetCullMode(kGfxCullOff);
    m_Api.SetCullMode(kGfxCullOff);
    ASSERT_EQ(Names(), (std::vector<std::string>{"glDisable"}));
    EXPECT_EQ(g_Calls[0].arguments[0], long(kCullFace));
    g_Calls.clear();
    m_Api.SetCullMode(kGfxCullBack);
    ASSERT_EQ(Names(), (std::vector<std::string>{"glEnable"})) << "GL still holds the back face";
    EXPECT_EQ(g_Calls[0].arguments[0], long(kCullFace));
    EXPECT_EQ(integer(kCullFaceMode), GLint(kBack));
    EXPECT_EQ(integer(kCullFace), 1);

    g_Calls.clear();
    m_Api.SetCullMode(kGfxCullOff);
    m_Api.SetCullMode(kGfxCullFront);
    // The new face is sent before culling is switched on again, and not at the time of the
    // disable.
    ASSERT_EQ(Names(), (std::vector<std::string>{"glDisable", "glCullFace", "glEnable"}));
    EXPECT_EQ(g_Calls[1].arguments[0], long(kFront));
    EXPECT_EQ(integer(kCullFaceMode), GLint(kFront));

    g_Calls.clear();
    m_Api.cacheValid = false;
    // Front is the face GL already holds, so a valid cache would have kept this call back.
    m_Api.SetCullMode(kGfxCullFront);
    m_Api.cacheValid = true;
    EXPECT_EQ(Count("glCullFace"), 1) << "an invalid cache lets the face through";
    // Outside work set the other face: the reset makes it known again.
    g_Real.glCullFace(kFront);
    // The reset sets back faces in GL and in the cache alike. Asking for front afterwards is
    // therefore a change and sends exactly one call.
    m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
    EXPECT_EQ(integer(kCullFaceMode), GLint(kBack));
    g_Calls.clear();
    m_Api.SetCullMode(kGfxCullFront);
    EXPECT_EQ(Names(), (std::vector<std::string>{"glCullFace"}));
    EXPECT_EQ(integer(kCullFaceMode), GLint(kFront));
}

// Traces a stencil state from the description to the GL calls, then checks when it is sent again.
// The setter recognises a state by the object and the reference value, so the same state variable
// is passed throughout.
TEST_F(GLApiStateTest, StencilStateByIdentityAndANewReferenceReissuesBothFaces)
{
    GLStencilDesc desc;
    desc.enabled = 1;
    desc.readMask = 0x0F;
    desc.writeMask = 0xF0;
    desc.front = {0, 2, 1, 3}; // compare 0 is GL_ALWAYS as 8 is
    // Compare 1 becomes GL_NEVER, as the expected back-face call shows. Giving the two faces
    // different compares makes a mix-up between them visible.
    desc.back = {1, 0, 0, 0};
    GLStencilStateGL state;
    m_Api.TranslateStencilState(state, desc);
    m_Api.SetStencilState(&state, 5);
    // Per face the function goes before the operations, front before back. The write mask is sent
    // once, after both faces.
    const std::vector<std::string> sequence = {"glEnable", "glStencilFuncSeparate", "glStencilOpSeparate", "glStencilFuncSeparate",
                                               "glStencilOpSeparate", "glStencilMask"};
    ASSERT_EQ(Names(), sequence);
    // The reference 5 and the read mask 0x0F travel with the compare function, which is why a new
    // reference alone means calling this entry point again for both faces.
    EXPECT_EQ(g_Calls[1].arguments, (std::vector<long>{long(kFront), long(kAlways), 5, 0x0F}));
    // fail, depth-fail, pass: GL_ZERO, GL_INCR, GL_REPLACE.
    EXPECT_EQ(g_Calls[2].arguments, (std::vector<long>{long(kFront), 0, 0x1E02, 0x1E01}));
    EXPECT_EQ(g_Calls[3].arguments, (std::vector<long>{long(kBack), long(kNever), 5, 0x0F}));
    EXPECT_EQ(g_Calls[5].arguments[0], 0xF0);
    g_Calls.clear();
    m_Api.cacheValid = false;
    // Unlike the capability setters, this one does not let a repeat through when the cache is
    // marked invalid.
    m_Api.SetStencilState(&state, 5);
    EXPECT_TRUE(g_Calls.empty()) << "the same object and reference are skipped whatever the cache flag";
    m_Api.cacheValid = true;
    // Going from 5 to 6 sends function and operations for both faces, two calls each, and the
    // write mask once, although only the reference differs.
    m_Api.SetStencilState(&state, 6);
    EXPECT_EQ(Count("glStencilFuncSeparate"), 2);
    EXPECT_EQ(Count("glStencilOpSeparate"), 2);
    EXPECT_EQ(Count("glStencilMask"), 1);
    EXPECT_EQ(Count("glEnable"), 0) << "the stencil test was on already";
}

// The mask goes from 5 (binary 101) to 3 (binary 011). Bit 0 is set in both and stays untouched,
// bit 1 is switched on and bit 2 off, so two calls are expected.
TEST_F(GLApiStateTest, ClipDistancesToggleOnlyTheBitsThatDiffer)
{
    // Without clip distance support the request is dropped whole: no call is made, and the mask
    // stays 0 so that the cache does not claim planes that GL does not have.
    if (!m_GLCaps.hasClipCullDistance)
    {
        m_Api.SetClipDistances(5);
        EXPECT_TRUE(g_Calls.empty());
        EXPECT_EQ(m_Api.clipDistanceMask, 0u);
        return;
    }
    m_Api.SetClipDistances(5);
    g_Calls.clear();
    m_Api.SetClipDistances(3);
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[0].name, "glEnable");
    EXPECT_EQ(g_Calls[0].arguments[0], long(kClipDistance0 + 1));
    EXPECT_EQ(g_Calls[1].name, "glDisable");
    EXPECT_EQ(g_Calls[1].arguments[0], long(kClipDistance0 + 2));
    // Leaves no clip distance switched on when the test ends.
    m_Api.SetClipDistances(0);
}

// Turning wireframe on enables the line offset and then switches the polygon mode to lines. ES has
// no polygon mode in its core API, so there the request leaves both GL and the flag as they were.
TEST_F(GLApiStateTest, WireframeOnlyOnDesktopLevels)
{
    m_Api.SetWireframe(true);
    if (IsGLESLevel(m_Level))
    {
        EXPECT_TRUE(g_Calls.empty());
        EXPECT_FALSE(m_Api.wireframe);
        return;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"glEnable", "glPolygonMode"}));
    EXPECT_EQ(g_Calls[0].arguments[0], long(kPolygonOffsetLine));
    // Argument 0 is the face and argument 1 the mode.
    EXPECT_EQ(g_Calls[1].arguments[1], long(kLine));
    m_Api.SetWireframe(false);
}

// ES offers only the plural entry point, so even a single buffer goes through it there, while
// desktop levels use glDrawBuffer for a single one. Neither counter forwards, so the framebuffer's
// draw buffer does not change.
TEST_F(GLApiStateTest, DrawBufferOnDesktopAndDrawBuffersOnES)
{
    const GLenum buffer = kBackBuffer;
    m_Api.DrawBuffers(1, &buffer);
    EXPECT_EQ(Names(), (std::vector<std::string>{IsGLESLevel(m_Level) ? "glDrawBuffers" : "glDrawBuffer"}));
}

// Covers a buffer's life in the cache: binds that repeat the reset's are skipped, a repeated
// element bind does not raise the change flag, and a delete clears the bindings that named the
// buffer.
TEST_F(GLApiStateTest, RepeatedBindsAreSkipped)
{
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GLObjectHandle{});
    m_Api.BindElementArrayBuffer(0);
    m_Api.BindArrayBuffer(0);
    EXPECT_TRUE(g_Calls.empty()) << "the reset bound all three";
    GLuint buffer = m_Api.CreateBuffer(kGLBufferArray, 16, nullptr, kStaticDraw);
    m_Api.BindArrayBuffer(buffer);
    m_Api.BindArrayBuffer(buffer);
    m_Api.BindElementArrayBuffer(buffer);
    // Lowered by hand so that the next line can show that binding the same buffer again does not
    // raise it.
    m_Api.elementArrayBindingChanged = false;
    m_Api.BindElementArrayBuffer(buffer);
    EXPECT_FALSE(m_Api.elementArrayBindingChanged);
    g_Calls.clear();
    // Deleting unbinds it from both cached targets first.
    m_Api.DeleteBuffer(buffer);
    // DeleteBuffer takes the variable by reference and overwrites it with the deleted marker, so a
    // stale name cannot be used by accident afterwards.
    EXPECT_EQ(buffer, kGLDeletedName);
    // Two unbinds and the delete make three at least; further binding points may add calls of
    // their own.
    ASSERT_GE(g_Calls.size(), 3u);
    EXPECT_EQ(g_Calls.back().name, "glDeleteBuffers");
    int unbinds = 0;
    for (const Call& call : g_Calls)
        if (call.name == "glBindBuffer" && call.arguments[1] == 0 && (call.arguments[0] == long(kArrayBuffer) || call.arguments[0] == long(kElementArrayBuffer)))
            ++unbinds;
    EXPECT_EQ(unbinds, 2);
    const int bindsBefore = Count("glBindBuffer");
    m_Api.BindArrayBuffer(0);
    EXPECT_EQ(Count("glBindBuffer"), bindsBefore) << "the cache says 0 is bound";
}

// GL hands a deleted buffer's name out again (Mesa the lowest free one). Each binding point the
// buffer was bound to, and an attribute that read from it, must take the new buffer of that name
// as a change: a skipped bind leaves GL without it, and its data or vertices go nowhere.
TEST_F(GLApiStateTest, ABufferGivenADeletedBuffersNameIsBoundAfresh)
{
    // The table below queries binding points such as shader storage and atomic counters, which the
    // lower levels do not all have.
    if (m_Level != kGLContextLevelCore45)
        GTEST_SKIP() << "every binding point is a desktop 4.5 one";
    // Each kind at its own binding point, as the staging binds of GPUs of that family make them.
    m_GLCaps.isMaliCopy = true;
    // The context's default array, as the device makes one: the attribute setters work on it.
    GLObjectHandle vertexArray = m_Api.GenVertexArray();
    // Binds the new vertex array. A core profile has no usable array object 0, so attribute setup
    // further down would be refused without it.
    m_Api.ResetState(GLObjectHandle{}, vertexArray);
    // A buffer kind and the glGet name that reads back the binding point belonging to it.
    struct Case
    {
        GLBufferKind kind;
        GLenum bindingQuery;
    };
    const Case cases[] = {
        {kGLBufferElementArray, 0x8895},     {kGLBufferArray, 0x8894},         {kGLBufferCopyWrite, 0x8F37},
        {kGLBufferCopyRead, 0x8F36},         {kGLBufferDispatchIndirect, 0x90EF}, {kGLBufferDrawIndirect, 0x8F43},
        {kGLBufferUniform, 0x8A28},          {kGLBufferTransformFeedback, 0x8C8F}, {kGLBufferShaderStorage, 0x90D3},
        {kGLBufferAtomicCounter, 0x92C1},
    };
    for (const Case& item : cases)
    {
        GLuint first = m_Api.CreateBuffer(item.kind, 16, nullptr, kStaticDraw);
        // The name is copied first because DeleteBuffer overwrites its argument.
        const GLuint name = first;
        m_Api.DeleteBuffer(first);
        GLuint second = m_Api.CreateBuffer(item.kind, 16, nullptr, kStaticDraw);
        // The premise of the test: if the driver handed out a different name, a stale cache entry
        // could not be mistaken for the new buffer and the check below would prove nothing.
        ASSERT_EQ(second, name) << "the driver gave the deleted name out again";
        GLint bound = -1;
        g_Real.glGetIntegerv(item.bindingQuery, &bound);
        // GL unbound the first buffer when it was deleted. A cache that still listed the name as
        // bound would skip the new bind, and this query would answer 0.
        EXPECT_EQ(GLuint(bound), second) << "kind " << int(item.kind);
        m_Api.DeleteBuffer(second);
    }

    // An attribute pointed at the old buffer points at the new one, though nothing else changed.
    constexpr GLenum kAttributeBufferBinding = 0x889F;
    GLuint first = m_Api.CreateBuffer(kGLBufferArray, 64, nullptr, kStaticDraw);
    const GLuint name = first;
    // Records attribute 0 in the cache with this buffer name, component count, stride and offset.
    // The later call repeats all of these values, so only the delete in between can tell the cache
    // that GL needs the call again.
    m_Api.SetVertexAttribute(0, first, 0, 4, 16, 0); // four floats
    m_Api.DeleteBuffer(first);
    GLuint second = m_Api.CreateBuffer(kGLBufferArray, 64, nullptr, kStaticDraw);
    ASSERT_EQ(second, name);
    m_Api.SetVertexAttribute(0, second, 0, 4, 16, 0);
    GLint bound = -1;
    // Deleting a buffer also detaches it from the attributes of the bound vertex array, so the
    // driver answers 0 here if the second SetVertexAttribute was skipped.
    g_Real.glGetVertexAttribiv(0, kAttributeBufferBinding, &bound);
    EXPECT_EQ(GLuint(bound), second) << "the attribute still reads from no buffer";
    m_Api.DisableVertexAttribute(0);
    m_Api.DeleteBuffer(second);
    // Binds vertex array 0 before the array is deleted, so that the cache does not go on naming a
    // deleted array.
    m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
    m_Api.DeleteVertexArray(vertexArray);
}

// A sampler object made after one was deleted may get its name; a unit that held the old one
// must bind the new one.
TEST_F(GLApiStateTest, ASamplerGivenADeletedSamplersNameIsBoundAfresh)
{
    // ES 2.0 has no sampler objects, and a driver may also lack the entry points at a higher
    // level.
    if (m_Level == kGLContextLevelES20 || g_Real.glGenSamplers == nullptr)
        GTEST_SKIP() << "no sampler objects at this level";
    constexpr GLenum kSamplerBinding = 0x8919;
    constexpr int kUnit = 3;
    GLuint first = m_Api.CreateSampler(1, 0, 0, 0, 1);
    const GLuint name = first;
    m_Api.BindSampler(kUnit, first);
    m_Api.DeleteSampler(first);
    // Created with other settings than the first, so the two objects share a name but are not
    // interchangeable.
    GLuint second = m_Api.CreateSampler(0, 1, 1, 1, 1);
    ASSERT_EQ(second, name) << "the driver gave the deleted name out again";
    m_Api.BindSampler(kUnit, second);
    // GL_SAMPLER_BINDING is answered for the active unit, so the unit under test has to be made
    // active before the query.
    m_Api.ActiveTextureUnit(kUnit);
    GLint bound = -1;
    g_Real.glGetIntegerv(kSamplerBinding, &bound);
    EXPECT_EQ(GLuint(bound), second);
    // Unbinds the sampler before deleting it and puts the active unit back to 0.
    m_Api.BindSampler(kUnit, 0);
    m_Api.DeleteSampler(second);
    m_Api.ActiveTextureUnit(0);
}

// Deleting a bound framebuffer takes a second handle that is bound in its place. The cache and the
// first recorded call must both show that fallback.
TEST_F(GLApiStateTest, DeletingTheBoundFramebufferRebindsTheFallback)
{
    GLObjectHandle first = m_Api.GenFramebuffer();
    GLObjectHandle second = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(kGLDrawFramebuffer, first);
    g_Calls.clear();
    m_Api.DeleteFramebuffer(first, second);
    EXPECT_TRUE(first.IsDeleted());
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLDrawFramebuffer).name, second.name);
    ASSERT_FALSE(g_Calls.empty());
    // Argument 0 is the target and argument 1 the framebuffer name.
    EXPECT_EQ(g_Calls[0].arguments[1], long(second.name));
    // Its own fallback: name 0 is bound.
    m_Api.DeleteFramebuffer(second, second);
    // The fallback is the very framebuffer being deleted, so it cannot be bound; the default
    // framebuffer takes its place.
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLDrawFramebuffer).name, 0u);
    // Another context's name never reaches GL.
    const GLObjectHandle foreign{7, m_Api.currentContext + 1};
    // Names belong to the context that made them. The number 7 from another context could be a
    // different object here, so the lookup answers the deleted marker instead.
    EXPECT_EQ(m_Api.NameInCurrentContext(foreign), kGLDeletedName);
    // Name 0 is the default object in whichever context is current, so the context stored with it
    // does not matter.
    EXPECT_EQ(m_Api.NameInCurrentContext(GLObjectHandle{0, 12345}), 0u);
}

// The reset's outcome read from the driver after every switch was set otherwise.
TEST_F(GLApiStateTest, ResetStateLeavesTheKnownState)
{
    // Reads through the test context's own function table, independent of the GLApi under test.
    const test::GLTestFunctions& raw = gl();
    // The states from here to the reset are set directly in the driver, each to a value the reset
    // does not leave, so none of the checks below can pass by chance.
    g_Real.glDepthFunc(kLess);
    g_Real.glDepthMask(1);
    g_Real.glEnable(kBlend);
    g_Real.glDisable(kDepthTest);
    g_Real.glDisable(kCullFace);
    g_Real.glFrontFace(kCCW);
    g_Real.glPixelStorei(kPackAlignment, 4);
    g_Real.glPixelStorei(kUnpackAlignment, 8);
    m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
    auto integer = [&](GLenum name) {
        GLint value = -1;
        raw.GetIntegerv(name, &value);
        return value;
    };
    EXPECT_EQ(integer(kDepthTest), 1);
    EXPECT_EQ(integer(kDepthFunc), GLint(kAlways));
    EXPECT_EQ(integer(kDepthWriteMask), 0);
    EXPECT_EQ(integer(kBlend), 0);
    EXPECT_EQ(integer(kCullFace), 1);
    EXPECT_EQ(integer(kCullFaceMode), GLint(kBack));
    EXPECT_EQ(integer(kFrontFace), GLint(kCW));
    EXPECT_EQ(integer(kPackAlignment), 1);
    EXPECT_EQ(integer(kUnpackAlignment), 1);
    EXPECT_TRUE(m_Api.cacheValid);
    // -1 stands for unknown: the first patch size asked for afterwards cannot equal it, so it
    // counts as a change.
    EXPECT_EQ(m_Api.patchVertices, -1);
}

// An alpha-only clear puts back the caller's colour mask, not all four channels.
TEST_F(GLApiStateTest, AlphaOnlyClearRestoresTheCallersMask)
{
    const float color[4] = {0, 0, 0, 1};
    // The last argument is the caller's colour mask. 0x8 and 0x1 are red and alpha, so green and
    // blue must read back as off, although the clear itself writes alpha alone.
    m_Api.ClearFramebuffer(kColorBufferBit, color, true, 1.0f, 0, 0x8 | 0x1);
    GLint values[4] = {-1, -1, -1, -1};
    gl().GetIntegerv(kColorWriteMask, values);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], 1);
    // Set in the driver directly, to leave all four channels writable.
    g_Real.glColorMask(1, 1, 1, 1);
}

// A clear sends only the clear values that differ from those GL holds, each value on its own:
// the first of each kind after a reset, a changed one, and every one while the cache is not
// valid. GL holds what was asked for after each step.
TEST_F(GLApiStateTest, ClearsSendOnlyTheClearValuesThatChanged)
{
    constexpr GLenum kDepthBit = 0x0100, kStencilBit = 0x0400, kDepthClearValue = 0x0B73, kStencilClearValue = 0x0B91,
                     kColorClearValue = 0x0C22;
    // One clear and the calls it should cause. The steps build on each other: what a step sends
    // depends on the clear values that GL holds after the ones before it.
    struct Step
    {
        GLbitfield mask;
        float color[4];
        float depth;
        int stencil;
        bool validCache;
        std::vector<std::string> sent; // in order, the glClear last
    };
    // Follow the third row: depth 1 is held from the first, so the stencil value 3 goes alone. In
    // the eighth only alpha differs, from 1 to 0, which is enough to send the whole colour. The
    // last row repeats held values, but with an invalid cache all three go again.
    const std::vector<Step> steps = {
        {kDepthBit, {0, 0, 0, 0}, 1.0f, 0, true, {"glClearDepth", "glClear"}},
        {kDepthBit, {0, 0, 0, 0}, 1.0f, 0, true, {"glClear"}},
        {kDepthBit | kStencilBit, {0, 0, 0, 0}, 1.0f, 3, true, {"glClearStencil", "glClear"}},
        {kDepthBit | kStencilBit, {0, 0, 0, 0}, 1.0f, 3, true, {"glClear"}},
        {kDepthBit, {0, 0, 0, 0}, 0.25f, 3, true, {"glClearDepth", "glClear"}},
        {kColorBufferBit, {0.5f, 0.25f, 0.125f, 1}, 0.25f, 3, true, {"glClearColor", "glClear"}},
        {kColorBufferBit | kDepthBit, {0.5f, 0.25f, 0.125f, 1}, 0.25f, 3, true, {"glClear"}},
        {kColorBufferBit, {0.5f, 0.25f, 0.125f, 0}, 0.25f, 3, true, {"glClearColor", "glClear"}},
        {kColorBufferBit | kDepthBit | kStencilBit,
         {0.5f, 0.25f, 0.125f, 0},
         0.25f,
         3,
         false,
         {"glClearColor", "glClearDepth", "glClearStencil", "glClear"}},
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const Step& step = steps[i];
        g_Calls.clear();
        // The flag is lowered for the clear alone and raised straight after, so that the later
        // steps see a working cache.
        m_Api.cacheValid = step.validCache;
        m_Api.ClearFramebuffer(step.mask, step.color, false, step.depth, step.stencil);
        m_Api.cacheValid = true;
        EXPECT_EQ(Names(), step.sent) << "step " << i;
        GLint stencil = -1;
        g_Real.glGetIntegerv(kStencilClearValue, &stencil);
        GLint depth = -1;
        g_Real.glGetIntegerv(kDepthClearValue, &depth);
        GLint color[4] = {-1, -1, -1, -1};
        // Depth and colour clear values are floats in GL; an integer query returns them scaled to
        // the integer range, which is why they are converted back before the comparison.
        g_Real.glGetIntegerv(kColorClearValue, color);
        // Normalised values read as integers map [0, 1] onto [0, 2^31 - 1].
        const auto normalised = [](GLint value) { return double(value) / 2147483647.0; };
        // Values are checked only where the step cleared that buffer. A value that came along in
        // an unused argument is never sent, so GL may hold another one.
        if (step.mask & kStencilBit)
            EXPECT_EQ(stencil, step.stencil) << "step " << i;
        if (step.mask & kDepthBit)
            EXPECT_NEAR(normalised(depth), step.depth, 1e-4) << "step " << i;
        if (step.mask & kColorBufferBit)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(normalised(color[c]), step.color[c], 1e-4) << "step " << i << ", channel " << c;
    }
    // A reset leaves GL's clear values unknown: the next clear sends its own.
    m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
    g_Calls.clear();
    const float color[4] = {0.5f, 0.25f, 0.125f, 0};
    // Depth 0.25 is what the last step left in GL, so it is sent here only because of the reset.
    // Colour and stencil are not in the mask and stay unsent.
    m_Api.ClearFramebuffer(kDepthBit, color, false, 0.25f, 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"glClearDepth", "glClear"}));
}

// The scissor test asked for reaches GL at the next clear, draw or blit, and only where it
// differs from GL's: turned off and on again before any of them, nothing goes. While the cache
// is not valid every change goes at once. What was asked is what the cache answers.
TEST_F(GLApiStateTest, TheScissorTestReachesGLAtTheNextClearOrBlitWhereItDiffers)
{
    constexpr GLenum kScissorTest = 0x0C11, kDepthBit = 0x0100;
    const float color[4] = {0, 0, 0, 0};
    // Reads the driver's switch, which may lag behind the cache's answer until the next clear,
    // draw or blit. The two are compared separately throughout this test.
    const auto scissorInGL = [&] {
        GLint value = -1;
        g_Real.glGetIntegerv(kScissorTest, &value);
        return value;
    };
    ASSERT_EQ(scissorInGL(), 0) << "the reset turns it off";
    m_Api.EnableCapability(kGLCapScissorTest);
    EXPECT_TRUE(m_Api.IsCapabilityEnabled(kGLCapScissorTest));
    EXPECT_TRUE(g_Calls.empty());
    m_Api.ClearFramebuffer(kDepthBit, color, false, 1.0f, 0);
    // The clear depth goes out as well because the reset made it unknown. The scissor enable comes
    // after it but still before glClear, otherwise the clear would ignore the rectangle.
    EXPECT_EQ(Names(), (std::vector<std::string>{"glClearDepth", "glEnable", "glClear"}));
    EXPECT_EQ(g_Calls[1].arguments[0], long(kScissorTest));
    EXPECT_EQ(scissorInGL(), 1);

    g_Calls.clear();
    // Off and on cancel out before anything reaches GL, which still has the test on from the first
    // part.
    m_Api.DisableCapability(kGLCapScissorTest);
    EXPECT_FALSE(m_Api.IsCapabilityEnabled(kGLCapScissorTest));
    m_Api.EnableCapability(kGLCapScissorTest);
    m_Api.ClearFramebuffer(kDepthBit, color, false, 1.0f, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"glClear"})) << "off and on again before the clear";
    EXPECT_EQ(scissorInGL(), 1);

    // Blits are tested only where the level has them and the counter could be installed.
    if (m_GLCaps.hasBlitFramebuffer && g_Real.glBlitFramebuffer != nullptr)
    {
        g_Calls.clear();
        m_Api.DisableCapability(kGLCapScissorTest);
        m_Api.BlitFramebuffer(GLObjectHandle{}, 1, GLObjectHandle{}, 4, 4, 0);
        const std::vector<std::string> names = Names();
        const auto disable = std::find(names.begin(), names.end(), "glDisable");
        const auto blit = std::find(names.begin(), names.end(), "glBlitFramebuffer");
        ASSERT_NE(blit, names.end());
        // If no disable was recorded, the iterator is the end of the list, which is not before the
        // blit, so the check fails as it should.
        EXPECT_LT(disable, blit) << "the test is off before the blit";
        EXPECT_EQ(scissorInGL(), 0);
    }

    g_Calls.clear();
    m_Api.cacheValid = false;
    m_Api.EnableCapability(kGLCapScissorTest);
    m_Api.cacheValid = true;
    EXPECT_EQ(Names(), (std::vector<std::string>{"glEnable"})) << "an invalid cache sends at once";
    EXPECT_EQ(scissorInGL(), 1);
    g_Calls.clear();
    // The enable has already gone out, so this clear finds GL and the request in agreement and
    // sends nothing further.
    m_Api.ClearFramebuffer(kDepthBit, color, false, 1.0f, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"glClear"}));
}

// The scissor rectangle reaches GL with the test, at the next clear, draw or blit that
// scissors, and only where it differs from GL's: rectangles replaced while the test is off send
// nothing. A rectangle covering the whole bound target clips nothing, so a clear there takes the
// test as off; a blit, which may write another framebuffer, takes it as asked. GL holds the
// rectangle each scissored clear was asked with.
TEST_F(GLApiStateTest, TheScissorRectangleReachesGLWithTheTestWhereItDiffers)
{
    constexpr GLenum kScissorTest = 0x0C11, kScissorBox = 0x0C10, kDepthBit = 0x0100;
    // A lambda without captures converts to a plain function pointer, so it can stand in the
    // entry-point table. It reaches the call list and the driver's table through the globals.
    m_Api.gl.glScissor = [](GLint x, GLint y, GLsizei width, GLsizei height) {
        g_Calls.push_back({"glScissor", {long(x), long(y), long(width), long(height)}});
        g_Real.glScissor(x, y, width, height);
    };
    const float color[4] = {0, 0, 0, 0};
    // The rectangle GL holds, whether or not the scissor test is on.
    const auto box = [&] {
        GLint value[4] = {-1, -1, -1, -1};
        g_Real.glGetIntegerv(kScissorBox, value);
        return std::vector<long>{value[0], value[1], value[2], value[3]};
    };
    const auto testInGL = [&] {
        GLint value = -1;
        g_Real.glGetIntegerv(kScissorTest, &value);
        return value;
    };
    const auto clear = [&] { m_Api.ClearFramebuffer(kDepthBit, color, false, 0.5f, 0); };
    // Sends the clear depth 0.5 once, so that it does not show up in the expected sequences below.
    clear();
    g_Calls.clear();

    // Off: rectangles pile up unsent.
    m_Api.RequestScissorRect(0, 0, 64, 64, true);
    // Replaces the rectangle requested just before. With the test off neither is sent, and this
    // one is still waiting when the first step turns the test on.
    m_Api.RequestScissorRect(2, 3, 20, 10, false);
    clear();
    EXPECT_EQ(Names(), (std::vector<std::string>{"glClear"})) << "the test is off: no rectangle goes";

    // testOn is what the step asks for and testInGL what the driver should hold after the clear.
    // They differ for a covering rectangle, where the test is asked for but left off.
    struct Step
    {
        const char* what;
        std::vector<long> rect;
        bool covers;
        bool testOn;
        std::vector<std::string> calls;
        int testInGL;
    };
    // Each row starts from GL's state after the row before. In the fourth the covering rectangle
    // itself is not sent, so GL still holds {1, 1, 30, 30}; the fifth row asks for that one again
    // and needs the enable alone.
    const Step steps[] = {
        {"on: the waiting rectangle goes with the enable", {2, 3, 20, 10}, false, true, {"glScissor", "glEnable", "glClear"}, 1},
        {"the same rectangle again", {2, 3, 20, 10}, false, true, {"glClear"}, 1},
        {"another rectangle", {1, 1, 30, 30}, false, true, {"glScissor", "glClear"}, 1},
        {"a covering rectangle clips nothing", {0, 0, 64, 64}, true, true, {"glDisable", "glClear"}, 0},
        {"back to the last one GL holds", {1, 1, 30, 30}, false, true, {"glEnable", "glClear"}, 1},
        {"off, its rectangle changed", {5, 5, 8, 8}, false, false, {"glDisable", "glClear"}, 0},
        {"on again with it", {5, 5, 8, 8}, false, true, {"glScissor", "glEnable", "glClear"}, 1},
    };
    // The rectangle GL should hold. The first step scissors and overwrites this start value before
    // it is compared.
    std::vector<long> held = {1, 1, 30, 30};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        g_Calls.clear();
        m_Api.RequestScissorRect(GLint(step.rect[0]), GLint(step.rect[1]), GLint(step.rect[2]), GLint(step.rect[3]), step.covers);
        if (step.testOn)
            m_Api.EnableCapability(kGLCapScissorTest);
        else
            m_Api.DisableCapability(kGLCapScissorTest);
        clear();
        EXPECT_EQ(Names(), step.calls);
        EXPECT_EQ(testInGL(), step.testInGL);
        EXPECT_EQ(m_Api.IsCapabilityEnabled(kGLCapScissorTest), step.testOn) << "the cache answers what was asked";
        // A rectangle reaches GL only in steps that end with the test on, so the expected
        // rectangle moves on here and nowhere else.
        if (step.testInGL == 1)
        {
            held = step.rect;
            EXPECT_EQ(box(), step.rect);
        }
        else
            EXPECT_EQ(box(), held) << "GL keeps the last rectangle sent";
    }

    if (m_GLCaps.hasBlitFramebuffer && g_Real.glBlitFramebuffer != nullptr)
    {
        g_Calls.clear();
        // The same covering rectangle that let a clear turn the test off. GL still holds {5, 5, 8,
        // 8} from the last step, so a blit has to send the new one.
        m_Api.RequestScissorRect(0, 0, 64, 64, true);
        m_Api.BlitFramebuffer(GLObjectHandle{}, 1, GLObjectHandle{}, 4, 4, 0);
        const std::vector<std::string> names = Names();
        const auto scissor = std::find(names.begin(), names.end(), "glScissor");
        const auto blit = std::find(names.begin(), names.end(), "glBlitFramebuffer");
        ASSERT_NE(blit, names.end());
        // A rectangle that was never sent would give the end iterator and fail this check.
        EXPECT_LT(scissor, blit) << "a blit scissors with a covering rectangle too";
        EXPECT_EQ(testInGL(), 1);
        EXPECT_EQ(box(), (std::vector<long>{0, 0, 64, 64}));
    }

    // While the cache is not valid the rectangle goes at once; after a reset GL's is unknown.
    g_Calls.clear();
    m_Api.cacheValid = false;
    m_Api.RequestScissorRect(7, 7, 9, 9, false);
    m_Api.cacheValid = true;
    EXPECT_EQ(Names(), (std::vector<std::string>{"glScissor"}));
    // Changes GL's rectangle without telling the cache, as outside code might. The request after
    // the reset repeats the rectangle asked for before it, so a cache that had not forgotten would
    // send nothing and leave the 1 x 1 one in place.
    g_Real.glScissor(0, 0, 1, 1);
    m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
    g_Calls.clear();
    m_Api.RequestScissorRect(7, 7, 9, 9, false);
    m_Api.EnableCapability(kGLCapScissorTest);
    clear();
    // The reset forgot GL's clear depth as well.
    EXPECT_EQ(Names(), (std::vector<std::string>{"glClearDepth", "glScissor", "glEnable", "glClear"})) << "the reset forgot GL's rectangle";
    EXPECT_EQ(box(), (std::vector<long>{7, 7, 9, 9}));
    // Turning the test off only records the wish; the clear after it carries the disable into GL.
    m_Api.DisableCapability(kGLCapScissorTest);
    clear();
}

// The polygon offset's factors reach GL only while an offset is on and only where they differ
// from GL's: an offset turned off sends the disable alone, one turned on again with the factors
// GL holds the enable alone. The wireframe's line offset takes the factors of the fill offset
// asked for. GL holds the factors asked for whenever an offset is on.
TEST_F(GLApiStateTest, PolygonOffsetFactorsGoOnlyWhileAnOffsetIsOnAndWhereTheyDiffer)
{
    constexpr GLenum kPolygonOffsetFill = 0x8037, kPolygonOffsetFactor = 0x8038, kPolygonOffsetUnits = 0x2A00;
    // Factors are recorded in hundredths, since the call list holds whole numbers.
    m_Api.gl.glPolygonOffset = [](GLfloat factor, GLfloat units) {
        g_Calls.push_back({"glPolygonOffset", {long(factor * 100), long(units * 100)}});
        g_Real.glPolygonOffset(factor, units);
    };
    // Whole factors only: GL answers its float state rounded to integers here.
    const auto factors = [&] {
        // The integer answers are multiplied by 100 to match the scale used for the recorded calls
        // and for the expected values.
        GLint factor = -1, units = -1;
        g_Real.glGetIntegerv(kPolygonOffsetFactor, &factor);
        g_Real.glGetIntegerv(kPolygonOffsetUnits, &units);
        return std::vector<long>{long(factor) * 100, long(units) * 100};
    };
    // Whether the fill offset is on in the driver, apart from the factors it holds.
    const auto fillInGL = [&] {
        GLint value = -1;
        g_Real.glGetIntegerv(kPolygonOffsetFill, &value);
        return value;
    };
    struct Step
    {
        float factor;
        float units;
        std::vector<std::string> calls;
    };
    // After the off step in the third row GL keeps (1, 1), so asking for them again needs the
    // enable alone. The fifth row changes a factor while the offset is on and sends the factors
    // alone. In the seventh the factor is 0 but units are 4, which still counts as on.
    const Step steps[] = {
        {1.0f, 1.0f, {"glEnable", "glPolygonOffset"}}, // GL's factors unknown after the reset
        {1.0f, 1.0f, {}},
        {0.0f, 0.0f, {"glDisable"}},
        {1.0f, 1.0f, {"glEnable"}},
        {2.0f, 1.0f, {"glPolygonOffset"}},
        {0.0f, 0.0f, {"glDisable"}},
        {0.0f, 4.0f, {"glEnable", "glPolygonOffset"}},
        {0.0f, 0.0f, {"glDisable"}},
    };
    // The factors GL should hold; the first step has an offset on and fills it before the first
    // comparison.
    std::vector<long> held;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(::testing::Message() << step.factor << ", " << step.units);
        g_Calls.clear();
        m_Api.SetPolygonOffset(step.factor, step.units);
        EXPECT_EQ(Names(), step.calls);
        // An offset is on as soon as one of its two values differs from 0.
        const bool on = step.factor != 0.0f || step.units != 0.0f;
        EXPECT_EQ(fillInGL(), on ? 1 : 0);
        if (on)
            held = {long(step.factor * 100), long(step.units * 100)};
        // Checked after the off steps too: the disable must leave the earlier factors in GL.
        EXPECT_EQ(factors(), held);
    }
    if (!IsGLESLevel(m_Level))
    {
        // The line offset on with factors (0, 0) asked for while GL holds (0, 4).
        g_Calls.clear();
        // The last step asked for no offset but left (0, 4) in GL. The line offset would read
        // these, so the factors asked for have to be sent now.
        m_Api.SetWireframe(true);
        EXPECT_EQ(Count("glPolygonOffset"), 1);
        EXPECT_EQ(factors(), (std::vector<long>{0, 0}));
        g_Calls.clear();
        // The line offset is on already, so the fill enable and the new factors are what is left
        // to send.
        m_Api.SetPolygonOffset(0.0f, 2.0f);
        EXPECT_EQ(Names(), (std::vector<std::string>{"glEnable", "glPolygonOffset"}));
        g_Calls.clear();
        m_Api.SetPolygonOffset(0.0f, 0.0f);
        EXPECT_EQ(Names(), (std::vector<std::string>{"glDisable", "glPolygonOffset"})) << "the line offset still reads them";
        EXPECT_EQ(factors(), (std::vector<long>{0, 0}));
        m_Api.SetWireframe(false);
    }
    // Outside work changed the factors: after the reset they go again.
    m_Api.SetPolygonOffset(1.0f, 1.0f);
    // Puts other factors in GL without telling the cache. The same (1, 1) as before is asked for
    // after the reset and must be sent all the same.
    g_Real.glPolygonOffset(3.0f, 3.0f);
    m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
    g_Calls.clear();
    m_Api.SetPolygonOffset(1.0f, 1.0f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"glEnable", "glPolygonOffset"}));
    EXPECT_EQ(factors(), (std::vector<long>{100, 100}));
    if (!IsGLESLevel(m_Level))
    {
        // The reset turned the fill offset off, so a line offset after it takes no factors.
        m_Api.SetPolygonOffset(2.0f, 2.0f);
        // Forgets the request for (2, 2) together with the fill offset, so the wireframe below
        // must find (0, 0) as the factors asked for.
        m_Api.ResetState(GLObjectHandle{}, GLObjectHandle{});
        m_Api.SetWireframe(true);
        EXPECT_EQ(factors(), (std::vector<long>{0, 0})) << "the factors asked for before the reset";
        m_Api.SetWireframe(false);
    }
    // Ends the test with no fill offset asked for.
    m_Api.SetPolygonOffset(0.0f, 0.0f);
}

// A bind for sampling leaves a unit that already holds the texture alone, the active unit
// too; a texture operation's bind makes its unit active whatever the unit holds, because the
// calls after it work on the active unit's binding.
TEST_F(GLApiStateTest, ASamplingBindLeavesAUnitHoldingItsTextureAndTheActiveUnitAlone)
{
    constexpr GLenum kTexture2D = 0x0DE1, kTexture0 = 0x84C0;
    GLuint textures[2] = {};
    // Made through the driver directly, so GLApi learns of these names from the binds alone.
    g_Real.glGenTextures(2, textures);
    m_Api.BindTextureOnUnit(1, textures[0], kTexture2D);
    // Leaves unit 2 active, which the checks below rely on.
    m_Api.BindTextureOnUnit(2, textures[1], kTexture2D);
    g_Calls.clear();
    m_Api.BindTextureForSampling(1, textures[0], kTexture2D);
    m_Api.BindTextureForSampling(2, textures[1], kTexture2D);
    EXPECT_TRUE(g_Calls.empty()) << "both units hold their textures";
    EXPECT_EQ(m_Api.activeTextureUnit, 2);
    // Unit 1 holds the other texture, so this is a real change: the unit is made active and the
    // texture bound there. The same texture is now on units 1 and 2.
    m_Api.BindTextureForSampling(1, textures[1], kTexture2D);
    ASSERT_EQ(Names(), (std::vector<std::string>{"glActiveTexture", "glBindTexture"}));
    EXPECT_EQ(g_Calls[0].arguments[0], long(kTexture0 + 1));
    EXPECT_EQ(g_Calls[1].arguments[1], long(textures[1]));
    g_Calls.clear();
    // Unit 2 already holds this texture, so no bind is sent, but unit 1 is active after the step
    // above and must give way.
    m_Api.BindTextureOnUnit(2, textures[1], kTexture2D);
    EXPECT_EQ(Names(), (std::vector<std::string>{"glActiveTexture"})) << "the unit made active for the operation";
    GLint active = -1;
    g_Real.glGetIntegerv(0x84E0 /* GL_ACTIVE_TEXTURE */, &active);
    EXPECT_EQ(active, GLint(kTexture0 + 2));
    // Both units are emptied through GLApi before the driver deletes the names. Otherwise the
    // cache would go on listing textures that no longer exist.
    m_Api.BindTextureOnUnit(1, 0, kTexture2D);
    m_Api.BindTextureOnUnit(2, 0, kTexture2D);
    m_Api.ActiveTextureUnit(0);
    g_Real.glDeleteTextures(2, textures);
}

// A requested sampler state waits for the texture's next bind and goes there alone, onto the
// unit it is bound on: a request replaced before then by settings GL holds already sends
// nothing, a sampling bind of a unit that holds the texture sends the request waiting for it,
// any other bind does too, an immediate apply replaces a waiting request, and a deleted
// texture's request goes with it. GL holds what was asked for last.
TEST_F(GLApiStateTest, ARequestedSamplerStateGoesAtTheTexturesNextBindTheLastRequestAlone)
{
    constexpr GLenum kTexture2D = 0x0DE1, kTexture0 = 0x84C0, kMinFilter = 0x2801, kMagFilter = 0x2800;
    constexpr GLint kNearest = 0x2600, kLinear = 0x2601;
    // The settings differ in the filter alone: 0 reads back as nearest and 1 as linear, for
    // minification and magnification. With equal wrap modes a switch between them costs two
    // parameter calls.
    GLSamplerSettings point;
    point.filter = 0;
    point.wrapU = point.wrapV = point.wrapW = 1;
    GLSamplerSettings bilinear = point;
    bilinear.filter = 1;
    GLuint texture = 0;
    g_Real.glGenTextures(1, &texture);
    // Texture parameters are read from the active unit's binding, so the unit is switched for the
    // query and then put back to the one the cache believes active. It all goes through g_Real, so
    // neither the cache nor the call list is disturbed.
    const auto filtersInGL = [&](int unit) {
        g_Real.glActiveTexture(kTexture0 + GLenum(unit));
        GLint filters[2] = {-1, -1};
        g_Real.glGetTexParameteriv(kTexture2D, kMinFilter, &filters[0]);
        g_Real.glGetTexParameteriv(kTexture2D, kMagFilter, &filters[1]);
        g_Real.glActiveTexture(kTexture0 + GLenum(m_Api.activeTextureUnit));
        return std::vector<GLint>{filters[0], filters[1]};
    };
    m_Api.BindTextureOnUnit(1, texture, kTexture2D);
    // Sets the baseline: GL holds the point settings, and the cache knows it.
    m_Api.ApplyTextureSamplerState(texture, kTexture2D, point, 1);

    g_Calls.clear();
    m_Api.RequestTextureSamplerState(texture, kTexture2D, bilinear, 1);
    EXPECT_EQ(m_Api.GetRequestedSamplerStateCount(), 1u);
    // Asks for what GL already holds, so the bilinear request is dropped and nothing is left
    // waiting for the bind.
    m_Api.RequestTextureSamplerState(texture, kTexture2D, point, 1);
    EXPECT_EQ(m_Api.GetRequestedSamplerStateCount(), 0u) << "replaced by the settings GL holds";
    m_Api.BindTextureForSampling(1, texture, kTexture2D);
    EXPECT_TRUE(g_Calls.empty());

    // Moves away from unit 1, so that the bind below has to switch back before it can set
    // parameters.
    m_Api.ActiveTextureUnit(0);
    g_Calls.clear();
    m_Api.RequestTextureSamplerState(texture, kTexture2D, bilinear, 1);
    EXPECT_TRUE(g_Calls.empty()) << "nothing before the bind";
    m_Api.BindTextureForSampling(1, texture, kTexture2D);
    // There is no glBindTexture in the list, since unit 1 holds the texture already. The two
    // parameter calls are the minification and magnification filters.
    EXPECT_EQ(Names(), (std::vector<std::string>{"glActiveTexture", "glTexParameteri", "glTexParameteri"}));
    EXPECT_EQ(g_Calls[0].arguments[0], long(kTexture0 + 1)) << "onto the unit holding it";
    EXPECT_EQ(filtersInGL(1), (std::vector<GLint>{kLinear, kLinear}));
    EXPECT_EQ(m_Api.GetRequestedSamplerStateCount(), 0u);

    g_Calls.clear();
    m_Api.RequestTextureSamplerState(texture, kTexture2D, point, 1);
    // GL holds bilinear from the step before, so the apply sends nothing, but it must still cancel
    // the waiting point request. Otherwise the next bind would undo it.
    m_Api.ApplyTextureSamplerState(texture, kTexture2D, bilinear, 1);
    EXPECT_EQ(m_Api.GetRequestedSamplerStateCount(), 0u) << "the apply replaced the request";
    EXPECT_TRUE(g_Calls.empty()) << "GL holds the applied settings already";

    m_Api.RequestTextureSamplerState(texture, kTexture2D, point, 1);
    // The texture goes onto a second unit here. Its parameters belong to the texture and not to
    // the unit, so the request may be carried out on whichever unit it is bound to next.
    m_Api.BindTextureOnUnit(2, texture, kTexture2D);
    EXPECT_EQ(Count("glTexParameteri"), 2) << "a bind for any use sends it";
    EXPECT_EQ(filtersInGL(2), (std::vector<GLint>{kNearest, kNearest}));

    // Left waiting on purpose, to see it vanish with the texture; a name given out again must not
    // inherit it.
    m_Api.RequestTextureSamplerState(texture, kTexture2D, bilinear, 1);
    m_Api.DeleteTexture(texture);
    EXPECT_EQ(m_Api.GetRequestedSamplerStateCount(), 0u);
    m_Api.ActiveTextureUnit(0);
}

// ---- The error checker on a scripted queue (no GL context needed).

std::vector<GLenum> g_ErrorQueue;
// Hands out the queued errors first in, first out, as repeated glGetError calls would, and 0 for
// no error once the queue is empty.
GLenum ScriptedGetError()
{
    if (g_ErrorQueue.empty())
        return 0;
    const GLenum error = g_ErrorQueue.front();
    g_ErrorQueue.erase(g_ErrorQueue.begin());
    return error;
}

// The GLApi here is never initialised and glGetError is the one entry point set, so the checker
// can be run without a context as long as it calls nothing else of the table.
TEST(GLErrorCheck, ScriptedQueues)
{
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    api.gl.glGetError = &ScriptedGetError;
    // A queue of errors with the messages expected from it; leftQueued is how many errors the
    // checker should leave unread.
    struct Case
    {
        const char* label;
        std::vector<GLenum> queue;
        const char* context;
        bool result;
        std::vector<std::string> messages;
        size_t leftQueued;
    };
    // The message of each entry in the long queue: the context, a colon, then the error's name and
    // description.
    const std::string twelfth = "X: GL_INVALID_VALUE: Numeric argument out of range";
    // Twelve errors give eleven messages and leave one in the queue, so the checker gives up after
    // the eleventh. An error code it does not know still counts and gets a general text. A null
    // context drops the prefix together with its colon.
    const Case cases[] = {
        {"none", {}, "X", true, {}, 0},
        {"two", {0x0500, 0x0502}, "OPENGL NATIVE PLUG-IN ERROR", false,
         {"OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range",
          "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION: Operation illegal in current state"},
         0},
        {"twelve", std::vector<GLenum>(12, 0x0501), "X", false, std::vector<std::string>(11, twelfth), 1},
        {"unknown", {0x0507}, "X", false, {"X: Unknown error"}, 0},
        {"null context", {0x0505}, nullptr, false, {"GL_OUT_OF_MEMORY: Not enough memory left to execute command"}, 0},
    };
    for (const Case& c : cases)
    {
        g_ErrorQueue = c.queue;
        // Both captures are made anew in each round, so the messages of one case do not run into
        // the next.
        test::LogCapture log;
        test::ConsoleCapture console(true, false);
        EXPECT_EQ(CheckGLErrors(api, c.context, "file", 335), c.result) << c.label;
        std::vector<std::string> messages;
        for (const test::CapturedRecord& record : log.Records())
        {
            messages.push_back(record.message);
            EXPECT_EQ(record.mode, 2) << c.label;
            EXPECT_EQ(record.file, "file") << c.label;
        }
        EXPECT_EQ(messages, c.messages) << c.label;
        EXPECT_EQ(g_ErrorQueue.size(), c.leftQueued) << c.label;
        const bool capped = console.Text().find("GLES: error count exceeds 10, stop reporting errors\n") != std::string::npos;
        // The notice about the limit must appear in the case with eleven messages and in no other.
        EXPECT_EQ(capped, c.messages.size() == 11) << c.label;
    }
}

// ---- Debug-output messages: names, the per-GPU chatter filters, the log line.

TEST(GLDebugOutput, FiltersByGPUFamilyAndWritesOneLine)
{
    // The message callback is given no capabilities, so the flags are changed on the shared
    // instance. It is copied first and put back at the end.
    GraphicsCapabilitiesGL& caps = GraphicsCapabilitiesGLInstance();
    const GraphicsCapabilitiesGL saved = caps;
    enum Family { kOther, kTegra, kAdreno, kTegraAndAdreno };
    struct Case
    {
        const char* label;
        Family family;
        GLenum source, type;
        GLuint id;
        GLenum severity;
        const char* message;
        const char* function; // null: no call record
        const char* expected; // null: dropped
    };
    const GLenum api = 0x8246, windows = 0x8247, compiler = 0x8248, third = 0x8249, app = 0x824A, other = 0x824B;
    const GLenum error = 0x824C, deprecated = 0x824D, undefinedType = 0x824E, portability = 0x824F, performance = 0x8250,
                 otherType = 0x8251, marker = 0x8268, push = 0x8269, pop = 0x826A;
    const GLenum high = 0x9146, medium = 0x9147, low = 0x9148, notification = 0x826B;
    // The filtered cases come with near misses in which one condition is changed: another call,
    // another id, another GPU, another type. These must still be written, which shows that each
    // condition counts. Without a call record the place is printed as (:0, ).
    const Case cases[] = {
        {"plain", kOther, api, error, 7, high, "bad enum", "glClear",
         "OPENGL DEBUG: OpenGL: error(high) 7: bad enum (src.cpp:42, glClear)\n"},
        {"no record", kOther, other, otherType, 3, notification, "m", nullptr, "OPENGL DEBUG: Other: message(notification) 3: m (:0, )\n"},
        {"names 1", kOther, windows, deprecated, 1, medium, "a", "f", "OPENGL DEBUG: Windows: deprecated behavior(medium) 1: a (src.cpp:42, f)\n"},
        {"names 2", kOther, compiler, undefinedType, 1, low, "a", "f", "OPENGL DEBUG: Shader Compiler: undefined behavior(low) 1: a (src.cpp:42, f)\n"},
        {"names 3", kOther, third, portability, 1, low, "a", "f", "OPENGL DEBUG: Third Party: portability(low) 1: a (src.cpp:42, f)\n"},
        {"names 4", kOther, app, marker, 1, low, "a", "f", "OPENGL DEBUG: Application: marker(low) 1: a (src.cpp:42, f)\n"},
        {"names 5", kOther, app, push, 1, low, "a", "f", "OPENGL DEBUG: Application: push group(low) 1: a (src.cpp:42, f)\n"},
        {"names 6", kOther, app, pop, 1, low, "a", "f", "OPENGL DEBUG: Application: pop group(low) 1: a (src.cpp:42, f)\n"},
        {"tegra clear", kTegra, api, otherType, 131222, low, "x", "glClear", nullptr},
        {"tegra other call", kTegra, api, otherType, 131222, low, "x", "glClearColor", "OPENGL DEBUG: OpenGL: message(low) 131222: x (src.cpp:42, glClearColor)\n"},
        {"tegra other id", kTegra, api, otherType, 131223, low, "x", "glClear", "OPENGL DEBUG: OpenGL: message(low) 131223: x (src.cpp:42, glClear)\n"},
        {"id 131222 on another GPU", kOther, api, otherType, 131222, low, "x", "glClear", "OPENGL DEBUG: OpenGL: message(low) 131222: x (src.cpp:42, glClear)\n"},
        {"adreno gen", kAdreno, api, performance, 5, low, ".. Namespace collision detected ..", "glGenBuffers", nullptr},
        {"adreno map", kAdreno, api, performance, 5, low, "Ignoring EsxBufferMapUnsyncedBit!", "glMapBufferRange", nullptr},
        {"adreno flush", kAdreno, api, performance, 5, low, "Ignoring EsxBufferMapUnsyncedBit", "glFlushMappedBufferRange", nullptr},
        {"adreno pop", kAdreno, api, performance, 5, low, "FreeAllocationOnTimestamp - WaitForTimestamp", "glPopDebugGroup", nullptr},
        {"adreno wrong pairing", kAdreno, api, performance, 5, low, "Namespace collision detected", "glMapBufferRange",
         "OPENGL DEBUG: OpenGL: performance(low) 5: Namespace collision detected (src.cpp:42, glMapBufferRange)\n"},
        {"adreno not performance", kAdreno, api, otherType, 5, low, "Namespace collision detected", "glGenBuffers",
         "OPENGL DEBUG: OpenGL: message(low) 5: Namespace collision detected (src.cpp:42, glGenBuffers)\n"},
        {"adreno no function", kAdreno, api, performance, 5, low, "Namespace collision detected", nullptr,
         "OPENGL DEBUG: OpenGL: performance(low) 5: Namespace collision detected (:0, )\n"},
        {"tegra takes only its own filter", kTegraAndAdreno, api, performance, 5, low, "Namespace collision detected", "glGenBuffers",
         "OPENGL DEBUG: OpenGL: performance(low) 5: Namespace collision detected (src.cpp:42, glGenBuffers)\n"},
    };
    for (const Case& c : cases)
    {
        // The last family sets both flags. Its message would be dropped on Adreno alone, but the
        // Tegra flag decides which filter applies, so it is written.
        caps.isTegra = c.family == kTegra || c.family == kTegraAndAdreno;
        caps.isAdreno = c.family == kAdreno || c.family == kTegraAndAdreno;
        GLCallSiteRecord record;
        record.Set(c.function, "src.cpp", 42);
        test::ConsoleCapture console(true, false);
        // The record is passed by pointer, and null stands for a message with no known GL call
        // behind it.
        OnGLDebugMessage(c.source, c.type, c.id, c.severity, -1, c.message, c.function != nullptr ? &record : nullptr);
        EXPECT_EQ(console.Text(), c.expected != nullptr ? c.expected : "") << c.label;
    }
    // Reached even after a failed case, because the loop uses EXPECT and not ASSERT, which would
    // return early and leave the shared flags changed for later tests.
    caps = saved;
}

// ---- Display presenters over two test display records.

DisplayRecord g_Displays[2];
// Counters and switches for the platform functions below. They are globals because the platform
// table holds plain function pointers; the test sets them back to 0 before it starts.
int g_Opened = 0, g_Presented = 0, g_Closed = 0, g_MasterActivations = 0;
bool g_PresentSucceeds = true;
int TestDisplayCount() { return 2; }
// Answers null for an index outside the two records.
const DisplayRecord* TestDisplayAt(int index) { return index >= 0 && index < 2 ? &g_Displays[index] : nullptr; }
// An output that has a window counts as open and is left alone. Otherwise the output takes the
// display's rendering size and is marked as open.
bool TestOpen(GLDisplayOutput& output, const DisplayRecord& record, int index)
{
    if (output.window != nullptr)
        return true;
    ++g_Opened;
    output.displayIndex = index;
    output.width = record.renderingWidth;
    output.height = record.renderingHeight;
    // No real window is made. The record's address serves as a non-null mark, which these
    // functions compare with null and never dereference.
    output.window = reinterpret_cast<SDL_Window*>(&g_Displays[index]);
    return true;
}
// Counts the attempt before giving the scripted answer, so a failed present is counted too.
bool TestPresent(GLDisplayOutput&)
{
    ++g_Presented;
    return g_PresentSucceeds;
}
// Counts only outputs that were open, and then empties the output, so that closing it twice counts
// once.
void TestClose(GLDisplayOutput& output)
{
    if (output.window != nullptr)
        ++g_Closed;
    output = GLDisplayOutput();
}
bool TestActivateMaster()
{
    ++g_MasterActivations;
    return true;
}

// Display 0 is the primary one and display 1 an extra of 320 x 200. Follows the array from sizing
// through opening and presenting to its destruction, with the counters telling which platform
// functions ran.
TEST(DisplayPresenterArray, OpensOnlyExtraDisplaysAndPresentsTheOpenedOnes)
{
    g_Displays[0] = DisplayRecord{};
    g_Displays[0].primary = true;
    g_Displays[0].connected = true;
    g_Displays[1] = DisplayRecord{};
    g_Displays[1].connected = true;
    g_Displays[1].renderingWidth = 320;
    g_Displays[1].renderingHeight = 200;
    g_Opened = g_Presented = g_Closed = g_MasterActivations = 0;
    // The table is filled by position, so the functions must stand in the order in which the
    // struct declares them. It lives outside the inner block because the array keeps using it
    // until it is destroyed.
    const DisplayPresenterPlatform platform{&TestDisplayCount, &TestDisplayAt, &TestOpen, &TestPresent, &TestClose, &TestActivateMaster};
    {
        // The inner block ends the array's life before the last check, which counts what its
        // destruction closed.
        DisplayPresenterArray presenters(&platform);
        presenters.Resize();
        ASSERT_EQ(presenters.size(), 2u);
        EXPECT_FALSE(presenters.PresentAll()) << "nothing opened";
        // With nothing presented, the main display's context was not disturbed and need not be
        // made active again.
        EXPECT_EQ(g_MasterActivations, 0);
        EXPECT_FALSE(presenters.OpenDisplayContext(0)) << "the primary display";
        // An index past the two displays is refused without a window being opened.
        EXPECT_FALSE(presenters.OpenDisplayContext(5));
        EXPECT_TRUE(presenters.OpenDisplayContext(1));
        EXPECT_TRUE(presenters.OpenDisplayContext(1));
        EXPECT_EQ(g_Opened, 1) << "a second open makes no second window";
        EXPECT_EQ(presenters[1].width, 320);
        EXPECT_TRUE(presenters.PresentAll());
        EXPECT_EQ(g_Presented, 1);
        // One activation for the whole pass, after the single open display was presented.
        EXPECT_EQ(g_MasterActivations, 1);
        g_PresentSucceeds = false;
        EXPECT_FALSE(presenters.PresentAll()) << "a failed activation still swapped but does not count";
        EXPECT_EQ(g_Presented, 2);
        g_PresentSucceeds = true;
    }
    // One window was opened, so one is closed; the primary display's output never had one.
    EXPECT_EQ(g_Closed, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
