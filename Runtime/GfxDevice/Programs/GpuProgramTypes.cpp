/*
 * Decides from a program type and a device kind whether a sub-program is worth building, creates
 * it, and turns capability bits into a shader level. The usability test and the creation sort
 * types with the same helpers, so an unrecognised type passes the first and is logged by the
 * second. They ask different devices: the test reads the current one, creation the back-end one,
 * or the main one when there is no back-end device.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
bool IsGLSLProgramType(GpuProgramType type) { return type >= kGpuProgramTypeFirstGLSL && type <= kGpuProgramTypeLastGLSL; }

// Types 1 and 9 to 24: known, and made by no back end of this player.
bool IsUnmadeProgramType(GpuProgramType type)
{
    // Type 1 needs its own test because the GLSL range, 2 to 8, lies between it and 9.
    return type == 1 || (type >= kGpuProgramTypeFirstUnmade && type < kGpuProgramTypeSPIRV);
}

bool MakesGLSLProgram(GfxDeviceRenderer kind, GpuProgramType type)
{
    return IsOpenGLRenderer(kind) && IsGpuProgramTypeSupported(GraphicsCapabilitiesInstance(), type);
}

GfxDeviceRenderer KindOf(const GfxDevice* device) { return device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::None; }
} // namespace

GpuProgramUsability IsGpuProgramTypeUsable(GpuProgramType type)
{
    const GfxDeviceRenderer kind = KindOf(CurrentGfxDevice());
    // Tested before the type, so a Null device answers create even for types that are skipped
    // elsewhere.
    if (kind == GfxDeviceRenderer::Null)
        return kGpuProgramCreate;
    if (IsGLSLProgramType(type))
        return MakesGLSLProgram(kind, type) ? kGpuProgramCreate : kGpuProgramSkip;
    if (type == kGpuProgramTypeSPIRV)
        return kind == GfxDeviceRenderer::Vulkan ? kGpuProgramCreate : kGpuProgramSkip;
    if (IsUnmadeProgramType(type))
        return kGpuProgramSkip;
    return kGpuProgramCreate;
}

GpuProgram* CreateGpuProgramForType(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo)
{
    GfxDevice* backend = BackendGfxDevice() != nullptr ? BackendGfxDevice() : GetMainGfxDevice();
    const GfxDeviceRenderer kind = KindOf(backend);
    if (IsGLSLProgramType(type))
    {
        if (!MakesGLSLProgram(kind, type))
            return nullptr;
        return backend->CreateBackendGpuProgram(type, code, codeSize, createInfo);
    }
    if (type == kGpuProgramTypeSPIRV)
    {
        // Also guards the call below: KindOf gives None for a null device, so Vulkan means that
        // backend is not null.
        if (kind != GfxDeviceRenderer::Vulkan)
            return nullptr;
        // A code of 43 bytes gives a dummy without asking the device; one of 44 goes to the
        // device.
        if (codeSize <= kMaxDummySPIRVCodeSize)
            return MORIX_NEW(DummyGpuProgram, kMemGfxDevice);
        return backend->CreateBackendGpuProgram(type, code, codeSize, createInfo);
    }
    if (IsUnmadeProgramType(type))
        return nullptr;
    MORIX_LOG_ERROR("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old "
                    "Morix version.");
    return nullptr;
}

int32_t ShaderLevelFromCaps(uint32_t c)
{
    static constexpr int32_t kLevels[] = {20, 25, 30, 35, 40, 45, 46, 50};
    const auto has = [c](uint32_t mask) { return (c & mask) == mask; };
    const auto bit = [c](uint32_t mask) { return (c & mask) != 0; };

    // L is an index into kLevels, with -1 while no mask has matched.
    int L = has(0x21) ? 1 : (bit(0x1) ? 0 : -1);
    if (has(0xE3))
        L = 2;
    if (has(0xFF7))
        L = 3;

    bool singleBits = true;
    if (has(0x3DFF7))
        return kLevels[7];
    // When both masks hold, the first wins and the single-bit chain makes up for it: 0xDFF7 gives
    // 4 here, then bit 0x4000 raises it to 5, level 45.
    if (has(0x1FF7))
        L = 4;
    else if (has(0xCFF7))
        L = 5;
    if (has(0x31FF7))
    {
        if (has(0x24000))
            return kLevels[7];
        L = 6;
        singleBits = false;
    }
    else if (has(0x24000))
    {
        return kLevels[7];
    }

    // Example: 0x1010 matches no mask, so L is -1; 0x10 makes it 2, 0xC00 is absent, and 0x1000
    // makes it 4, level 40.
    if (singleBits)
    {
        // Each test raises L; the chain starts at the test that follows what L already is.
        if (L <= 1 && bit(0x10))
            L = 2;
        if (L <= 2 && bit(0xC00))
            L = 3;
        if (L <= 3 && bit(0x1000))
            L = 4;
        if (L <= 4 && bit(0x4000))
            L = 5;
        if (L <= 5 && bit(0x20000))
        {
            if (bit(0x40000))
                return kLevels[7];
            L = 6;
        }
    }
    if (bit(0x40000))
        L = 7;
    // Reached with no deciding bit set: caps of 0 give level 30, while 0x1 alone gives 20.
    if (L == -1)
        L = 2;
    return kLevels[L];
}
} // namespace morix
