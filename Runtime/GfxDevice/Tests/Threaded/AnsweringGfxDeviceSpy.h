/*
 * Lets a test see the arguments that a replay hands to the device, and gives the replay results it
 * can pass on. The overrides first call the spy's version, so the calls are logged as usual, and
 * then keep arguments or return an answer. Arrays are copied into vectors so that they can be read
 * after the call, while object pointers are kept as they came and serve for comparison. A later
 * call replaces what an earlier one of the same kind stored, except for the declaration keys,
 * which pile up.
 */
#pragma once

// The replay tests' device: the test spy answering the few operations whose results a replay
// passes on. Main thread (or the render thread the worker runs on).

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix::test
{
// A spy that also answers a few operations with real results, so replays that use them can be
// checked: buffer mapping, program creation, and the data of constant-buffer updates.
class AnsweringSpy : public SpyGfxDevice
{
public:
    // Hands out zeroed memory that the caller can really write to and the test can read back. The
    // offset reaches only the log: the first byte written lands in mapped[0] whatever the offset
    // is. The pointer holds until the next call, which refills the vector and may move it.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        SpyGfxDevice::BeginBufferWrite(buffer, offset, size);
        lastMappedBuffer = buffer;
        mapped.assign(size, 0);
        return mapped.data();
    }
    GpuProgram* CreateGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo) override
    {
        SpyGfxDevice::CreateGpuProgram(type, code, codeSize, createInfo);
        // A made-up address for each program type, such as 0x10020 for type 2. Two programs of one
        // type get the same address, and it must not be dereferenced.
        return reinterpret_cast<GpuProgram*>(static_cast<uintptr_t>(0x10000 + 16 * static_cast<int>(type)));
    }
    void UpdateConstantBuffer(uint64_t bufferId, const void* data, size_t size) override
    {
        SpyGfxDevice::UpdateConstantBuffer(bufferId, data, size);
        received.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        SpyGfxDevice::CreateBlendState(state);
        // The same address for each state asked for, so a test can compare lastBlend with it.
        return &backendBlend;
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        SpyGfxDevice::SetBlendState(state);
        lastBlend = state;
    }
    void SetColorSurfaceInUse(RenderSurfaceHandle surface, bool inUse) override
    {
        SpyGfxDevice::SetColorSurfaceInUse(surface, inUse);
        lastSurface = surface;
    }
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override
    {
        SpyGfxDevice::SetRenderTargetsImpl(setup);
        // A copy of the description, but the surface pointers in it still lead to the caller's
        // records.
        lastTargets = setup;
    }

    void IssuePluginCustomBlit(PluginEventAndDataFunction callback, const PluginCustomBlitParams* params) override
    {
        SpyGfxDevice::IssuePluginCustomBlit(callback, params);
        // Without parameters both fields fall back to null and 0, so values from an earlier blit
        // cannot be mistaken for this one's.
        lastBlitDestination = params != nullptr ? params->destination : nullptr;
        lastBlitCommand = params != nullptr ? params->command : 0;
    }

    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override
    {
        SpyGfxDevice::UploadTexture2D(texture, upload);
        // Kept beside the copied bytes, so a test can tell whether the replay passed the data in
        // place or from another address.
        uploadedPointer = upload.data;
        uploaded.assign(upload.data, upload.data + upload.dataSize);
    }

    void SetTextures(ShaderStage stage, int count, const GfxTextureBinding* textures) override
    {
        SpyGfxDevice::SetTextures(stage, count, textures);
        boundTextures.assign(textures, textures + count);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey& key) override
    {
        SpyGfxDevice::GetVertexDeclaration(key);
        // Only the first word of the key is kept, one entry per call, in call order.
        declarationKeys.push_back(key.words[0]);
        // The address of an int posing as a declaration: the same for each key, good for comparing
        // and not for reading.
        return reinterpret_cast<VertexDeclaration*>(&declarationStandIn);
    }
    void DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                 int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 int instanceCount) override
    {
        SpyGfxDevice::DrawBuffersWithTopology(topology, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount,
                                              declaration, instanceCount);
        // Buffers and strides are parallel arrays that share one count, whereas the ranges have
        // their own.
        drawnBuffers.assign(vertexBuffers, vertexBuffers + vertexBufferCount);
        drawnStrides.assign(strides, strides + vertexBufferCount);
        drawnRanges.assign(ranges, ranges + rangeCount);
        drawnIndexBuffer = indexBuffer;
        drawnDeclaration = declaration;
    }
    void UpdateComputeResources(const ComputeResources& resources) override
    {
        SpyGfxDevice::UpdateComputeResources(resources);
        const ComputeResources& r = resources;
        // Flattens the resources so that a test can compare them with one list. The words come as
        // three per texture, one per sampler, two per buffer and four per random write, without
        // separators; the counters go to the wide list, buffers first. One texture, two samplers,
        // one buffer and one random write give 3 + 2 + 2 + 4 = 11 words and 2 counters.
        computeWords.clear();
        computeWides.clear();
        for (uint32_t i = 0; i < r.textureCount; ++i)
            computeWords.insert(computeWords.end(), {r.textureIds[i], r.textureDimensions[i], r.textureBindPoints[i]});
        for (uint32_t i = 0; i < r.samplerCount; ++i)
            computeWords.push_back(r.samplers[i]);
        for (uint32_t i = 0; i < r.bufferCount; ++i)
        {
            computeWords.insert(computeWords.end(), {r.bufferIds[i], r.bufferBindPoints[i]});
            computeWides.push_back(r.bufferCounters[i]);
        }
        for (uint32_t i = 0; i < r.randomWriteCount; ++i)
        {
            computeWords.insert(computeWords.end(), {r.randomWriteBufferIds[i], r.randomWriteTextureIds[i], r.randomWriteDimensions[i],
                                                     r.randomWriteBindPoints[i]});
            computeWides.push_back(r.randomWriteCounters[i]);
        }
    }
    void BeginRenderPassImpl(const RenderPassSetup& pass) override
    {
        SpyGfxDevice::BeginRenderPassImpl(pass);
        passSurfaces.clear();
        for (const RenderPassAttachmentSetup& attachment : pass.attachments)
            passSurfaces.push_back(attachment.surface);
        passColors.clear();
        // One list for each subpass, in order, so a subpass without colours still takes up a place
        // as an empty list.
        for (const RenderSubPass& subPass : pass.subPasses)
            passColors.push_back(std::vector<int32_t>(subPass.colors.begin(), subPass.colors.end()));
        passDepth = pass.depthAttachment;
    }

    void SetShadersMainThread(const GpuProgramBindings& programs, const ShaderPropertyBlock* properties) override
    {
        SpyGfxDevice::SetShadersMainThread(programs, properties);
        // The value pointers in this copy still refer to the caller's memory; boundValues holds
        // the bytes themselves.
        boundPrograms = programs;
        boundValues.clear();
        // Adds an entry for each stage, so the index is the stage. A stage with a null pointer
        // gives an empty entry whatever its size says, since the size is then taken as 0.
        for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
            boundValues.emplace_back(programs.values[stage],
                                     programs.values[stage] + (programs.values[stage] ? programs.valueSizes[stage] : 0));
    }

    GpuProgramBindings boundPrograms;
    std::vector<std::vector<uint8_t>> boundValues;
    std::vector<GfxTextureBinding> boundTextures;
    std::vector<uint64_t> declarationKeys;
    // Only its address is used, as the declaration handed out.
    int declarationStandIn = 0;
    std::vector<GfxBuffer*> drawnBuffers;
    std::vector<int> drawnStrides;
    std::vector<DrawBuffersRange> drawnRanges;
    GfxBuffer* drawnIndexBuffer = nullptr;
    VertexDeclaration* drawnDeclaration = nullptr;
    std::vector<uint32_t> computeWords;
    std::vector<uint64_t> computeWides;
    std::vector<RenderSurfaceHandle> passSurfaces;
    std::vector<std::vector<int32_t>> passColors;
    // Stays -2 until a first render pass begins.
    int32_t passDepth = -2;
    std::vector<uint8_t> uploaded;
    // For comparison only; the memory behind it belongs to the caller and may be gone after the
    // upload.
    const uint8_t* uploadedPointer = nullptr;
    std::vector<uint8_t> mapped;
    GfxBuffer* lastMappedBuffer = nullptr;
    RenderSurfaceHandle lastBlitDestination = nullptr;
    uint32_t lastBlitCommand = 0;
    std::vector<uint8_t> received;
    DeviceBlendState backendBlend{};
    const DeviceBlendState* lastBlend = nullptr;
    RenderSurfaceHandle lastSurface = nullptr;
    RenderTargetsDesc lastTargets;
};

} // namespace morix::test
