#pragma once
// InstancingBatchState: the instancing description of one applied shader pass, built from the
// parameter layouts of its stage programs: which constant buffers are instancing buffers (their
// keys, size << 32 | name id), the per-instance property records, how many instances one draw
// may carry (-1: the pass has no per-instance property and is never drawn instanced) and the
// names the pass reads with their shapes, for the property-block compatibility check.
//
//     InstancingBatchState state;
//     state.SetupFromPass(stagePrograms);       // the six programs applying the pass produced
//     state.materialProperties = &material.properties;
//     if (state.maxInstances != -1) ...          // hand it to the batch callbacks
//
// Threads: built and read on the thread that renders; packing jobs take their own copies.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/Instancing/InstancedPropertyList.h"

namespace morix
{
class GfxDevice;
class GpuProgramParameters;
class RuntimeSubProgram;
class ShaderPropertyStore;

// A name the pass reads: per instance with shape 0, 1 or 2, or as a plain uniform.
constexpr int32_t kPlainUniform = 3;
struct InstancedNameShape
{
    int32_t nameId = -1;
    int32_t shape = 0;
    bool operator==(const InstancedNameShape&) const = default;
};

constexpr uint64_t MakeInstancingBufferKey(uint32_t size, int32_t nameId) { return (uint64_t(size) << 32) | uint32_t(nameId); }

class InstancingBatchState
{
public:
    static constexpr int kStageProgramCount = 6;

    InstancingBatchState();

    // Empty, not in resize mode.
    void Init();
    // Empty, the resize mode from the instancing capabilities; frees the arrays but the names.
    void Reset();
    // Resets, then builds the state from the layouts (null entries skipped).
    void SetupFromPrograms(const GpuProgramParameters* const* layouts, size_t count);
    void SetupFromPass(RuntimeSubProgram* const* programs);
    bool IsPropertyBlockCompatible(const ShaderPropertyStore& block) const;

    void UpdateBufferSizeRecords();
    int32_t FindOrAddBufferKey(uint64_t key);
    void NoteProperty(const InstancedProperty& record);

    // Sizes the buffers for count instances and takes write pointers from the device; keys hold
    // the state's keys on entry and get the resized sizes in resize mode.
    void PrepareConstantBuffers(GfxDevice& device, void** pointers, uint64_t* keys, size_t* sizes, uint32_t count) const;
    // The byte sizes and (in resize mode) keys for count instances, without the device.
    void ComputeBufferSizes(uint64_t* keys, size_t* sizes, uint32_t count, uint32_t& allocationCount) const;
    // Gives the device its declared buffers back (resize mode only).
    void RestoreConstantBuffers(GfxDevice& device, const uint64_t* keys) const;
    // Fills instance 0 with identity matrices and zeros for the shader warm-up; false (nothing
    // done) outside resize mode.
    bool PrepareWarmup(GfxDevice& device) const;

    size_t GetBufferCount() const { return bufferKeys.size(); }
    bool IsInstanceable() const { return maxInstances != -1; }

    bool resizeBuffers = false;
    int32_t maxInstances = -1;
    uint32_t builtinMask = 0;
    const ShaderPropertyStore* materialProperties = nullptr;
    dynamic_array<InstancedNameShape> nameShapes{kMemTempAlloc};
    dynamic_array<uint64_t> bufferKeys{kMemTempAlloc};
    dynamic_array<int32_t> bufferSizeRecords{kMemTempAlloc};
    InstancedPropertyList properties{kMemTempAlloc};

private:
    // The steps of SetupFromPrograms.
    uint32_t AddInstancingBuffers(const GpuProgramParameters* const* layouts, size_t count);
    void FitResizedBuffers();
    void AddPlainUniformNames(const GpuProgramParameters* const* layouts, size_t count);
};
} // namespace morix
