#pragma once

// Swaps every loaded entry point of a GL API object's table for a function that does nothing
// (returning a zero value), so that a benchmark times only the CPU side of the engine's GL
// work. Put the saved table back before the real driver is used again.

#include <type_traits>

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

namespace morix::benchmarks
{
template <typename Function> struct GLNoOp;
template <typename Result, typename... Arguments> struct GLNoOp<Result (*)(Arguments...)>
{
    static Result Call(Arguments...)
    {
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
};

inline void MakeNoOpGLTable(GLApi& api)
{
#define MORIX_GL_ENTRY(name, result, parameters) \
    if (api.gl.name != nullptr)                  \
        api.gl.name = &GLNoOp<decltype(api.gl.name)>::Call;
#include "Runtime/GfxBackends/opengles/Api/GLEntryPoints.inc"
#undef MORIX_GL_ENTRY
}
} // namespace morix::benchmarks
