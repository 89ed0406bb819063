#pragma once
// ComputeShader (class 72): the engine object of a compute shader asset. The asset holds
// variants made for renderer kinds and levels (ComputeShaderTypes.h); when it is woken it picks
// the variant for the calling thread's device, has the device make one compute program per
// kernel and complete the kernel's records from it, stages every constant value of the variant
// in one zero-filled CPU block (its constant buffers back to back) and keeps per kernel fixed
// tables of 16 bind points and ids for textures, built-in samplers, input buffers and output
// resources, which a dispatch hands to the device as they are.
//
//     const int32_t kernel = shader.FindKernel(FastPropertyName("CSMain").GetId());
//     shader.SetValueParam(scaleId, sizeof(float), &scale);    // a constant of any kernel
//     shader.SetBufferParam(kernel, outputId, buffer.GetBufferId());
//     shader.DispatchKernel(kernel, groups, 1, 1);
//
// A constant written is uploaded at the next dispatch of a kernel that binds its buffer; the
// buffer stays dirty until then. Every awake builds all of it again from the stored variant:
// values, textures and buffers set before are gone. Later changes of the variants or of the
// device take effect at the next awake; until then every operation works on the variant the
// kernels were built from, within the tables' bounds.
//
// A constant name is found through a table of the first parameter of each name, made with the
// block; names outside it go to the kernels' loose parameters.
//
// Buffers are bound by their 32-bit id (ComputeBuffer::GetBufferId, 0 for none), textures by
// their device texture id. Failures are logged as errors with the shader as context and answered
// with false (or -1); nothing here throws.
//
// Stored form: "m_Name", then "variants" (no "m_" prefix); nothing to remap.
//
// Threads: main thread. Device calls go to the calling thread's device (CurrentGfxDevice);
// behind a threaded client they are recorded, and the handles kept here are the client's.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShaderTypes.h"

namespace morix
{
class GfxDevice;

// The binding tables have this many slots; a variant's constant buffers and a kernel's lists
// beyond it are reported once when the kernels are built and left out.
constexpr int kMaxComputeBindings = 16;
// FindVariant's renderer that stands for the calling thread's device.
constexpr int32_t kComputeVariantCurrentRenderer = 24;
// An output slot whose bind point has this bit holds a texture rather than a buffer.
constexpr uint32_t kComputeOutputTextureBit = 0x80000000u;

// One kernel as the device binds it: slot j of a table belongs to entry j of the matching list
// of the stored kernel. Counters are packed as the device takes them: bind point in the low and
// byte offset in the high 32 bits.
struct RuntimeComputeKernel
{
    ComputeProgramHandle program;
    // Indexed by the variant's constant-buffer index; -1 where the kernel does not bind it.
    int32_t cbBindPoints[kMaxComputeBindings];
    int32_t textureNames[kMaxComputeBindings];
    int32_t textureBindPoints[kMaxComputeBindings];
    uint32_t textureIds[kMaxComputeBindings];
    int32_t textureDimensions[kMaxComputeBindings];
    // Sampler id in the upper, bind point in the lower 16 bits.
    uint32_t builtinSamplers[kMaxComputeBindings];
    int32_t inputNames[kMaxComputeBindings];
    int32_t inputBindPoints[kMaxComputeBindings];
    uint64_t inputCounters[kMaxComputeBindings];
    uint32_t inputBufferIds[kMaxComputeBindings];
    int32_t outputNames[kMaxComputeBindings];
    uint32_t outputBindPoints[kMaxComputeBindings];
    uint64_t outputCounters[kMaxComputeBindings];
    uint32_t outputBufferIds[kMaxComputeBindings];
    uint32_t outputTextureIds[kMaxComputeBindings];
    int32_t outputTextureDimensions[kMaxComputeBindings];
    // How many slots of each table are in use.
    uint32_t textureCount = 0;
    uint32_t samplerCount = 0;
    uint32_t inputCount = 0;
    uint32_t outputCount = 0;
    // The parameters the program takes outside any constant buffer, filled by the device.
    dynamic_array<ComputeShaderParam> looseParameters{kMemShader};
};

class ComputeShader : public NamedObject
{
public:
    static constexpr int32_t kClassID = 72;

    explicit ComputeShader(MemoryLabel label);
    ~ComputeShader() override;

    // Main thread: ReleaseGpuResources, DestroyKernels and CreateKernels, whatever the mode.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Before destruction, main thread: ReleaseGpuResources.
    void CleanupBeforeDestroy() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    const dynamic_array<ComputeShaderVariant>& GetVariants() const { return m_Variants; }

    // The variant for the calling thread's device. An OpenGL kind takes the one of its exact
    // OpenGL level, else the highest one below it within the level's family (ES 1 to 4, core 5
    // to 12; the earlier of equal ones); another kind its first. Without a match a new empty
    // variant of the kind (level 0 for kinds other than OpenGL) is appended and answered.
    ComputeShaderVariant& GetCurrentVariant();
    // The same for an explicit kind and level (kComputeVariantCurrentRenderer: the device's):
    // an OpenGL kind accepts only the exact pair, another kind its first variant; without a
    // match the pair is appended.
    ComputeShaderVariant& FindVariant(int32_t renderer, int32_t level);
    dynamic_array<ComputeShaderKernel>& GetVariantKernels(int32_t renderer, int32_t level) { return FindVariant(renderer, level).kernels; }
    dynamic_array<ComputeShaderCB>& GetVariantConstantBuffers(int32_t renderer, int32_t level)
    {
        return FindVariant(renderer, level).constantBuffers;
    }
    bool GetVariantResourcesResolved(int32_t renderer, int32_t level) { return FindVariant(renderer, level).resourcesResolved; }

    // The index of the kernel with the name id; -1 after logging "Kernel '%s' not found".
    int32_t FindKernel(int32_t name);
    // The same search, silent.
    bool HasKernel(int32_t name);
    // False for an index at or past the kernel count.
    bool GetKernelThreadGroupSize(uint32_t kernelIndex, uint32_t& x, uint32_t& y, uint32_t& z);

    // Writes a constant: the first parameter of the name over all constant buffers gets up to
    // its capacity of the bytes and its buffer becomes dirty; a name no buffer declares goes to
    // every kernel's loose parameters of that name. Always true, an unknown name included.
    bool SetValueParam(int32_t name, size_t byteCount, const void* data);
    // Every texture slot of the name and the first output slot of the name (then a texture)
    // take the texture. False for a bad kernel index (silently); a texture that must not be
    // bound at the moment answers true and changes nothing. Texture id 0 unbinds.
    bool SetTextureParam(uint32_t kernelIndex, int32_t name, uint32_t textureId, TextureDimension dimension);
    // The first input and the first output slot of the name (then a buffer) take the buffer id.
    // False after "Kernel index (%i) out of range".
    bool SetBufferParam(uint32_t kernelIndex, int32_t name, uint32_t bufferId);
    // Dispatches x * y * z thread groups; false (logged) without compute support, for a bad
    // index and for a kernel whose program could not be made.
    bool DispatchKernel(uint32_t kernelIndex, uint32_t x, uint32_t y, uint32_t z);
    // The group counts read from the arguments' device buffer at the byte offset (null: the
    // device does nothing).
    bool DispatchKernelIndirect(uint32_t kernelIndex, GfxBuffer* arguments, uint32_t argumentsOffset);

    void CreateKernels();
    void DestroyKernels();
    // The programs and the device constant buffers go back to the device.
    void ReleaseGpuResources();
    bool PrepareKernelDispatch(uint32_t kernelIndex);
    // Clears the dirty bit of every constant buffer the kernel binds.
    void ClearKernelDirtyBits(uint32_t kernelIndex);

    // ---- What the kernels were built with (for the tests and the device layer's callers).
    int32_t GetKernelCount() const { return m_KernelCount; }
    const RuntimeComputeKernel* GetRuntimeKernel(uint32_t kernelIndex) const
    {
        return kernelIndex < uint32_t(m_KernelCount) ? &m_Kernels[kernelIndex] : nullptr;
    }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const uint8_t* GetConstantBlock() const { return m_Block; }
    uint32_t GetConstantBlockSize() const { return m_BlockSize; }
    int32_t GetConstantBufferCount() const { return m_ConstantBufferCount; }
    uint32_t GetConstantBufferOffset(int index) const { return m_Offsets[index]; }
    uint32_t GetConstantBufferSize(int index) const { return m_Sizes[index]; }
    ConstantBufferHandle GetDeviceConstantBuffer(int index) const { return m_DeviceConstantBuffers[index]; }

private:
    // The variant the kernels were built from, or the current one before they were.
    ComputeShaderVariant* BuiltVariant();
    // Whether the kernel index names a built kernel.
    bool IsKernelIndexValid(uint32_t kernelIndex) const { return kernelIndex < uint32_t(m_KernelCount); }
    // Once per build and kind (the build's tables, the values written): an asset whose data the
    // tables or the block cannot hold.
    void ReportInvalidData(const char* what, bool& reported);
    void BuildKernel(GfxDevice* device, ComputeShaderVariant& variant, uint32_t kernelIndex);

    // Where SetValueParam writes a name: found in an open-addressing table made when the block
    // is, so that a write costs a hash and a copy.
    struct ValueSlot
    {
        int32_t name = 0;
        uint32_t blockOffset = 0;
        // The parameter's capacity and the bytes from its offset to its buffer's end.
        uint32_t capacity = 0;
        uint32_t room = 0;
        uint16_t buffer = 0;
        uint8_t used = 0;
        // A negative offset or size: nothing is written.
        uint8_t invalid = 0;
    };
    void BuildValueSlots(const ComputeShaderVariant& variant);
    uint32_t ValueSlotIndex(int32_t name) const;
    const ValueSlot* FindValueSlot(int32_t name) const;

    dynamic_array<ComputeShaderVariant> m_Variants{kMemShader};
    RuntimeComputeKernel* m_Kernels = nullptr;
    int32_t m_KernelCount = 0;
    // Index into m_Variants of the variant the kernels were built from; -1 before.
    int32_t m_BuiltVariant = -1;
    uint8_t* m_Block = nullptr;
    uint32_t m_BlockSize = 0;
    uint32_t m_DirtyMask = 0;
    int32_t m_ConstantBufferCount = 0;
    uint32_t m_Offsets[kMaxComputeBindings] = {};
    uint32_t m_Sizes[kMaxComputeBindings] = {};
    ConstantBufferHandle m_DeviceConstantBuffers[kMaxComputeBindings] = {};
    dynamic_array<ValueSlot> m_ValueSlots{kMemShader};
    uint32_t m_ValueSlotShift = 32;
    bool m_ReportedInvalidData = false;
    bool m_ReportedValueOverflow = false;
};

// Class 72, concrete, of the Core module. Main thread, before type indices are assigned.
void RegisterClass_ComputeShader();
} // namespace morix
