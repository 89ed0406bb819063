/*
 * Provides the OpenGL context that the tests of one process share, with a fixture that checks for
 * GL errors around each test and a small framebuffer to draw into. The first call to Get() runs
 * Create(), which picks a level from the environment, configures Mesa, starts SDL, makes a hidden
 * window and context, loads the function pointers and verifies what the driver reports. The order
 * matters, because the environment is read when the driver loads and the pointers are looked up
 * with a current context. A failed step leaves its reason in FailureText(), which the fixture
 * prints.
 */
#include "Tools/TestSupport/GL/GLTestContext.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace morix::test
{
namespace
{
// clang-format off
constexpr GLTestLevelInfo kLevels[] = {
    {GLTestLevel::kCore32, "core32", false, 3, 2},
    {GLTestLevel::kCore33, "core33", false, 3, 3},
    {GLTestLevel::kCore40, "core40", false, 4, 0},
    {GLTestLevel::kCore41, "core41", false, 4, 1},
    {GLTestLevel::kCore42, "core42", false, 4, 2},
    {GLTestLevel::kCore43, "core43", false, 4, 3},
    {GLTestLevel::kCore44, "core44", false, 4, 4},
    {GLTestLevel::kCore45, "core45", false, 4, 5},
    {GLTestLevel::kES20, "es20", true, 2, 0},
    {GLTestLevel::kES30, "es30", true, 3, 0},
    {GLTestLevel::kES31, "es31", true, 3, 1},
    {GLTestLevel::kES32, "es32", true, 3, 2},
};
// clang-format on

// The core profile's GLSL version of each GL version from 3.2: 1.50, then the GL version itself.
int GlslVersion(const GLTestLevelInfo& level) { return level.major == 3 && level.minor == 2 ? 150 : level.major * 100 + level.minor * 10; }

// glGetString returns null on an error; an empty string stands in for it, so the renderer and
// version checks in Create() then fail with a message.
std::string Text(const GLTestFunctions& functions, uint32_t name)
{
    const uint8_t* text = functions.GetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Whether the version text names the level: "4.5 (Core Profile) Mesa ..." for core,
// "OpenGL ES 3.2 Mesa ..." for ES.
bool VersionNamesLevel(const std::string& version, const GLTestLevelInfo& level)
{
    const std::string number = std::to_string(level.major) + "." + std::to_string(level.minor);
    const std::string expected = level.es ? "OpenGL ES " + number : number;
    // rfind with position 0 tests for a prefix only. The space after the number is required so
    // that "4.5" does not accept a text starting with "4.50", and the size is checked before that
    // character is read.
    return version.rfind(expected, 0) == 0 && version.size() > expected.size() && version[expected.size()] == ' ';
}

std::string& FailureText()
{
    // Being local to the function, the string is constructed on first use, so it is ready even for
    // a call made during static initialization.
    static std::string s_Failure;
    return s_Failure;
}
} // namespace

// The enumerator is used directly as an index, so the rows of kLevels must stay in the
// enumerators' order, starting from zero.
const GLTestLevelInfo& GetGLTestLevelInfo(GLTestLevel level) { return kLevels[static_cast<int>(level)]; }

// The comparison is exact and case-sensitive, and name must not be null. The output is written
// only on a match.
bool FindGLTestLevel(const char* name, GLTestLevel& level)
{
    for (const GLTestLevelInfo& info : kLevels)
    {
        if (std::strcmp(info.name, name) == 0)
        {
            level = info.level;
            return true;
        }
    }
    return false;
}

GLTestContext* GLTestContext::Get()
{
    // The static is initialized once, and a null result is kept as well: after a failure later
    // calls return null at once instead of trying again.
    static GLTestContext* s_Context = Create(FailureText());
    return s_Context;
}

const std::string& GLTestContext::GetFailure()
{
    // Creation is forced first, so the text is already filled in when this is the first call made.
    // It is empty after a success.
    Get();
    return FailureText();
}

GLTestContext* GLTestContext::Create(std::string& failure)
{
    const char* levelName = std::getenv("MORIX_GL_TEST_LEVEL");
    // This level holds when the variable is not set. An unknown name is an error rather than a
    // fallback, so a typing mistake cannot quietly run the tests at another level.
    GLTestLevel levelValue = GLTestLevel::kCore45;
    if (levelName != nullptr && !FindGLTestLevel(levelName, levelValue))
    {
        failure = std::string("MORIX_GL_TEST_LEVEL names no level: ") + levelName;
        return nullptr;
    }
    const GLTestLevelInfo& level = GetGLTestLevelInfo(levelValue);

    // The driver reads these when it loads, before the first context.
    setenv("LP_NUM_THREADS", "2", 0);
    // The level's numbers become Mesa's overrides: core32 gives "3.2" with GLSL "150", core41
    // gives "4.1" with "410". The final 1 replaces values already in the environment, whereas the
    // thread count above keeps one the user has set.
    const std::string number = std::to_string(level.major) + "." + std::to_string(level.minor);
    if (level.es)
    {
        setenv("MESA_GLES_VERSION_OVERRIDE", number.c_str(), 1);
    }
    else
    {
        setenv("MESA_GL_VERSION_OVERRIDE", number.c_str(), 1);
        setenv("MESA_GLSL_VERSION_OVERRIDE", std::to_string(GlslVersion(level)).c_str(), 1);
    }
    // Mesa stays loaded for good, so that what it keeps until the process ends stays reachable
    // for the leak checker instead of belonging to an unloaded library.
    for (const char* library : {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(library, RTLD_NOW | RTLD_NODELETE);

    // SDL chooses its video driver during initialization, so the hint has to come first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        failure = std::string("SDL's offscreen video driver did not start: ") + SDL_GetError();
        return nullptr;
    }
    // SDL applies these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, level.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, level.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, level.minor);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // Tests draw into framebuffer objects; the window only carries the context.
    SDL_Window* window = SDL_CreateWindow("GL tests", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr)
    {
        failure = std::string("no window for the GL context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0)
    {
        failure = std::string("no ") + level.name + " context: " + SDL_GetError();
        return nullptr;
    }

    GLTestContext* made = new GLTestContext();
    made->m_Level = &level;
    // Resolution goes on after a failure, so the text lists each function the driver lacks and not
    // just the first.
    bool resolved = true;
// The included list expands this macro once per entry: GetError looks up "glGetError" and stores
// it in the member GetError with the type built from its result and parameters.
#define MORIX_GL_TEST_FUNCTION(name, result, parameters)                                                                                   \
    made->m_Functions.name = reinterpret_cast<result(*) parameters>(SDL_GL_GetProcAddress("gl" #name));                                    \
    if (made->m_Functions.name == nullptr)                                                                                                 \
    {                                                                                                                                      \
        failure += "the driver has no gl" #name "; ";                                                                                      \
        resolved = false;                                                                                                                  \
    }
#include "Tools/TestSupport/GL/GLTestFunctions.inc"
#undef MORIX_GL_TEST_FUNCTION
    if (!resolved)
    {
        delete made;
        return nullptr;
    }
    made->m_Renderer = Text(made->m_Functions, gl::kRenderer);
    made->m_Version = Text(made->m_Functions, gl::kVersion);
    // The renderer is checked before the version because the overrides set above are Mesa's own,
    // and another driver would not follow them.
    if (made->m_Renderer.find("llvmpipe") == std::string::npos)
        failure = "the context is not Mesa's llvmpipe: " + made->m_Renderer;
    else if (!VersionNamesLevel(made->m_Version, level))
        failure = std::string("the ") + level.name + " context reports version " + made->m_Version;
    // An empty text is the sign of success here, so the string passed in must be empty at the
    // start.
    if (!failure.empty())
    {
        delete made;
        return nullptr;
    }
    // The context, its window and SDL stay until the process ends: every test of the program
    // shares them.
    return made;
}

void GLTest::SetUp()
{
    // A null context ends SetUp() at the first assertion, before a GL function is called.
    // glGetError also clears the error it returns.
    m_Context = GLTestContext::Get();
    ASSERT_NE(m_Context, nullptr) << GLTestContext::GetFailure();
    ASSERT_EQ(gl().GetError(), gl::kNoError) << "a GL error was left by an earlier test";
}

void GLTest::TearDown()
{
    // GoogleTest runs TearDown() even after a fatal failure in SetUp(), so the context can be null
    // here.
    if (m_Context != nullptr)
    {
        EXPECT_EQ(gl().GetError(), gl::kNoError);
    }
}

// Besides making the objects, the constructor leaves the framebuffer bound and the viewport set to
// its size, so a test can draw at once.
GLTestTarget::GLTestTarget(const GLTestFunctions& functions, int width, int height, GLTestTargetDepth depth)
    : m_Functions(functions)
    , m_Width(width)
    , m_Height(height)
{
    m_Functions.GenTextures(1, &m_Texture);
    m_Functions.BindTexture(gl::kTexture2D, m_Texture);
    // The default minifying filter uses mipmaps, and with level 0 alone the texture would be
    // incomplete when sampled.
    m_Functions.TexParameteri(gl::kTexture2D, gl::kTextureMinFilter, gl::kNearest);
    m_Functions.TexParameteri(gl::kTexture2D, gl::kTextureMagFilter, gl::kNearest);
    // The null pointer allocates storage without contents, so the pixels are undefined until a
    // clear or a draw.
    m_Functions.TexImage2D(gl::kTexture2D, 0, static_cast<int32_t>(gl::kRGBA), width, height, 0, gl::kRGBA, gl::kUnsignedByte, nullptr);
    m_Functions.BindTexture(gl::kTexture2D, 0);
    m_Functions.GenFramebuffers(1, &m_Framebuffer);
    m_Functions.BindFramebuffer(gl::kFramebuffer, m_Framebuffer);
    m_Functions.FramebufferTexture2D(gl::kFramebuffer, gl::kColorAttachment0, gl::kTexture2D, m_Texture, 0);
    if (depth == GLTestTargetDepth::kDepthStencil)
    {
        // One packed renderbuffer on both attachments: ES 2 has no combined attachment point.
        m_Functions.GenRenderbuffers(1, &m_DepthStencil);
        m_Functions.BindRenderbuffer(gl::kRenderbuffer, m_DepthStencil);
        m_Functions.RenderbufferStorage(gl::kRenderbuffer, gl::kDepth24Stencil8, width, height);
        m_Functions.BindRenderbuffer(gl::kRenderbuffer, 0);
        m_Functions.FramebufferRenderbuffer(gl::kFramebuffer, gl::kDepthAttachment, gl::kRenderbuffer, m_DepthStencil);
        m_Functions.FramebufferRenderbuffer(gl::kFramebuffer, gl::kStencilAttachment, gl::kRenderbuffer, m_DepthStencil);
    }
    // The result is recorded and not asserted; an incomplete framebuffer does not stop the
    // constructor.
    m_Complete = m_Functions.CheckFramebufferStatus(gl::kFramebuffer) == gl::kFramebufferComplete;
    m_Functions.Viewport(0, 0, width, height);
}

GLTestTarget::~GLTestTarget()
{
    // This binds the default framebuffer whichever one was current, so a test that goes on drawing
    // elsewhere must bind its own again. The context has to be current for these calls.
    m_Functions.BindFramebuffer(gl::kFramebuffer, 0);
    m_Functions.DeleteFramebuffers(1, &m_Framebuffer);
    if (m_DepthStencil != 0)
        m_Functions.DeleteRenderbuffers(1, &m_DepthStencil);
    m_Functions.DeleteTextures(1, &m_Texture);
}
} // namespace morix::test
