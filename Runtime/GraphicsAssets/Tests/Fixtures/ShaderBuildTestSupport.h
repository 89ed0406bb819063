#pragma once
// What the shader construction tests share: a shader read from a writer-made asset without being
// woken (so its parsed form and blob are still there), a device that also records the constant
// buffers it is asked to hold, and the device limits a test changes, put back afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/ObjectPointer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::test
{
// The same pointer as the material fixtures' (a unity build may see both).
using ShaderPointer = std::unique_ptr<Shader, ObjectDeleter>;

inline ShaderPointer MakeEmptyShader()
{
    return ShaderPointer(static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister)));
}

// The shader as its stored bytes read back: parsed form and the current platform's blob, no
// runtime form yet.
inline ShaderPointer ReadUnwokenShader(ShaderAssetDesc& asset)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree;
    ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
    ShaderPointer shader = MakeEmptyShader();
    ReadObjectBytes(bytes, *shader);
    shader->SetName(asset.name.c_str());
    return shader;
}

class ShaderBuildTestDevice : public PassTestDevice
{
public:
    using PassTestDevice::PassTestDevice;

    void UpdateConstantBuffer(uint64_t key, const void* data, size_t size) override
    {
        std::lock_guard<std::mutex> lock(m_BufferMutex);
        constantBuffers.push_back({key, data == nullptr, size});
    }

    struct ConstantBufferCall
    {
        uint64_t key;
        bool withoutData;
        size_t size;
    };
    std::vector<ConstantBufferCall> constantBuffers;

private:
    std::mutex m_BufferMutex;
};

class ScopedShaderBuildDevice
{
public:
    explicit ScopedShaderBuildDevice(GfxDeviceRenderer kind = GfxDeviceRenderer::Null) : device(kind)
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
    }
    ~ScopedShaderBuildDevice()
    {
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    ShaderBuildTestDevice device;
};

// The capabilities the construction reads, restored when the scope ends.
class ScopedShaderCaps
{
public:
    ScopedShaderCaps() : m_Caps(GraphicsCapabilitiesInstance()), m_Saved(Save(m_Caps)) {}
    ~ScopedShaderCaps() { Restore(m_Caps, m_Saved); }
    GraphicsCapabilities* operator->() { return &m_Caps; }

    // The OpenGL core device's GLSL types, so that type 2 programs are made on a kind-17 device.
    void AllowGLSLTypes()
    {
        m_Caps.supportedGpuProgramTypeCount = 0;
        for (int32_t type = kGpuProgramTypeFirstGLSL; type <= kGpuProgramTypeLastGLSL; ++type)
            m_Caps.supportedGpuProgramTypes[m_Caps.supportedGpuProgramTypeCount++] = type;
    }

private:
    struct Saved
    {
        int32_t activeTier;
        uint32_t shaderCaps;
        int32_t maxTexUnits;
        int32_t maxRandomWriteTargets;
        bool hasDeferredShading;
        int32_t npotRenderTextureSupport;
        int32_t supportedTypes[GraphicsCapabilities::kMaxSupportedGpuProgramTypes];
        int32_t supportedTypeCount;
    };
    static Saved Save(const GraphicsCapabilities& caps)
    {
        Saved saved{caps.activeTier, caps.shaderCaps, caps.maxTexUnits, caps.maxRandomWriteTargets, caps.hasDeferredShading, caps.npotRenderTextureSupport, {}, 0};
        for (int i = 0; i < GraphicsCapabilities::kMaxSupportedGpuProgramTypes; ++i)
            saved.supportedTypes[i] = caps.supportedGpuProgramTypes[i];
        saved.supportedTypeCount = caps.supportedGpuProgramTypeCount;
        return saved;
    }
    static void Restore(GraphicsCapabilities& caps, const Saved& saved)
    {
        caps.activeTier = saved.activeTier;
        caps.shaderCaps = saved.shaderCaps;
        caps.maxTexUnits = saved.maxTexUnits;
        caps.maxRandomWriteTargets = saved.maxRandomWriteTargets;
        caps.hasDeferredShading = saved.hasDeferredShading;
        caps.npotRenderTextureSupport = saved.npotRenderTextureSupport;
        for (int i = 0; i < GraphicsCapabilities::kMaxSupportedGpuProgramTypes; ++i)
            caps.supportedGpuProgramTypes[i] = saved.supportedTypes[i];
        caps.supportedGpuProgramTypeCount = saved.supportedTypeCount;
    }

    GraphicsCapabilities& m_Caps;
    Saved m_Saved;
};
} // namespace morix::test
