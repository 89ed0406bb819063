#pragma once
// A graphics device for tests that logs every operation it receives, generated from the
// operation table: the name, the arguments as text and the calling thread. Operations with a
// base behaviour run it after logging (so their inner calls are logged too); the others answer
// a neutral value (state objects are shared defaults). Every call is expected on the thread
// that owns the back-end device, which is how a device may be driven.
//
//     test::SpyGfxDevice spy;
//     spy.SetViewMatrix(view);
//     EXPECT_EQ(spy.Names(), (std::vector<std::string>{"SetViewMatrix"}));

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix::test
{
struct SpyCall
{
    std::string name;
    std::string arguments;
    ThreadId thread;
};

namespace spy_detail
{
inline void AppendArgument(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void AppendArgument(std::string& out, const char* text) { out += text != nullptr ? text : "null"; }
inline void AppendArgument(std::string& out, const RectInt& rect)
{
    out += "(" + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," +
           std::to_string(rect.height) + ")";
}
inline void AppendArgument(std::string& out, const Matrix4x4f& matrix)
{
    out += "[";
    for (int i = 0; i < 16; ++i)
        out += (i == 0 ? "" : " ") + std::to_string(matrix[i]);
    out += "]";
}
inline void AppendArgument(std::string& out, const GfxTextureParams& p)
{
    char text[160];
    std::snprintf(text, sizeof(text), "{dim %d filter %d wrap %d %d %d aniso %d bias %g mips %d values %d %d}", p.dimension,
                  p.filterMode, p.wrapU, p.wrapV, p.wrapW, p.anisoLevel, double(p.mipBias), p.hasMipMaps ? 1 : 0, p.value1,
                  p.value2);
    out += text;
}
inline void AppendArgument(std::string& out, const ColorRGBA& color)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%g,%g,%g,%g)", double(color.r), double(color.g), double(color.b), double(color.a));
    out += text;
}
// "{handle ptr version 7}": a recorder that loses the version is seen.
inline void AppendArgument(std::string& out, const AsyncUploadHandle& handle)
{
    out += std::string("{handle ") + (handle.command != nullptr ? "ptr" : "null") + " version " + std::to_string(handle.version) + "}";
}
// Surfaces by their texture id ("tex 3"), so that a log names which surface went where.
inline void AppendSurface(std::string& out, RenderSurfaceHandle surface)
{
    out += surface == nullptr ? std::string("null") : "tex " + std::to_string(surface->textureID);
}
// "{colors 2: tex 1 load 1 store 0, tex 2 load 0 store 3; depth tex 3 load 1 store 0; mip 0 face -1 slice 0 flags 0}"
inline void AppendArgument(std::string& out, const RenderTargetsDesc& setup)
{
    out += "{colors " + std::to_string(setup.colorCount) + ":";
    for (int i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        out += i == 0 ? " " : ", ";
        AppendSurface(out, setup.colors[i]);
        out += " load " + std::to_string(setup.colorLoadActions[i]) + " store " + std::to_string(setup.colorStoreActions[i]);
    }
    out += "; depth ";
    AppendSurface(out, setup.depth);
    if (setup.depth != nullptr)
        out += " load " + std::to_string(setup.depthLoadAction) + " store " + std::to_string(setup.depthStoreAction);
    out += "; mip " + std::to_string(setup.mipLevel) + " face " + std::to_string(setup.cubeFace) + " slice " +
           std::to_string(setup.depthSlice) + " flags " + std::to_string(setup.flags) + "}";
}
template<class T>
void AppendArgument(std::string& out, const T& value)
{
    if constexpr (std::is_enum_v<T>)
        out += std::to_string(static_cast<int64_t>(value));
    else if constexpr (std::is_arithmetic_v<T>)
        out += std::to_string(value);
    else if constexpr (std::is_pointer_v<T>)
        out += value == nullptr ? "null" : "ptr";
    else
        out += "{}";
}

template<class... Arguments>
std::string FormatArguments(const Arguments&... arguments)
{
    std::string out;
    [[maybe_unused]] int index = 0;
    ((out += (index++ == 0 ? "" : ", "), AppendArgument(out, arguments)), ...);
    return out;
}

template<class Result>
Result NeutralResult()
{
    if constexpr (std::is_void_v<Result>)
        return;
    else
        return Result{};
}
template<>
inline const DeviceBlendState* NeutralResult<const DeviceBlendState*>()
{
    static const DeviceBlendState state{};
    return &state;
}
template<>
inline const DeviceDepthState* NeutralResult<const DeviceDepthState*>()
{
    static const DeviceDepthState state{};
    return &state;
}
template<>
inline const DeviceStencilState* NeutralResult<const DeviceStencilState*>()
{
    static const DeviceStencilState state{};
    return &state;
}
template<>
inline const DeviceRasterState* NeutralResult<const DeviceRasterState*>()
{
    static const DeviceRasterState state{};
    return &state;
}
} // namespace spy_detail

class SpyGfxDevice : public GfxDevice
{
public:
    explicit SpyGfxDevice(GfxDeviceRenderer kind = GfxDeviceRenderer::Null) : GfxDevice(kind) {}
    ~SpyGfxDevice() override { ReleaseDeviceResources(); }

#define MORIX_SPY_ANSWER_Abstract(Name, Return, Args) return spy_detail::NeutralResult<Return>();
#define MORIX_SPY_ANSWER_Base(Name, Return, Args) return GfxDevice::Name Args;
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null)                                                                \
    Return Name Params override                                                                                                            \
    {                                                                                                                                      \
        Record(#Name, spy_detail::FormatArguments Args);                                                                                   \
        MORIX_SPY_ANSWER_##Kind(Name, Return, Args)                                                                                        \
    }
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_SPY_ANSWER_Base
#undef MORIX_SPY_ANSWER_Abstract

    std::vector<SpyCall> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const SpyCall& call : Calls())
            names.push_back(call.name);
        return names;
    }
    // "Name(arguments)" of every call, in order.
    std::vector<std::string> Log()
    {
        std::vector<std::string> log;
        for (const SpyCall& call : Calls())
            log.push_back(call.name + "(" + call.arguments + ")");
        return log;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }
    // Calls from other threads are logged but not flagged (for tests of the slots themselves).
    void SetExpectOwnerThread(bool expect) { m_ExpectOwnerThread = expect; }

private:
    void Record(const char* name, std::string arguments)
    {
        if (m_ExpectOwnerThread)
        {
            EXPECT_TRUE(IsBackendGfxDeviceOwnerThread()) << name << " called off the thread that owns the device";
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back({name, std::move(arguments), Thread::CurrentId()});
    }

    std::mutex m_Mutex;
    std::vector<SpyCall> m_Calls;
    bool m_ExpectOwnerThread = true;
};
} // namespace morix::test
