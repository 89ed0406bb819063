#pragma once
// The command list a scriptable render pipeline renders through. While the managed pipeline
// runs, each of its requests is copied into the context as one command; Submit plays the list
// in order on the main thread and empties it, so one context may be submitted many times.
//
//     ScriptableRenderContext context;            // made by the pipeline entry
//     context.DrawRenderers(results, settings, filter);
//     context.SetupCameraProperties(cameraID, false);
//     context.Submit();
//
// Cameras are recorded by instance ID and looked up again at playback (a camera gone by then
// skips its command); every other input is copied when recorded. Managed code hands context
// addresses back as plain integers, so the bindings take one only when IsLiveContext says it
// is a context that exists now.
//
// Threads: main thread. Preparation of draws and shadow casters runs on job workers.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/PageAllocator.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawRenderers.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawShadows.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPassAttachment.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"

namespace morix
{
class RenderPassAttachment;
class RenderTexture;
struct RenderSurfaceBase;

enum RenderLoopCommand : uint32_t
{
    kRenderLoopDrawRenderers = 0,
    kRenderLoopDrawShadows = 1,
    kRenderLoopExecuteCommandBuffer = 2,
    kRenderLoopExecuteCommandBufferAsync = 3,
    kRenderLoopSetupCameraProperties = 4,
    kRenderLoopDrawSkybox = 5,
    kRenderLoopBeginRenderPass = 6,
    kRenderLoopBeginSubPass = 7,
    kRenderLoopEndRenderPass = 8,
    kRenderLoopSetupCameraPropertiesStereo = 9,
    kRenderLoopStereoEndRender = 10,
    kRenderLoopStartMultiEye = 11,
    kRenderLoopStopMultiEye = 12,
};

struct RenderLoopCommandEntry
{
    uint32_t kind = 0;
    int32_t index = -1;
    void* data = nullptr;
};

class ScriptableRenderContext
{
public:
    static constexpr uint32_t kPageSize = PageAllocationCursor::kDefaultPageSize;
    static constexpr size_t kReservedCommands = 128;
    // Colour attachments of a pass, and colour or input attachments of a sub-pass, at most.
    static constexpr int32_t kMaxPassAttachments = 8;

    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // ---- Recording: each appends one command.
    void DrawRenderers(CullResults* results, const DrawRendererSettings& settings, const DrawRenderersFilter& filter);
    void DrawRenderers(CullResults* results, const DrawRendererSettings& settings, const DrawRenderersFilter& filter,
                       const DrawRenderersStateBlock& stateBlock);
    void DrawRenderers(CullResults* results, const DrawRendererSettings& settings, const DrawRenderersFilter& filter,
                       const DrawRenderersStateOverride* stateMap, int32_t count);
    void DrawShadows(const DrawShadowsSettings& settings);
    // Records a private copy of the buffer (null when the copy cannot be made: nothing recorded).
    void ExecuteCommandBuffer(const RenderingCommandBuffer& buffer);
    void ExecuteCommandBufferAsync(const RenderingCommandBuffer& buffer, int32_t queueType);
    void SetupCameraProperties(InstanceID camera, bool stereo);
    void DrawSkybox(InstanceID camera);
    void StereoEndRender(InstanceID camera);
    void StartMultiEye(InstanceID camera);
    void StopMultiEye(InstanceID camera);
    // Render passes: the attachments are recorded by instance ID and looked up at playback (a
    // null or destroyed one refuses its pass there). More than kMaxPassAttachments colour (or
    // input) attachments records nothing, logs an error and returns false.
    bool BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* const* colors, int32_t colorCount,
                         const RenderPassAttachment* depth);
    bool BeginSubPass(const RenderPassAttachment* const* colors, int32_t colorCount, const RenderPassAttachment* const* inputs,
                      int32_t inputCount, bool readOnlyDepth);
    void EndRenderPass();

    // A cull made through this context: destroyed with it.
    void AddCullResults(CullResults* results);
    const ScriptableCullCallback& GetCullCallback() const { return m_CullCallback; }
    void SetCullCallback(const ScriptableCullCallback& callback) { m_CullCallback = callback; }

    void Submit();

    size_t GetCommandCount() const { return m_Commands.size(); }
    size_t GetCullResultsCount() const { return m_CullResults.size(); }
    dynamic_array<TempRTPair>& GetTemporaries() { return m_Temporaries; }
    bool GetCameraPropertiesSet() const { return m_CameraPropertiesSet; }
    RenderTexture* GetCameraTarget() const { return m_CameraTarget; }
    bool IsInRenderPass() const { return m_InRenderPass; }
    size_t GetTransientTextureCount() const { return m_TransientTextures.size(); }
    RenderTexture* GetBackBufferColorSubstitute() const { return m_BackBufferColorSubstitute; }
    RenderTexture* GetBackBufferDepthSubstitute() const { return m_BackBufferDepthSubstitute; }
    // The device surface an identifier names during playback, or null (logged once).
    RenderSurfaceBase* ResolveRenderTargetIdentifier(const RenderPassTargetIdentifier& identifier);
    // For tests: a command of any kind, with no data.
    void AppendCommandForTests(RenderLoopCommand kind, int32_t index) { AppendCommand(kind, index, nullptr); }

    // True while a context at this address exists.
    static bool IsLiveContext(const void* address);

private:
    void AppendCommand(RenderLoopCommand kind, int32_t index, void* data);
    // A block from the current page, a fresh page when it does not fit; null (logged by the
    // page allocator) past the page limit.
    void* AllocateBlock(uint32_t size);
    void RecordCamera(RenderLoopCommand kind, InstanceID camera);
    DrawRenderersRecord& AddDrawRecord(CullResults* results, const DrawRendererSettings& settings, const DrawRenderersFilter& filter);
    void RecordCommandBuffer(const RenderingCommandBuffer& buffer, RenderLoopCommand kind, int32_t queueType);
    void RunCommandBuffer(int32_t index);
    void ReleaseCommandBuffers();
    void ResetPages();
    void ExecuteBeginRenderPass(size_t row);
    void ExecuteBeginSubPass();
    void ExecuteEndRenderPass();
    // Copies a back-buffer substitute to the back buffer and releases it and the transient textures.
    void ResolveRenderPassTargets();

    PageAllocator m_Pages;
    PageAllocationCursor m_Cursor;
    dynamic_array<RenderLoopCommandEntry> m_Commands;
    dynamic_array<TempRTPair> m_Temporaries;
    ScriptableCullCallback m_CullCallback;
    bool m_FirstSubPassPending = false;
    bool m_InRenderPass = false;
    dynamic_array<DrawShadowsSettings> m_ShadowRecords;
    dynamic_array<DrawRenderersRecord*> m_DrawRecords;
    dynamic_array<RenderingCommandBuffer*> m_CommandBuffers;
    dynamic_array<int32_t> m_CommandBufferQueues;
    dynamic_array<CullResults*> m_CullResults;
    dynamic_array<RenderTexture*> m_TransientTextures;
    RenderTexture* m_BackBufferColorSubstitute = nullptr;
    RenderTexture* m_BackBufferDepthSubstitute = nullptr;
    bool m_CameraPropertiesSet = false;
    RenderTexture* m_CameraTarget = nullptr;
};
} // namespace morix
