/*
 * Stands in for the graphics device, so that a test can steer what program creation returns and
 * then look at what a pass asked for. State descriptions go into device-owned objects whose
 * pointers are handed back, and new programs are checked against the reject list before they are
 * returned. The overridden setters append their name to one call list and keep their last
 * arguments in public fields. One mutex covers the kept states, the reject scan and the call list.
 * The last-argument fields are written outside it, so read them once the calls under test have
 * finished.
 */
#pragma once
// What the pass and variant tests share: a device that keeps every state description it is
// given, makes programs that report themselves unsupported for chosen code and keyword sets,
// counts program creation and destruction and records the calls pass application makes; and
// builders of stage sets from keyword sets.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"

namespace morix::test
{
// Keeps the bytes it was created from, since the reject list is matched against them and not
// against a compiled result.
class PassTestProgram final : public GpuProgram
{
public:
    std::string code;
};

// An entry matches when both its code and its keywords match. A default one therefore hits only
// programs created with the default keyword set, whatever their code.
struct RejectedProgram
{
    // Empty: any code.
    std::string code;
    // Compared for equality, not as a subset: an entry for keyword 1 does not reject a program
    // made with keywords 1 and 2.
    ShaderKeywordSet keywords;
    // Every keyword set of that code.
    bool anyKeywords = false;
    // The device makes no program at all for it (as for a program type it does not know).
    bool noProgram = false;
};

class PassTestDevice : public NullGfxDevice
{
public:
    explicit PassTestDevice(GfxDeviceRenderer kind = GfxDeviceRenderer::OpenGLCore) : NullGfxDevice(kind) {}

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override { return &Keep(m_Blend, state); }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override { return &Keep(m_Depth, state); }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override { return &Keep(m_Stencil, state); }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override { return &Keep(m_Raster, state); }

    GpuProgram* CreateGpuProgram(GpuProgramType, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo) override
    {
        PassTestProgram* program = MORIX_NEW(PassTestProgram, GetMemoryLabel());
        program->code.assign(reinterpret_cast<const char*>(code), codeSize);
        program->SetStageKind(stageKind);
        bool made = true;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // The scan doesn't stop at the first match, so a later entry with noProgram still
            // counts. If one match only marks the program unsupported and a second has noProgram,
            // the result is null.
            for (const RejectedProgram& rejected : rejects)
                if ((rejected.code.empty() || rejected.code == program->code) && (rejected.anyKeywords || rejected.keywords == createInfo.keywords))
                {
                    program->SetNotSupported(true);
                    made = made && !rejected.noProgram;
                }
        }
        if (!made)
        {
            // A refused program is deleted here and not through DestroyGpuProgram, so neither
            // counter moves and createInfo stays as it was. An unsupported program is still
            // returned and counted as created.
            MORIX_DELETE(program, GetMemoryLabel());
            return nullptr;
        }
        createInfo.resultValue = vertexInputMask;
        lastCreateFlags = createInfo.flags;
        ++created;
        return program;
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        // Null is passed on to the base but not counted, which keeps the count comparable with
        // created.
        if (program != nullptr)
            ++destroyed;
        NullGfxDevice::DestroyGpuProgram(program);
    }

    void SetShadersMainThread(const GpuProgramBindings& bindings, const ShaderPropertyBlock* properties) override
    {
        Record("SetShadersMainThread");
        last = bindings;
        lastProperties = properties;
    }
    void SetShadersThreadable(const GpuProgramBindings& bindings, const ShaderPropertyBlock*) override
    {
        Record("SetShadersThreadable");
        last = bindings;
        // Notes per stage only whether values were given. The property block is ignored on this
        // path, so lastProperties keeps what the main-thread call left there.
        for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
            valuesGiven[stage] = bindings.values[stage] != nullptr;
    }
    void IncrementSetPassCount() override
    {
        Record("IncrementSetPassCount");
        // The base still runs, so its own counting goes on; the state setters below only record
        // and don't call it.
        NullGfxDevice::IncrementSetPassCount();
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        Record("SetBlendState");
        blend = state;
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        Record("SetDepthState");
        depth = state;
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        Record("SetRasterState");
        raster = state;
    }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        Record("SetStencilState");
        stencil = state;
        stencilReference = reference;
    }
    void MakeThreadable() { SetThreadableShaders(true); }

    std::vector<std::string> Calls()
    {
        // Returns a copy made under the lock, so the caller can walk it while other threads go on
        // recording.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }

    // Fill this before programs are made on other threads: creation reads it under the mutex, but
    // a test writes to it directly.
    std::vector<RejectedProgram> rejects;
    GpuProgramStageKind stageKind = kGpuProgramStageKindUnset;
    int32_t vertexInputMask = -1;
    // The flags of the last program made.
    std::atomic<uint8_t> lastCreateFlags{0};
    // Atomic because it is raised after the mutex has been released.
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    GpuProgramBindings last;
    const ShaderPropertyBlock* lastProperties = nullptr;
    bool valuesGiven[kGpuProgramStageCount] = {};
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    // Starts at a value other than 0, so that a recorded reference of 0 can be told from no call.
    int stencilReference = -12345;

private:
    // Adds a new object on every call, even for an equal description, so two calls never share a
    // pointer. A deque keeps its elements in place when it grows at the end, so pointers given out
    // earlier stay valid as long as the device lives; a vector would break them.
    template<class Object, class Description>
    Object& Keep(std::deque<Object>& objects, const Description& state)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        objects.emplace_back();
        objects.back().sourceState = state;
        return objects.back();
    }
    void Record(const char* name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(name);
    }

    // Not recursive: Record and Keep take it themselves, so don't call them while holding it.
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
    std::deque<DeviceBlendState> m_Blend;
    std::deque<DeviceDepthState> m_Depth;
    std::deque<DeviceStencilState> m_Stencil;
    std::deque<DeviceRasterState> m_Raster;
};

// The device as the calling thread's and the main device while it lives.
class ScopedPassTestDevice
{
public:
    explicit ScopedPassTestDevice(GfxDeviceRenderer kind = GfxDeviceRenderer::OpenGLCore) : device(kind)
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
    }
    ~ScopedPassTestDevice()
    {
        // Runs before the device member is destroyed, so neither slot is left pointing at a dead
        // device. The slots are set to null, not to their former device, so scopes must not be
        // nested.
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    PassTestDevice device;
};

inline ShaderKeywordSet Keywords(std::initializer_list<int> indices)
{
    ShaderKeywordSet set;
    for (int index : indices)
        set.Enable(index);
    return set;
}

inline RuntimeSubProgram* MakeVariant(const std::string& code, const ShaderKeywordSet& keywords)
{
    return MORIX_NEW(RuntimeSubProgram, kMemShader, "Test/Shader", GpuProgramType(2), reinterpret_cast<const uint8_t*>(code.data()),
                     code.size(), nullptr, keywords);
}

// A set of one variant per keyword set, all with the same code; the caller holds the one
// reference (Release).
inline SubProgramSet* MakeStageSet(int stage, const std::string& code, const std::vector<ShaderKeywordSet>& variants)
{
    // As the variants share their code, only keywords can tell them apart in a reject entry. With
    // variants {0} and {1}, an entry for that code with Keywords({1}) hits the second and leaves
    // the first supported.
    SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, variants.size(), stage);
    for (const ShaderKeywordSet& keywords : variants)
        set->AddSubProgram(MakeVariant(code, keywords));
    return set;
}
} // namespace morix::test
