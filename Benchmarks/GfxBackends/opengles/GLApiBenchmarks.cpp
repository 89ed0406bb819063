// The OpenGL back end's start-up against its context: GLApi::Init (entry points, capabilities,
// tables) beside creating the SDL GL context it runs in; and an absent extension asked through
// GLApi::HasExtension beside the plain glGetStringi + strcmp loop. Both on llvmpipe at core 4.5
// through SDL's offscreen driver; the driver log is kept off the console while timing.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// A window and context of one row, made current while the row runs; the context current before
// (none, or another row's) is current again when the row ends.
struct BenchmarkGLWindow
{
    // Member initializers run before the constructor body, so these two record what was current
    // before SDL_GL_CreateContext makes the new context current.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    BenchmarkGLWindow()
    {
        // Has to come before the video subsystem starts, as SDL picks its driver then.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // An early return leaves window and context null, which the destructor and
        // GetBenchmarkGLWindow both check for.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        // SDL reads these attributes when the window and context are created, so they are set
        // ahead of both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        window = SDL_CreateWindow("GLApi benchmarks", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window != nullptr)
            context = SDL_GL_CreateContext(window);
        if (context != nullptr)
            SDL_GL_MakeCurrent(window, context);
    }
    ~BenchmarkGLWindow()
    {
        // The context goes before the window it was made for, and only then is the earlier pair
        // made current. If there was none, both are null and no context stays current.
        if (context != nullptr)
            SDL_GL_DeleteContext(context);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    }
    // A copy would delete the same window and context a second time.
    BenchmarkGLWindow(const BenchmarkGLWindow&) = delete;
    BenchmarkGLWindow& operator=(const BenchmarkGLWindow&) = delete;
};

// Folds every way the set-up can fail into one null result, so a row has a single check to make.
// The fixture keeps ownership of what is returned.
BenchmarkGLWindow* GetBenchmarkGLWindow()
{
    BenchmarkGLWindow& made = bench::RowFixture<BenchmarkGLWindow>();
    return made.context != nullptr ? &made : nullptr;
}

// False: the write is dropped.
bool QuietConsole(ConsoleKind, const char*, va_list) { return false; }

// Silences the console for as long as it lives. The old hook is read by the member initializer,
// before the constructor body replaces it, and comes back on every way out of the scope.
struct QuietLog
{
    ConsoleHook previous = GetConsoleHook();
    QuietLog() { SetConsoleHook(&QuietConsole); }
    ~QuietLog() { SetConsoleHook(previous); }
};

void BM_GLApiInitMorix(benchmark::State& state)
{
    if (GetBenchmarkGLWindow() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    QuietLog quiet;
    for (auto _ : state)
    {
        // Made anew in each pass, so every Init starts from untouched capabilities and level.
        // Building and destroying these objects is therefore part of the measured time.
        GraphicsCapabilities caps;
        GraphicsCapabilitiesGL glCaps;
        GLApi api(&caps, &glCaps);
        GLContextLevel level = kGLContextLevelCore45;
        api.Init(level, GLDriverOptions{});
        benchmark::DoNotOptimize(level);
    }
}

void BM_GLApiInitPeer(benchmark::State& state)
{
    BenchmarkGLWindow* gl = GetBenchmarkGLWindow();
    if (gl == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    for (auto _ : state)
    {
        SDL_GLContext context = SDL_GL_CreateContext(gl->window);
        benchmark::DoNotOptimize(context);
        SDL_GL_DeleteContext(context);
        // Creating a context makes it current and deleting it leaves none, so the fixture's
        // context is restored for the next pass. This switch is timed as well.
        SDL_GL_MakeCurrent(gl->window, gl->context);
    }
}

// A name no driver reports, so a search through the list can never stop early.
const char kAbsentExtension[] = "GL_MORIX_not_an_extension";

void BM_GLHasExtensionMorix(benchmark::State& state)
{
    if (GetBenchmarkGLWindow() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    QuietLog quiet;
    // Declared before the GLApi that is given their addresses, so they outlive it. Init runs once,
    // ahead of the loop, and only the lookup is timed.
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    GLContextLevel level = kGLContextLevelCore45;
    api.Init(level, GLDriverOptions{});
    for (auto _ : state)
        benchmark::DoNotOptimize(api.HasExtension(kAbsentExtension));
}

void BM_GLHasExtensionPeer(benchmark::State& state)
{
    if (GetBenchmarkGLWindow() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    using GetIntegerv = void (*)(unsigned int, int*);
    using GetStringi = const unsigned char* (*)(unsigned int, unsigned int);
    // Looked up once, outside the timing, while the fixture's context is current.
    const auto getIntegerv = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
    const auto getStringi = reinterpret_cast<GetStringi>(SDL_GL_GetProcAddress("glGetStringi"));
    for (auto _ : state)
    {
        // Stays 0 if the query writes nothing, and the loop below is then skipped.
        int count = 0;
        getIntegerv(0x821D, &count); // GL_NUM_EXTENSIONS
        bool found = false;
        // Would stop at the first match; with none, a driver listing 200 extensions costs 200
        // glGetStringi calls and 200 compares in each pass.
        for (int i = 0; i < count && !found; ++i)
            found = std::strcmp(reinterpret_cast<const char*>(getStringi(0x1F03, unsigned(i))), kAbsentExtension) == 0;
        benchmark::DoNotOptimize(found);
    }
}
} // namespace

BENCHMARK(BM_GLApiInitMorix)->Name("GLApiInit/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLApiInitPeer)->Name("GLApiInit/Peer")->Unit(benchmark::kMicrosecond);
// These two rows keep the library's default of nanoseconds, while the start-up rows above are
// shown in microseconds.
BENCHMARK(BM_GLHasExtensionMorix)->Name("GLHasExtension/Morix");
BENCHMARK(BM_GLHasExtensionPeer)->Name("GLHasExtension/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
