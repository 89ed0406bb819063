/*
 * Plays back a recorded command buffer: a byte stream of command codes with payloads, turned into
 * device calls, draws and global shader property changes. ExecuteCommandBuffer builds an
 * Interpreter for one run, which saves the device state, walks the stream command by command and
 * puts the state back. Payloads name objects by ID or by index into the buffer's reference lists,
 * so objects are looked up at run time and may be gone by then. Temporaries outlive the run and
 * are released by the caller; ExecuteCommandBufferNow does that itself, right after its run.
 */
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"

#include <cstring>
#include <optional>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/MaterialShaderAccess.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Batching/InstancedMeshDraw.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Drawing/ProceduralDraws.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/Instancing/InstancedDraws.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"

namespace morix
{
namespace
{
// Copies the bytes instead of casting the pointer, since a cast read would break the aliasing
// rules and could be misaligned. T must be trivially copyable, and the caller must know that
// offset + sizeof(T) lies within the payload.
template<class T>
T Get(const uint8_t* record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

// A record's world matrix: its first 16 floats.
Matrix4x4f GetMatrix(const uint8_t* record)
{
    Matrix4x4f matrix;
    // Element i sits at byte 4 * i, so the matrix fills bytes 0 to 63; the mesh and procedural
    // draws read their other fields from byte 64 on.
    for (int i = 0; i < 16; ++i)
        matrix[i] = Get<float>(record, 4 * size_t(i));
    return matrix;
}

template<class T>
T* FindObjectOfType(InstanceID instanceID)
{
    // ID 0 means no object. The type test is what makes the static_cast valid: the ID of a
    // Texture2D looked up as a RenderTexture gives null, not a wrongly typed pointer.
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

// The live compute buffer at the address, or null: a stream's address is not trusted.
ComputeBuffer* LiveComputeBuffer(const ComputeBuffer* address)
{
    // The given address is only compared with the addresses in the live list and not read through,
    // so a stale one does no harm here. The cost is one walk over the live buffers for each
    // lookup.
    for (ComputeBuffer* buffer = ComputeBuffer::GetFirstLiveBuffer(); address != nullptr && buffer != nullptr;
         buffer = buffer->GetNextLiveBuffer())
        if (buffer == address)
            return buffer;
    return nullptr;
}

// The device buffer of the live compute buffer with the device id; null when none has it.
GfxBuffer* FindComputeDeviceBuffer(uint32_t bufferId)
{
    ComputeBuffer* buffer = ComputeBuffer::FindLiveBufferWithId(bufferId);
    return buffer != nullptr ? buffer->GetDeviceBuffer() : nullptr;
}

// The passes a draw applies, first to last.
struct DrawPasses
{
    // The defaults form an empty range, so a loop over them runs nothing. A material without
    // passes gives the same: pass -1 with a count of 0 becomes 0 to -1.
    int32_t first = 0;
    int32_t last = -1;
};

// The scripts' compute queues 0 (default), 1 (background) and 2 (urgent); any other number but
// the graphics queue's takes the default one.
GfxCommandQueueMode ComputeQueueModeOf(int32_t queueType)
{
    switch (queueType)
    {
        case 1: return kGfxCommandQueueComputeBackground;
        case 2: return kGfxCommandQueueComputeUrgent;
        default: return kGfxCommandQueueComputeDefault;
    }
}

// Codes an asynchronous compute queue can run.
bool IsAsyncSuitable(int32_t code)
{
    // The list decides on a message, not on execution: Run logs the first unsuitable code on a
    // compute queue and still runs it.
    switch (code)
    {
        case kRenderCommandSetComputeParam:
        case kRenderCommandSetComputeTextureParam:
        case kRenderCommandSetComputeBufferParam:
        case kRenderCommandDispatchCompute:
        case kRenderCommandCopyCounterValue:
        case kRenderCommandCopyTexture:
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandBeginSample:
        case kRenderCommandEndSample:
        case kRenderCommandCreateGPUFence:
        case kRenderCommandWaitOnGPUFence: return true;
        default: return false;
    }
}

// One object serves one run. Each handler gets a pointer p to its command's payload and reads
// fields at fixed byte offsets, so the offsets here must match what the recording side writes; a
// change to one needs the same change to the other.
class Interpreter
{
public:
    // The buffer, parameters, context and device are held by reference and must outlive the
    // object. The context pointer is dereferenced here, so it must be tested for null before
    // construction, as ExecuteCommandBuffer does.
    Interpreter(RenderingCommandBuffer& buffer, const CommandBufferExecutionParameters& parameters, GfxDevice& device)
        : m_Buffer(buffer)
        , m_Parameters(parameters)
        , m_Context(*parameters.context)
        , m_Device(device)
        , m_Queue(parameters.nodeQueue != nullptr ? *parameters.nodeQueue : m_OwnQueue.emplace(kMemTempAlloc))
        , m_NodeIndices(kMemTempAlloc)
    {
    }

    void Run();

private:
    void Prologue();
    void Epilogue();
    void SaveTargets();
    void RestoreTargets();
    // Runs one command whose payload lies within the stream.
    void RunCommand(int32_t code, const uint8_t* p);
    bool Resolve(BuiltinTargetKind kind, int32_t nameId, InstanceID instanceID, const char* purpose, RenderTexture*& out);
    // The index comes from the stream, so one past the list gives null instead of a read beyond
    // its end.
    RenderTexture* RefTarget(const dynamic_array<InstanceID>& refs, uint32_t index) const
    {
        return index < refs.size() ? FindObjectOfType<RenderTexture>(refs[index]) : nullptr;
    }
    // An index out of range gives 0, which FindObjectOfType treats as no object.
    InstanceID RefID(const dynamic_array<InstanceID>& refs, uint32_t index) const { return index < refs.size() ? refs[index] : 0; }
    Material* RefMaterial(uint32_t index) const { return FindObjectOfType<Material>(RefID(m_Buffer.GetMaterialRefs(), index)); }
    void PrepareDrawItems();
    // The live mesh of a draw item whose prologue found it drawable; null otherwise.
    Mesh* DrawItemMesh(uint32_t drawItem) const;
    // The material and shader of a draw, with its passes: false (logged once for a bad pass or
    // sub-mesh) when the draw makes nothing.
    bool PrepareDraw(uint32_t materialRef, int32_t pass, int32_t subMesh, const char* command, Material*& material, Shader*& shader,
                     DrawPasses& passes) const;
    // Applies each pass with the context and hands a pass that applied its channel mask.
    template<class Draw>
    void ForEachPass(Material& material, Shader& shader, const DrawPasses& passes, Draw draw)
    {
        // The sub-shader is read once, so all passes of a draw come from the same one. A pass that
        // returns -1 did not apply: its draw is skipped and the loop goes on, so with passes 0 to
        // 2 and a -1 from pass 1, passes 0 and 2 still draw.
        const int32_t subShader = shader.GetActiveSubShaderIndex();
        for (int32_t index = passes.first; index <= passes.last; ++index)
        {
            const int32_t channels = material.SetPassOfSubShader(index, m_Context, subShader, true);
            if (channels != -1)
                draw(static_cast<uint32_t>(channels));
        }
    }
    void DrawRenderer(const uint8_t* p);
    void DrawMesh(const uint8_t* p);
    void DrawProceduralCommand(const uint8_t* p, bool indirect);
    void DrawMeshInstanced(const uint8_t* p);
    void DrawMeshInstancedIndirect(const uint8_t* p);
    void SetGlobalTexture(const uint8_t* p);
    void SetRenderTargets(const uint8_t* p);
    void SetRenderTarget(const uint8_t* p);
    void Blit(const uint8_t* p);
    void ClearRenderTarget(const uint8_t* p);
    void GetTemporaryRT(const uint8_t* p);
    void ReleaseTemporaryRT(const uint8_t* p);
    void SetGlobalVector(const uint8_t* p);
    void SetGlobalMatrix(const uint8_t* p);
    void IssuePluginCommand(int32_t code, const uint8_t* p);
    void SetGlobalArray(int32_t code, const uint8_t* p);
    void SetRandomWriteTexture(const uint8_t* p);
    void SetRandomWriteBuffer(const uint8_t* p);
    void CopyTexture(const uint8_t* p);
    void SetShadowSamplingMode(const uint8_t* p);
    // A texture reference's object of any texture kind, else the identifier resolved.
    bool ResolveTexture(uint32_t ref, BuiltinTargetKind kind, int32_t nameId, const char* purpose, Texture*& out);
    void SetComputeTextureParam(const uint8_t* p);
    void DispatchCompute(const uint8_t* p);
    void CopyCounterValue(const uint8_t* p);
    void SetViewProjection(const uint8_t* p);
    void PluginCustomBlit(PluginEventAndDataFunction callback, const uint8_t* p);
    // The fence the record names, when the buffer holds it: a stream is not trusted with addresses.
    GpuFenceRecord* RetainedFence(const uint8_t* p) const;

    RenderingCommandBuffer& m_Buffer;
    const CommandBufferExecutionParameters& m_Parameters;
    ShaderPassContext& m_Context;
    GfxDevice& m_Device;
    // Made only when the caller gives no queue: a queue's page table is large to clear.
    std::optional<RenderNodeQueue> m_OwnQueue;
    // Must stay declared after m_OwnQueue. Members are built in declaration order, and the
    // constructor emplaces into m_OwnQueue while it binds this reference; with the order swapped,
    // the optional would not exist yet.
    RenderNodeQueue& m_Queue;
    // Per draw item: its renderer's node, 0 for a drawable mesh item, -1 for one that draws nothing.
    dynamic_array<int32_t> m_NodeIndices;
    // Indexed by kind and filled once in Prologue. Entries stay null without a camera, and Resolve
    // then reports all but the camera target as missing.
    RenderTexture* m_Builtin[kBuiltinTargetKindCount] = {};

    // Saved at the start of the run.
    float m_SavedBias = 0.0f;
    float m_SavedSlopeBias = 0.0f;
    Matrix4x4f m_SavedWorld;
    Matrix4x4f m_SavedView;
    Matrix4x4f m_SavedProjection;
    // The whole bound set: a pass that binds several targets (the G-buffer) or a depth surface of
    // another texture gets exactly that set back, not colour target 0's texture alone.
    RenderTexture* m_SavedTexture = nullptr;
    // SaveTargets keeps this within 0 to kMaxColorRenderTargets, the length of the two arrays that
    // are read back with it.
    int32_t m_SavedColorCount = 0;
    RenderSurfaceHandle m_SavedColors[kMaxColorRenderTargets] = {};
    RenderTexture* m_SavedTextures[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle m_SavedDepth = nullptr;
    int32_t m_SavedCubeFace = -1;
    uint8_t m_SavedFlag = 0;
    // Set by the handlers that bind or blit to a target. While it is false, Epilogue leaves the
    // bound targets alone and spares the rebinding.
    bool m_TargetChanged = false;
    // The last shadow map whose sampling mode a command changed, with its filter mode before.
    RenderTexture* m_ShadowSampled = nullptr;
    TextureFilterMode m_ShadowSampledFilter = kTexFilterNearest;
};

void Interpreter::Prologue()
{
    // Chooses the list that temporaries go into for this run: the caller's, which several runs can
    // share, or the buffer's own. It must be set before any command gets, finds or releases a
    // temporary.
    m_Buffer.SetActiveTempRTs(m_Parameters.temporaries != nullptr ? m_Parameters.temporaries : &m_Buffer.GetOwnTempRTs());
    Camera* camera = m_Parameters.camera;
    // A light's buffers run without a camera, so built-in targets then come from the manager's
    // current camera, if there is one.
    if (camera == nullptr)
        if (CameraManager* manager = GetCameraManagerPtr())
            camera = manager->GetCurrentCamera();
    if (camera != nullptr)
        for (int32_t kind = 0; kind < kBuiltinTargetKindCount; ++kind)
            m_Builtin[kind] = camera->GetBuiltinRenderTexture(kind);
    // Comes after the camera's textures so that the caller's target replaces the camera's. The
    // separate flag lets a null target be given on purpose.
    if (m_Parameters.hasCameraTarget)
        m_Builtin[kBuiltinTargetCameraTarget] = m_Parameters.cameraTarget;
    PrepareDrawItems();

    m_Device.GetGlobalDepthBias(m_SavedBias, m_SavedSlopeBias);
    m_SavedWorld = m_Device.GetWorldMatrix();
    m_SavedView = m_Device.GetViewMatrix();
    m_SavedProjection = m_Device.GetProjectionMatrix();
    SaveTargets();
    m_SavedFlag = m_Context.stateFlag;
    m_Context.stateFlag = 1;
    // Every run ends on the graphics queue, so only another queue needs telling.
    if (m_Parameters.queueType != kCommandBufferGraphicsQueue)
        m_Device.SetCommandQueueMode(ComputeQueueModeOf(m_Parameters.queueType));
}

void Interpreter::SaveTargets()
{
    m_SavedTexture = RenderTexture::GetActive(0);
    m_SavedCubeFace = m_Device.GetActiveCubeFace();
    m_SavedDepth = m_Device.GetActiveRenderDepthSurface();
    const int32_t count = m_Device.GetActiveRenderTargetCount();
    // The count is clamped because it bounds writes into fixed arrays: -1 becomes 0, and a count
    // above kMaxColorRenderTargets becomes that limit.
    m_SavedColorCount = count < 0 ? 0 : count > kMaxColorRenderTargets ? kMaxColorRenderTargets : count;
    for (int32_t i = 0; i < m_SavedColorCount; ++i)
    {
        // Surface and texture are both kept, since SetActiveMultiple takes both when the set is
        // bound again.
        m_SavedColors[i] = m_Device.GetActiveRenderColorSurface(i);
        m_SavedTextures[i] = RenderTexture::GetActive(i);
    }
}

void Interpreter::RestoreTargets()
{
    // One texture's own colour and depth (or the back buffer's) are what activating that texture binds.
    const RenderSurfaceHandle ownColor = m_SavedTexture != nullptr ? m_SavedTexture->GetColorSurfaceHandle() : m_Device.GetBackBufferColorSurface();
    const RenderSurfaceHandle ownDepth = m_SavedTexture != nullptr ? m_SavedTexture->GetDepthSurfaceHandle() : m_Device.GetBackBufferDepthSurface();
    // True when plain activation of one texture gives back the saved set; a null saved surface
    // counts as a match. Colour of texture A with depth of texture B has a count of 1 but fails
    // the depth test, and a two-target G-buffer fails on the count, so both are bound surface by
    // surface below.
    const bool single = m_SavedColorCount <= 1 && (m_SavedColorCount == 0 || m_SavedColors[0] == nullptr || m_SavedColors[0] == ownColor) &&
                        (m_SavedDepth == nullptr || m_SavedDepth == ownDepth);
    if (single)
    {
        RenderTexture::SetActive(m_SavedTexture, 0, m_SavedCubeFace, 0);
        return;
    }
    RenderTexture::SetActiveMultiple(m_SavedColorCount, m_SavedColors, m_SavedDepth, 0, m_SavedCubeFace, 0, kActivateNone, m_SavedTextures);
}

void Interpreter::Epilogue()
{
    // Runs before the keep-state return, so the queue goes back to graphics in either case.
    // Prologue relies on this: it does not set the queue for a graphics run.
    if (m_Parameters.queueType != kCommandBufferGraphicsQueue)
        m_Device.SetCommandQueueMode(kGfxCommandQueueGraphics);
    // With this flag the caller takes over targets, matrices, depth bias, state flag and shadow
    // sampling as the commands left them.
    if ((m_Parameters.flags & kCommandBufferExecuteKeepState) != 0)
        return;
    // The sampling mode and filter belong to the texture, not to the device, so a change would
    // otherwise last beyond this run and reach later users of the shadow map.
    if (m_ShadowSampled != nullptr)
    {
        m_ShadowSampled->SetShadowSamplingMode(kCommandBufferShadowCompareDepths);
        m_ShadowSampled->SetFilterMode(m_ShadowSampledFilter);
    }
    if (m_TargetChanged)
        RestoreTargets();
    m_Context.stateFlag = m_SavedFlag;
    m_Device.SetGlobalDepthBias(m_SavedBias, m_SavedSlopeBias);
    m_Device.SetWorldMatrix(m_SavedWorld);
    m_Device.SetViewMatrix(m_SavedView);
    m_Device.SetProjectionMatrix(m_SavedProjection);
    // The clip planes are derived from the matrices, so this has to follow their restoration.
    UpdateCameraWorldClipPlanes(m_Device);
}

// Turns a target identifier into a render texture, testing in order: the current target, a
// built-in kind, an object ID, a temporary's name. The result and out are separate answers. False
// means a warning was logged and the caller should drop the command; true with a null out is a
// valid result, which SetRenderTargets takes as the back buffer.
bool Interpreter::Resolve(BuiltinTargetKind kind, int32_t nameId, InstanceID instanceID, const char* purpose, RenderTexture*& out)
{
    out = nullptr;
    if (kind == kBuiltinTargetCurrentActive)
    {
        out = RenderTexture::GetActive(0);
        return true;
    }
    if (kind >= kBuiltinTargetCameraTarget && kind < kBuiltinTargetKindCount)
    {
        out = m_Builtin[kind];
        // A camera without a target texture is normal, so a null camera target passes without a
        // warning. Any other built-in kind that is null was not made for this camera and fails.
        if (out != nullptr || kind == kBuiltinTargetCameraTarget)
            return true;
        LogMessageOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", kind,
                                    m_Buffer.GetName().c_str(), purpose),
                       kLogModeWarning, 0);
        return false;
    }
    // A name of -1 says that the identifier carries an object ID. The answer is true even when the
    // ID finds no render texture, so callers must cope with a null out.
    if (nameId == -1)
    {
        out = FindObjectOfType<RenderTexture>(instanceID);
        return true;
    }
    // Found only if an earlier command got it into the list chosen in Prologue and no release has
    // removed it since.
    const TempRTPair* pair = m_Buffer.FindTempRTPair(nameId);
    if (pair != nullptr && pair->texture != nullptr)
    {
        out = pair->texture;
        return true;
    }
    LogMessageOnce(FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                                FastPropertyName::FromId(nameId).GetName(), m_Buffer.GetName().c_str(), purpose),
                   kLogModeWarning, 0);
    return false;
}

// Resolves the recorded draw items once, before the first command runs, so that a draw only needs
// to look up its entry in m_NodeIndices. Nodes are added to the queue here and not during the
// draws.
void Interpreter::PrepareDrawItems()
{
    const dynamic_array<CommandBufferDrawItem>& items = m_Buffer.GetDrawItems();
    // The new entries hold garbage, so each pass of the loop first writes -1. The early continues
    // below rely on that to mark an item as drawing nothing.
    m_NodeIndices.resize_uninitialized(items.size());
    for (size_t j = 0; j < items.size(); ++j)
    {
        const CommandBufferDrawItem& item = items[j];
        m_NodeIndices[j] = -1;
        Material* material = RefMaterial(item.materialRef);
        if (material == nullptr)
            continue;
        if (item.rendererID != 0)
        {
            // The ID takes precedence: an item with a renderer ID is handled as a renderer and
            // does not fall back on its mesh, even when the renderer is gone.
            Renderer* renderer = FindObjectOfType<Renderer>(item.rendererID);
            if (renderer == nullptr)
                continue;
            // The renderer's own node builder, as a camera's queue builds it.
            renderer->SyncTransformInfo();
            // AddRenderer may add no node, which shows only in the count. With 5 nodes before and
            // 6 after, the new node has index 5, the count before; with the count unchanged, the
            // entry stays -1.
            const int32_t before = m_Queue.GetNodeCount();
            m_Queue.AddRenderer(*renderer);
            if (m_Queue.GetNodeCount() > before)
                m_NodeIndices[j] = before;
            continue;
        }
        if (FindObjectOfType<Mesh>(item.meshID) == nullptr)
            continue;
        // The material is tested here, once for each item, so the draw itself needs no such test:
        // an entry left at -1 makes DrawItemMesh return null.
        if ((item.flags & kCommandBufferDrawItemInstanced) != 0 && !material->GetEnableInstancing())
        {
            LogMessageOnce(FormatString("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable "
                                        "instancing.",
                                        material->GetName()),
                           kLogModeScriptError, material->GetInstanceID());
            continue;
        }
        // A marker for drawable, not an index into the queue: mesh draws only test it against -1.
        m_NodeIndices[j] = 0;
    }
}

// The item number comes from the stream, hence the range tests before indexing. The mesh is looked
// up by ID again instead of being kept from the prologue, so one destroyed in the meantime gives
// null.
Mesh* Interpreter::DrawItemMesh(uint32_t drawItem) const
{
    const dynamic_array<CommandBufferDrawItem>& items = m_Buffer.GetDrawItems();
    if (drawItem >= items.size() || drawItem >= m_NodeIndices.size() || m_NodeIndices[drawItem] == -1)
        return nullptr;
    return FindObjectOfType<Mesh>(items[drawItem].meshID);
}

// Shared test of the draw commands. It fills material, shader and passes, and the caller may use
// them only when it returns true.
bool Interpreter::PrepareDraw(uint32_t materialRef, int32_t pass, int32_t subMesh, const char* command, Material*& material,
                              Shader*& shader, DrawPasses& passes) const
{
    material = RefMaterial(materialRef);
    shader = material != nullptr ? material->GetShaderOrError() : nullptr;
    // Objects gone since recording skip the draw without a word.
    if (shader == nullptr)
        return false;
    // Only the sign is tested, as this method does not know the mesh or how many sub-meshes it
    // has.
    if (subMesh < 0)
    {
        LogMessageOnce(FormatString("RenderingCommandBuffer: invalid sub-mesh index %i in %s", subMesh, command), kLogModeScriptError,
                       material->GetInstanceID());
        return false;
    }
    const int32_t passCount = material->GetPassCount();
    if (pass < -1 || pass >= passCount)
    {
        LogMessageOnce(FormatString("RenderingCommandBuffer: invalid pass index %i in %s", pass, command), kLogModeScriptError,
                       material->GetInstanceID());
        return false;
    }
    // Pass -1 stands for all passes. With 3 passes, -1 gives 0 to 2 and 1 gives 1 to 1, while 3
    // was refused above.
    passes.first = pass == -1 ? 0 : pass;
    passes.last = pass == -1 ? passCount - 1 : pass;
    return true;
}

// Payload: material reference at 0, sub-mesh and pass as 16-bit values at 4 and 6, draw item at 8.
// The node gives the geometry and world matrix, but the material is the command's own and not the
// renderer's.
void Interpreter::DrawRenderer(const uint8_t* p)
{
    const uint32_t drawItem = Get<uint32_t>(p, 8);
    const int32_t nodeIndex = drawItem < m_NodeIndices.size() ? m_NodeIndices[drawItem] : -1;
    // Covers items the prologue marked -1, and also keeps the index within the queue before
    // GetNode uses it.
    if (nodeIndex < 0 || nodeIndex >= m_Queue.GetNodeCount())
        return;
    Material* material = nullptr;
    Shader* shader = nullptr;
    DrawPasses passes;
    int32_t subMesh = Get<int16_t>(p, 4);
    if (!PrepareDraw(Get<uint32_t>(p, 0), Get<int16_t>(p, 6), subMesh, "DrawRenderer", material, shader, passes))
        return;
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    if (node.drawCallback == nullptr)
        return;
    SetDeviceWorldMatrixAndType(node.renderData.worldMatrix, node.renderData.transformType);
    // A static batch's node stands for its own sub-meshes, counted from its first.
    const int32_t count = node.renderData.staticBatchSubMeshCount;
    // With 3 sub-meshes starting at 4, a recorded sub-mesh 5 is cut to 2 and becomes 6, the node's
    // last; sub-mesh 1 becomes 5. Without the cut the draw would reach into the sub-meshes that
    // follow this node's in the batch. A count of 0 skips the cut.
    if (count > 0 && subMesh >= count)
        subMesh = count - 1;
    subMesh += node.renderData.staticBatchFirstSubMesh;
    ForEachPass(*material, *shader, passes, [&](uint32_t channels) { node.drawCallback(m_Queue, nodeIndex, channels, subMesh); });
}

// Payload: matrix at 0, material reference at 64, sub-mesh and pass as 16-bit values at 68 and 70,
// property sheet at 72, draw item at 76.
void Interpreter::DrawMesh(const uint8_t* p)
{
    Mesh* mesh = DrawItemMesh(Get<uint32_t>(p, 76));
    Material* material = nullptr;
    Shader* shader = nullptr;
    DrawPasses passes;
    const int32_t subMesh = Get<int16_t>(p, 68);
    if (mesh == nullptr || !PrepareDraw(Get<uint32_t>(p, 64), Get<int16_t>(p, 70), subMesh, "DrawMesh", material, shader, passes))
        return;
    const Matrix4x4f world = GetMatrix(p);
    // A script can record any matrix, so the kind of scale is worked out from the matrix itself,
    // with a tolerance of 1e-5.
    m_Device.SetWorldMatrixAndType(world, static_cast<int>(world.ClassifyScale(1e-5f)));
    const ShaderPropertyStore* sheet = m_Buffer.GetPropertySheet(Get<int32_t>(p, 72));
    ForEachPass(*material, *shader, passes, [&](uint32_t channels) {
        // The sheet is bound inside the callback, so it follows each pass that applied instead of
        // being set once ahead of them all.
        if (sheet != nullptr)
            m_Device.SetShaderPropertiesShared(AsPropertyBlock(*sheet));
        DrawMeshSubsetWithStreams(channels, *mesh, subMesh, nullptr);
    });
}

// Payload: matrix at 0, material reference at 64, pass as a 32-bit value at 68, topology at 72,
// two draw arguments at 76 and 80, property sheet at 84. There is no mesh, so sub-mesh 0 is passed
// to get through PrepareDraw's test.
void Interpreter::DrawProceduralCommand(const uint8_t* p, bool indirect)
{
    Material* material = nullptr;
    Shader* shader = nullptr;
    DrawPasses passes;
    if (!PrepareDraw(Get<uint32_t>(p, 64), Get<int32_t>(p, 68), 0, indirect ? "DrawProceduralIndirect" : "DrawProcedural", material, shader,
                     passes))
        return;
    m_Device.SetWorldMatrixAndType(GetMatrix(p), kUniformScaleTransform);
    const GfxPrimitiveType topology = static_cast<GfxPrimitiveType>(Get<int32_t>(p, 72));
    const ShaderPropertyStore* sheet = m_Buffer.GetPropertySheet(Get<int32_t>(p, 84));
    ForEachPass(*material, *shader, passes, [&](uint32_t) {
        if (sheet != nullptr)
            m_Device.SetShaderPropertiesShared(AsPropertyBlock(*sheet));
        // The same bytes have two meanings: at 76 and 80 an indirect draw holds a buffer ID and an
        // offset, a direct draw two counts.
        if (indirect)
            DrawProceduralIndirect(topology, FindComputeDeviceBuffer(Get<uint32_t>(p, 76)), Get<uint32_t>(p, 80));
        else
            DrawProcedural(topology, Get<int32_t>(p, 76), Get<int32_t>(p, 80));
    });
}

// The keyword a draw kind sets for its own command, put back as it was after it.
class ScopedKeyword
{
public:
    // The old state is read in the initializer list, before the body enables the keyword; read
    // afterwards it would be true in all cases.
    ScopedKeyword(ShaderKeywordSet& keywords, int32_t keyword)
        : m_Keywords(keywords)
        , m_Keyword(keyword)
        , m_WasEnabled(keywords.IsEnabled(keyword))
    {
        keywords.Enable(keyword);
    }
    ~ScopedKeyword()
    {
        // A keyword that was already on, for example through an earlier set-keyword command, stays
        // on.
        if (!m_WasEnabled)
            m_Keywords.Disable(m_Keyword);
    }
    // A copy would put the keyword back a second time, and too early if it died first.
    ScopedKeyword(const ScopedKeyword&) = delete;
    ScopedKeyword& operator=(const ScopedKeyword&) = delete;

private:
    ShaderKeywordSet& m_Keywords;
    int32_t m_Keyword;
    bool m_WasEnabled;
};

// Payload: material reference at 0, sub-mesh and pass as 16-bit values at 4 and 6, property sheet
// at 8, draw item at 12. The sheet holds the instances' data, so unlike in DrawMesh a missing one
// cancels the draw.
void Interpreter::DrawMeshInstanced(const uint8_t* p)
{
    Mesh* mesh = DrawItemMesh(Get<uint32_t>(p, 12));
    ShaderPropertyStore* instances = m_Buffer.GetPropertySheet(Get<int32_t>(p, 8));
    Material* material = nullptr;
    Shader* shader = nullptr;
    DrawPasses passes;
    const int32_t subMesh = Get<int16_t>(p, 4);
    if (mesh == nullptr || instances == nullptr ||
        !PrepareDraw(Get<uint32_t>(p, 0), Get<int16_t>(p, 6), subMesh, "DrawMeshInstanced", material, shader, passes) ||
        !IsInstancingSupported())
        return;
    // Must be on before ApplyPass below, which works with the context's keywords, and it stays on
    // until the method returns.
    const ScopedKeyword instancing(m_Context.keywords, kShaderKeywordInstancingOn);
    SharedMaterialData* shared = material->AcquireSharedData();
    MeshDrawSource source;
    PrepareMeshDrawSource(source, *mesh, nullptr);
    // Walks the passes itself instead of using ForEachPass, because it needs the programs that
    // ApplyPass hands out for each pass.
    const int32_t subShader = shader->GetActiveSubShaderIndex();
    // The vertex data test sits in the loop condition and not in an early return, so a mesh
    // without data still reaches the two releases below.
    for (int32_t index = passes.first; index <= passes.last && HasMeshVertexData(source); ++index)
    {
        ShaderPass* pass = MaterialShaderPass(shader, subShader, index);
        if (pass == nullptr)
            continue;
        // The pass's programs say which per-instance values its instancing buffers carry.
        RuntimeSubProgram* programs[InstancingBatchState::kStageProgramCount] = {};
        const int32_t channels = shared->ApplyPass(m_Context, shader, pass, index, true, nullptr, programs, nullptr);
        if (channels == -1)
            continue;
        InstancingBatchState state;
        // Reads the programs that ApplyPass has just filled in, so the state is made anew for each
        // pass.
        state.SetupFromPass(programs);
        state.materialProperties = &shared->properties;
        MeshDrawStreams streams;
        MeshDrawRange range;
        // The tests run left to right: a pass whose programs cannot take instances does not get as
        // far as preparing streams and range, and both must succeed before the draw uses them.
        if (state.IsInstanceable() && PrepareInstancedMeshDraw(source, static_cast<uint32_t>(channels), subMesh, streams, range))
            DrawInstancedMesh(state, *instances, streams, range, static_cast<uint32_t>(channels));
    }
    // Pairs with PrepareMeshDrawSource, and the next line with AcquireSharedData. A return added
    // between those calls and this point would leak the reference.
    source.Release();
    shared->Release();
}

// Payload: material reference at 0, sub-mesh and pass as 16-bit values at 4 and 6, argument buffer
// ID at 8, its offset at 12, property sheet at 16, draw item at 20. The instance count is not in
// the record; it comes from the argument buffer.
void Interpreter::DrawMeshInstancedIndirect(const uint8_t* p)
{
    Mesh* mesh = DrawItemMesh(Get<uint32_t>(p, 20));
    Material* material = nullptr;
    Shader* shader = nullptr;
    DrawPasses passes;
    const int32_t subMesh = Get<int16_t>(p, 4);
    if (mesh == nullptr ||
        !PrepareDraw(Get<uint32_t>(p, 0), Get<int16_t>(p, 6), subMesh, "DrawMeshInstancedIndirect", material, shader, passes))
        return;
    GfxBuffer* arguments = FindComputeDeviceBuffer(Get<uint32_t>(p, 8));
    // Tested before the keyword and the mesh source are set up, so this return leaves nothing to
    // undo.
    if (arguments == nullptr)
        return;
    const ScopedKeyword procedural(m_Context.keywords, kShaderKeywordProceduralInstancingOn);
    const ShaderPropertyStore* sheet = m_Buffer.GetPropertySheet(Get<int32_t>(p, 16));
    MeshDrawSource source;
    PrepareMeshDrawSource(source, *mesh, nullptr);
    if (HasMeshVertexData(source))
        ForEachPass(*material, *shader, passes, [&](uint32_t channels) {
            // The command carries no world matrix, so a mirrored winding or a base instance left
            // by an earlier draw has to be reset, and again for each pass.
            m_Device.SetOddNegativeScale(false);
            ResetDrawBaseInstance(m_Device);
            DrawMeshSubsetIndirect(source, channels, static_cast<uint32_t>(subMesh), sheet, arguments, Get<uint32_t>(p, 12));
        });
    source.Release();
}

void Interpreter::SetGlobalTexture(const uint8_t* p)
{
    const int32_t nameId = Get<int32_t>(p, 0);
    const InstanceID instanceID = RefID(m_Buffer.GetTextureRefs(), Get<uint32_t>(p, 4));
    const BuiltinTargetKind kind = Get<BuiltinTargetKind>(p, 8);
    const int32_t textureName = Get<int32_t>(p, 12);
    // A texture named by its object may be any texture, not only a render texture.
    const bool byObject = kind == -1 || ((kind < kBuiltinTargetCurrentActive || kind >= kBuiltinTargetKindCount) && textureName == -1);
    // Kind -1 goes by the object alone, whatever the name says. When that object is gone, null is
    // passed on as the value; in the other branch a failed Resolve leaves the property as it was.
    if (byObject)
    {
        m_Context.properties.SetTextureByNameId(nameId, FindObjectOfType<Texture>(instanceID));
        return;
    }
    RenderTexture* texture = nullptr;
    if (Resolve(kind, textureName, instanceID, "SetGlobalTexture", texture))
        m_Context.properties.SetTextureByNameId(nameId, texture);
}

// Payload: projection at 0, view at 64, then one byte each at 128 and 129 that says whether the
// projection and the view are to be set. Both matrices are read in any case, but one whose byte is
// 0 is ignored.
void Interpreter::SetViewProjection(const uint8_t* p)
{
    Matrix4x4f projection, view;
    for (int i = 0; i < 16; ++i)
    {
        projection[i] = Get<float>(p, 4 * size_t(i));
        view[i] = Get<float>(p, 64 + 4 * size_t(i));
    }
    const bool hasProjection = p[128] != 0;
    const bool hasView = p[129] != 0;
    if (hasProjection)
        m_Device.SetProjectionMatrix(projection);
    // A command that changes the projection alone has to ask for the combined matrix itself; with
    // a view, setting the view comes last instead.
    if (hasView)
        m_Device.SetViewMatrix(view);
    else if (hasProjection)
        m_Device.UpdateViewProjectionMatrix();
    // Shaders clip and fade against the planes of the matrices in force.
    UpdateCameraWorldClipPlanes(m_Device);
}

// Payload: count at 0, then three arrays of 32 bytes each for the colour references (4), kinds
// (36) and names (68), then the depth identifier at 100 to 108 and three binding values from 112.
// Colour target 2, for example, reads bytes 12, 44 and 76.
void Interpreter::SetRenderTargets(const uint8_t* p)
{
    const int32_t count = Get<int32_t>(p, 0);
    // The count bounds both the local arrays and the reads from the payload, so it is tested
    // before either is touched.
    if (count < 1 || count > kCommandBufferMaxColorTargets)
        return;
    const dynamic_array<InstanceID>& refs = m_Buffer.GetTargetRefs();
    RenderSurfaceHandle colors[kCommandBufferMaxColorTargets] = {};
    RenderTexture* textures[kCommandBufferMaxColorTargets] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        RenderTexture* texture = nullptr;
        // Binding happens once, at the end. A target that cannot be resolved therefore leaves the
        // earlier set fully bound, not half replaced.
        if (!Resolve(Get<BuiltinTargetKind>(p, 36 + 4 * size_t(i)), Get<int32_t>(p, 68 + 4 * size_t(i)),
                     RefID(refs, Get<uint32_t>(p, 4 + 4 * size_t(i))), "SetRenderTarget color buffer", texture))
            return;
        // The surface handle is read a few lines down, so a texture that has not been created yet
        // must be created first.
        if (texture != nullptr && !texture->IsCreated())
            texture->Create();
        textures[i] = texture;
        colors[i] = texture != nullptr ? texture->GetColorSurfaceHandle() : m_Device.GetBackBufferColorSurface();
    }
    RenderTexture* depthTexture = nullptr;
    if (!Resolve(Get<BuiltinTargetKind>(p, 104), Get<int32_t>(p, 108), RefID(refs, Get<uint32_t>(p, 100)), "SetRenderTarget depth buffer",
                 depthTexture))
        return;
    if (depthTexture != nullptr && !depthTexture->IsCreated())
        depthTexture->Create();
    // Depth is resolved separately and may belong to another texture than the colours; null again
    // means the back buffer's surface.
    const RenderSurfaceHandle depth = depthTexture != nullptr ? depthTexture->GetDepthSurfaceHandle() : m_Device.GetBackBufferDepthSurface();
    RenderTexture::SetActiveMultiple(count, colors, depth, Get<int32_t>(p, 112), Get<int32_t>(p, 116), Get<int32_t>(p, 120), kActivateNone,
                                     textures);
    m_TargetChanged = true;
}

void Interpreter::SetRandomWriteTexture(const uint8_t* p)
{
    const int32_t index = Get<int32_t>(p, 0);
    RenderTexture* texture = RefTarget(m_Buffer.GetTargetRefs(), Get<uint32_t>(p, 4));
    // Stays 0 when the texture is missing or lacks the random write flag. The slot is still set
    // with that 0, so the command takes effect in either case.
    TextureID bound = 0;
    if (texture != nullptr && texture->GetDesc().HasFlag(kRTFlagRandomWrite))
        bound = texture->GetTextureID();
    else if (texture != nullptr)
        LogMessageOnce(FormatString("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have random "
                                    "write enabled",
                                    texture->GetName()),
                       kLogModeScriptError, texture->GetInstanceID());
    m_Device.SetRandomWriteTargetTexture(index, bound);
}

// Payload: slot at 0, a byte at 4 that is 0 when the counter is to be reset, the buffer's address
// at 8.
void Interpreter::SetRandomWriteBuffer(const uint8_t* p)
{
    ComputeBuffer* recorded = nullptr;
    std::memcpy(&recorded, p + 8, sizeof(recorded));
    ComputeBuffer* buffer = LiveComputeBuffer(recorded);
    if (buffer == nullptr)
    {
        LogMessageOnce(FormatString("CommandBuffer %s: the compute buffer of SetRandomWriteTarget was released before the buffer ran",
                                    m_Buffer.GetName().c_str()),
                       kLogModeScriptError, 0);
        return;
    }
    // The reset comes before the binding, so the commands that follow start counting from 0.
    if (p[4] == 0)
        buffer->SetCounterValue(0);
    m_Device.SetRandomWriteTargetBuffer(Get<int32_t>(p, 0), buffer->GetDeviceBuffer());
}

// Looks for any kind of texture first, because Resolve only knows render textures and would turn a
// Texture2D into null. On failure out is null.
bool Interpreter::ResolveTexture(uint32_t ref, BuiltinTargetKind kind, int32_t nameId, const char* purpose, Texture*& out)
{
    out = FindObjectOfType<Texture>(RefID(m_Buffer.GetTextureRefs(), ref));
    if (out != nullptr)
        return true;
    RenderTexture* resolved = nullptr;
    const bool found = Resolve(kind, nameId, RefID(m_Buffer.GetTextureRefs(), ref), purpose, resolved);
    out = resolved;
    return found;
}

// Payload: the source's identifier, element, mip and region from 0 to 35, the destination's from
// 36 to 63 in the same order but without a size, and the mode at 64. Fields that a mode does not
// use are not read.
void Interpreter::CopyTexture(const uint8_t* p)
{
    Texture* source = nullptr;
    Texture* destination = nullptr;
    if (!ResolveTexture(Get<uint32_t>(p, 0), Get<BuiltinTargetKind>(p, 4), Get<int32_t>(p, 8), "Copy source", source) ||
        !ResolveTexture(Get<uint32_t>(p, 36), Get<BuiltinTargetKind>(p, 40), Get<int32_t>(p, 44), "Copy destination", destination))
        return;
    // The copies check their textures and regions themselves, with their messages.
    switch (Get<CommandBufferCopyMode>(p, 64))
    {
        // The namespace is needed: without it the name would find this member function instead of
        // the free one.
        case kCommandBufferCopyWhole: morix::CopyTexture(source, destination); break;
        case kCommandBufferCopyElement: CopyTextureSliceAllMips(source, Get<int32_t>(p, 12), destination, Get<int32_t>(p, 48)); break;
        case kCommandBufferCopyElementMip: CopyTextureSlice(source, Get<int32_t>(p, 12), Get<int32_t>(p, 16), destination, Get<int32_t>(p, 48), Get<int32_t>(p, 52)); break;
        case kCommandBufferCopyRegion:
            CopyTextureRect(source, Get<int32_t>(p, 12), Get<int32_t>(p, 16), Get<int32_t>(p, 20), Get<int32_t>(p, 24), Get<int32_t>(p, 28),
                            Get<int32_t>(p, 32), destination, Get<int32_t>(p, 48), Get<int32_t>(p, 52), Get<int32_t>(p, 56), Get<int32_t>(p, 60));
            break;
        default: break;
    }
}

// Payload: texture reference at 0, kind at 4, name at 8, mode at 12. Textures that do not have the
// shadow map format are passed over without a message.
void Interpreter::SetShadowSamplingMode(const uint8_t* p)
{
    const uint32_t ref = Get<uint32_t>(p, 0);
    RenderTexture* texture = RefTarget(m_Buffer.GetTextureRefs(), ref);
    if (texture == nullptr &&
        !Resolve(Get<BuiltinTargetKind>(p, 4), Get<int32_t>(p, 8), RefID(m_Buffer.GetTextureRefs(), ref), "Shadowmap", texture))
        return;
    if (texture == nullptr || texture->GetColorFormat() != kRTFormatShadowmap)
        return;
    const CommandBufferShadowSamplingMode mode = Get<CommandBufferShadowSamplingMode>(p, 12);
    // The filter is saved only on a change of texture. A second command on the same map would
    // otherwise save the nearest filter that the first one set, and Epilogue would put that back
    // as the original.
    if (m_ShadowSampled != texture)
        m_ShadowSampledFilter = static_cast<TextureFilterMode>(texture->GetSettings().filterMode);
    texture->SetShadowSamplingMode(static_cast<int32_t>(mode));
    m_ShadowSampled = texture;
    // Raw depths are read as plain values, and a linear filter would blend neighbouring depths
    // into ones that no surface has.
    if (mode == kCommandBufferShadowRawDepth)
        texture->SetFilterMode(kTexFilterNearest);
}

// Payload: shader ID at 0, kernel at 4, parameter name at 8, then the texture's ID, kind and name
// at 12, 16 and 20. The IDs stand in the record itself and not in the buffer's reference lists.
void Interpreter::SetComputeTextureParam(const uint8_t* p)
{
    ComputeShader* shader = FindObjectOfType<ComputeShader>(Get<InstanceID>(p, 0));
    if (shader == nullptr)
        return;
    const InstanceID instanceID = Get<InstanceID>(p, 12);
    Texture* texture = FindObjectOfType<Texture>(instanceID);
    if (texture == nullptr)
    {
        RenderTexture* resolved = nullptr;
        if (Resolve(Get<BuiltinTargetKind>(p, 16), Get<int32_t>(p, 20), instanceID, "SetComputeTextureParam", resolved))
            texture = resolved;
    }
    // Reached when the object is gone, when Resolve failed and when it answered with null. The
    // black texture then takes the place, so the parameter does not keep what an earlier command
    // set.
    if (texture == nullptr)
        texture = BuiltinBlackTexture();
    if (texture != nullptr)
        shader->SetTextureParam(Get<uint32_t>(p, 4), Get<int32_t>(p, 8), texture->GetTextureID(), texture->GetDimension());
}

void Interpreter::DispatchCompute(const uint8_t* p)
{
    ComputeShader* shader = FindObjectOfType<ComputeShader>(Get<InstanceID>(p, 0));
    if (shader == nullptr)
        return;
    const uint32_t kernel = Get<uint32_t>(p, 4);
    const uint32_t handle = Get<uint32_t>(p, 20);
    // Handle 0 marks a direct dispatch with its three group counts at 8, 12 and 16. Any other
    // value is the ID of an argument buffer, read from the offset at 24, and the counts are
    // ignored.
    if (handle == 0)
    {
        shader->DispatchKernel(kernel, Get<uint32_t>(p, 8), Get<uint32_t>(p, 12), Get<uint32_t>(p, 16));
        return;
    }
    ComputeBuffer* arguments = ComputeBuffer::FindLiveBufferWithId(handle);
    if (arguments == nullptr)
    {
        LogMessageOnce(FormatString("CommandBuffer %s: the argument buffer of DispatchCompute was released before the buffer ran",
                                    m_Buffer.GetName().c_str()),
                       kLogModeScriptError, 0);
        return;
    }
    shader->DispatchKernelIndirect(kernel, arguments->GetDeviceBuffer(), Get<uint32_t>(p, 24));
}

void Interpreter::CopyCounterValue(const uint8_t* p)
{
    ComputeBuffer* recorded[2] = {};
    std::memcpy(&recorded[0], p, sizeof(recorded[0]));
    std::memcpy(&recorded[1], p + 8, sizeof(recorded[1]));
    ComputeBuffer* live[2] = {LiveComputeBuffer(recorded[0]), LiveComputeBuffer(recorded[1])};
    // A null address recorded as such is passed on to CopyCount. Only an address that was set and
    // is no longer in the live list counts as released.
    if ((recorded[0] != nullptr && live[0] == nullptr) || (recorded[1] != nullptr && live[1] == nullptr))
    {
        LogMessageOnce(FormatString("CommandBuffer %s: a compute buffer of CopyCounterValue was released before the buffer ran",
                                    m_Buffer.GetName().c_str()),
                       kLogModeScriptError, 0);
        return;
    }
    ComputeBuffer::CopyCount(live[0], live[1], Get<uint32_t>(p, 16));
}

// The address is compared with the fences the buffer retains and returned only on a match, so the
// callers can use it as a pointer. The retained reference also keeps the fence alive for the run.
GpuFenceRecord* Interpreter::RetainedFence(const uint8_t* p) const
{
    GpuFenceRecord* fence = nullptr;
    std::memcpy(&fence, p, sizeof(fence));
    for (size_t i = 0; i < m_Buffer.GetRetainedFenceCount(); ++i)
        if (m_Buffer.GetRetainedFence(i) == fence)
            return fence;
    return nullptr;
}

// Payload: reference at 0, kind at 4, name at 8, three binding values from 12. If the target
// cannot be resolved, the bound one stays and the commands that follow draw into it.
void Interpreter::SetRenderTarget(const uint8_t* p)
{
    RenderTexture* target = nullptr;
    if (Resolve(Get<BuiltinTargetKind>(p, 4), Get<int32_t>(p, 8), RefID(m_Buffer.GetTargetRefs(), Get<uint32_t>(p, 0)), "SetRenderTarget",
                target))
    {
        RenderTexture::SetActive(target, Get<int32_t>(p, 12), Get<int32_t>(p, 16), Get<int32_t>(p, 20));
        m_TargetChanged = true;
    }
}

// Payload: source at 0 to 8, destination at 12 to 20, material reference at 24, 16-bit pass at 28,
// and two vectors at 32 and 40 that only the blit without a material uses.
void Interpreter::Blit(const uint8_t* p)
{
    // The source may be a texture of any kind (a script's Texture2D), not only a target.
    Texture* source = nullptr;
    const bool haveSource = ResolveTexture(Get<uint32_t>(p, 0), Get<BuiltinTargetKind>(p, 4), Get<int32_t>(p, 8), "Blit source", source);
    RenderTexture* destination = RefTarget(m_Buffer.GetTargetRefs(), Get<uint32_t>(p, 12));
    bool haveDestination = destination != nullptr;
    if (!haveDestination)
        haveDestination = Resolve(Get<BuiltinTargetKind>(p, 16), Get<int32_t>(p, 20), RefID(m_Buffer.GetTargetRefs(), Get<uint32_t>(p, 12)),
                                  "Blit destination", destination);
    if (!haveSource || !haveDestination)
        return;
    // A blit to the current target stays on the slice that is bound now; any other destination is
    // written at slice 0.
    const int32_t depthSlice = Get<int32_t>(p, 16) == kBuiltinTargetCurrentActive ? m_Device.GetActiveDepthSlice() : 0;
    if (const uint32_t materialRef = Get<uint32_t>(p, 24); materialRef != kCommandBufferNoMaterial)
    {
        // A material destroyed since recording makes the blit do nothing.
        Material* material = RefMaterial(materialRef);
        if (material == nullptr)
            return;
        static const FastPropertyName mainTexture("_MainTex");
        // The source is bound as the main texture only when there is one and the material has such
        // a property; otherwise the material draws with what it already holds.
        const BlitFlags flags =
            source != nullptr && material->HasProperty(mainTexture) ? kBlitBindDestination | kBlitSetMainTexture : kBlitBindDestination;
        BlitWithMaterialPass(m_Context, source, destination, depthSlice, *material, Get<int16_t>(p, 28), flags);
        m_TargetChanged = true;
        return;
    }
    BlitTexture(m_Context, source, destination, depthSlice, Vector2f(Get<float>(p, 32), Get<float>(p, 36)),
                Vector2f(Get<float>(p, 40), Get<float>(p, 44)));
    m_TargetChanged = true;
}

void Interpreter::ClearRenderTarget(const uint8_t* p)
{
    const ColorRGBA color(Get<float>(p, 0), Get<float>(p, 4), Get<float>(p, 8), Get<float>(p, 12));
    // The argument order differs from the payload: the value at 24 goes in before the one at 20,
    // and the properties stand between them.
    ClearActiveTarget(static_cast<GfxClearFlags>(Get<uint32_t>(p, 16)), color, Get<uint32_t>(p, 24), &AsPropertyBlock(m_Context.properties),
                      Get<float>(p, 20));
}

void Interpreter::GetTemporaryRT(const uint8_t* p)
{
    RenderTextureDesc desc;
    // The filter mode begins at byte 52, so the description copied from byte 4 has 48 bytes of
    // room. A larger RenderTextureDesc would read into the filter mode and needs a new record
    // layout.
    std::memcpy(&desc, p + 4, sizeof(desc));
    // Stereo use is decided when the buffer runs, not when it is recorded, so one buffer can serve
    // both stereo and other views.
    if (p[56] != 0)
        desc.vrUsage = m_Device.GetSinglePassStereo() != 0 ? 2 : 0;
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    RenderTexture* texture = pool != nullptr ? pool->Get(desc) : nullptr;
    // Without a texture no pair is added, so a later command that uses the name gets Resolve's
    // warning.
    if (texture == nullptr)
        return;
    const int32_t nameId = Get<int32_t>(p, 0);
    texture->SetFilterMode(static_cast<TextureFilterMode>(Get<int32_t>(p, 52)));
    // The pair is what lets later commands find the texture by name and what returns it to the
    // pool, by a release command or by the caller's release after the run.
    if (dynamic_array<TempRTPair>* list = m_Buffer.GetActiveTempRTs())
        list->push_back(TempRTPair{nameId, texture});
    m_Context.properties.SetTextureByNameId(nameId, texture);
}

void Interpreter::ReleaseTemporaryRT(const uint8_t* p)
{
    dynamic_array<TempRTPair>* list = m_Buffer.GetActiveTempRTs();
    TempRTPair* pair = m_Buffer.FindTempRTPair(Get<int32_t>(p, 0));
    if (list == nullptr || pair == nullptr)
        return;
    // The texture goes back to the pool before its pair is overwritten, since the pair is the
    // place its pointer is read from.
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance(); pool != nullptr && pair->texture != nullptr)
        pool->Release(pair->texture);
    *pair = list->back();
    // The last pair has just been copied over the removed one, so removal needs no shifting but
    // changes the order: releasing A from A, B, C leaves C, B. Pointers into the list must not be
    // kept across this.
    list->pop_back();
}

void Interpreter::SetGlobalVector(const uint8_t* p)
{
    const int32_t nameId = Get<int32_t>(p, 0);
    const Vector4f value(Get<float>(p, 4), Get<float>(p, 8), Get<float>(p, 12), Get<float>(p, 16));
    // The ID holds a kind and an index. Built-in vectors live in the device's own values, where
    // the index finds them; other names go to the global property store. A built-in ID whose index
    // is too large matches neither branch and is dropped.
    const int32_t index = nameId & static_cast<int32_t>(FastPropertyName::kIndexMask);
    if (FastPropertyName::IsBuiltinVectorId(nameId) && index < kShaderVectorCount)
        m_Device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = value;
    else if (!FastPropertyName::IsBuiltinVectorId(nameId))
        m_Context.properties.SetVector(nameId, value, kShaderPropertyFlagsNone);
}

void Interpreter::SetGlobalMatrix(const uint8_t* p)
{
    const int32_t nameId = Get<int32_t>(p, 0);
    Matrix4x4f value;
    // The name takes the first 4 bytes, so element i is at 4 + 4 * i and the matrix ends at byte
    // 68. The choice of destination below follows SetGlobalVector.
    for (int i = 0; i < 16; ++i)
        value[i] = Get<float>(p, 4 + 4 * size_t(i));
    const int32_t index = nameId & static_cast<int32_t>(FastPropertyName::kIndexMask);
    if (FastPropertyName::IsBuiltinMatrixId(nameId) && index < kShaderMatrixCount)
        m_Device.GetBuiltinParamValues().GetWritableMatrix(static_cast<BuiltinShaderMatrix>(index)) = value;
    else if (!FastPropertyName::IsBuiltinMatrixId(nameId))
        m_Context.properties.SetMatrix(nameId, value, kShaderPropertyFlagsNone);
}

void Interpreter::IssuePluginCommand(int32_t code, const uint8_t* p)
{
    void* callback = nullptr;
    std::memcpy(&callback, p, sizeof(callback));
    // A stream is not trusted with addresses: only the callbacks the buffer recorded run.
    if (callback == nullptr || !m_Buffer.IsRecordedPluginCallback(callback))
    {
        LogMessageOnce(FormatString("Command buffer %s: command %d names a native callback the buffer did not record; skipped",
                                    m_Buffer.GetName().c_str(), code),
                       kLogModeScriptError, 0);
        return;
    }
    // The command code decides which function type the address is cast to and how the bytes from 8
    // on are read. RunCommand sends four codes here, so the last branch stands for the custom
    // texture update.
    if (code == kRenderCommandIssuePluginCustomBlit)
        PluginCustomBlit(reinterpret_cast<PluginEventAndDataFunction>(callback), p);
    else if (code == kRenderCommandIssuePluginEvent)
        m_Device.IssuePluginEventWithCallback(reinterpret_cast<PluginEventFunction>(callback), Get<int32_t>(p, 8));
    else if (code == kRenderCommandIssuePluginEventAndData)
        m_Device.IssuePluginEventAndData(reinterpret_cast<PluginEventAndDataFunction>(callback), Get<int32_t>(p, 8), 0, Get<void*>(p, 16));
    else
        m_Device.IssuePluginCustomTextureUpdate(reinterpret_cast<PluginTextureUpdateFunction>(callback), Get<uint32_t>(p, 8),
                                                Get<uint32_t>(p, 12));
}

void Interpreter::SetGlobalArray(int32_t code, const uint8_t* p)
{
    // The run loop has checked that the tail lies within the stream.
    const ShaderPropertyKind kind = code == kRenderCommandSetGlobalFloatArray    ? kShaderPropertyFloat
                                    : code == kRenderCommandSetGlobalVectorArray ? kShaderPropertyVector
                                                                                 : kShaderPropertyMatrix;
    const uint32_t count = Get<uint32_t>(p, 4);
    // Compared as unsigned before the cast, since a count above the int32 range would turn
    // negative. Values beyond the cap are not set, but Run steps over the whole recorded tail, so
    // the next command is still found.
    const int32_t capped =
        static_cast<int32_t>(count > uint32_t(ShaderPropertyStore::kMaxArrayCount) ? ShaderPropertyStore::kMaxArrayCount : count);
    // The values start right after the fixed part of the payload. A count of 0 leaves the property
    // as it was.
    if (capped > 0)
        m_Context.properties.SetFloatArray(Get<int32_t>(p, 0), kind, p + kCommandPayloadSizes[code], capped);
}

// The caller must have checked that the payload and any tail lie within the stream, since the
// handlers read without bounds tests. A new command needs a case here, a payload size in the table
// and, with a variable tail, an element size.
void Interpreter::RunCommand(int32_t code, const uint8_t* p)
{
    switch (code)
    {
        case kRenderCommandDrawRenderer: DrawRenderer(p); break;
        case kRenderCommandDrawMesh: DrawMesh(p); break;
        case kRenderCommandDrawProcedural: DrawProceduralCommand(p, false); break;
        case kRenderCommandDrawProceduralIndirect: DrawProceduralCommand(p, true); break;
        case kRenderCommandDrawMeshInstanced: DrawMeshInstanced(p); break;
        case kRenderCommandDrawMeshInstancedIndirect: DrawMeshInstancedIndirect(p); break;
        case kRenderCommandSetRenderTarget: SetRenderTarget(p); break;
        case kRenderCommandSetRenderTargets: SetRenderTargets(p); break;
        case kRenderCommandSetViewport:
            m_Device.SetViewport(RectInt(Get<int32_t>(p, 0), Get<int32_t>(p, 4), Get<int32_t>(p, 8), Get<int32_t>(p, 12)));
            break;
        case kRenderCommandBlit: Blit(p); break;
        case kRenderCommandClearRenderTarget: ClearRenderTarget(p); break;
        case kRenderCommandGetTemporaryRT: GetTemporaryRT(p); break;
        case kRenderCommandReleaseTemporaryRT: ReleaseTemporaryRT(p); break;
        case kRenderCommandSetGlobalFloat:
            m_Context.properties.SetFloat(Get<int32_t>(p, 0), kShaderPropertyFlagsNone, Get<float>(p, 4));
            break;
        case kRenderCommandSetGlobalVector: SetGlobalVector(p); break;
        case kRenderCommandSetGlobalMatrix: SetGlobalMatrix(p); break;
        case kRenderCommandSetShaderKeyword:
            if (p[4] != 0)
                m_Context.keywords.Enable(Get<int32_t>(p, 0));
            else
                m_Context.keywords.Disable(Get<int32_t>(p, 0));
            break;
        case kRenderCommandSetGlobalDepthBias: m_Device.SetGlobalDepthBias(Get<float>(p, 0), Get<float>(p, 4)); break;
        case kRenderCommandSetGlobalTexture: SetGlobalTexture(p); break;
        case kRenderCommandSetComputeParam:
            // The shader is looked up by ID and the command is dropped when it is gone. Its values
            // follow the fixed payload, and Run has measured them against the stream with the same
            // count at 8.
            if (ComputeShader* shader = FindObjectOfType<ComputeShader>(Get<InstanceID>(p, 0)))
                shader->SetValueParam(Get<int32_t>(p, 4), Get<uint32_t>(p, 8), p + kCommandPayloadSizes[code]);
            break;
        case kRenderCommandSetComputeTextureParam: SetComputeTextureParam(p); break;
        case kRenderCommandSetComputeBufferParam:
            if (ComputeShader* shader = FindObjectOfType<ComputeShader>(Get<InstanceID>(p, 0)))
                shader->SetBufferParam(Get<uint32_t>(p, 4), Get<int32_t>(p, 8), Get<uint32_t>(p, 12));
            break;
        case kRenderCommandDispatchCompute: DispatchCompute(p); break;
        case kRenderCommandCopyCounterValue: CopyCounterValue(p); break;
        case kRenderCommandClearRandomWriteTargets: m_Device.ClearRandomWriteTargets(); break;
        case kRenderCommandSetRandomWriteTexture: SetRandomWriteTexture(p); break;
        case kRenderCommandSetRandomWriteBuffer: SetRandomWriteBuffer(p); break;
        case kRenderCommandCopyTexture: CopyTexture(p); break;
        case kRenderCommandSetShadowSamplingMode: SetShadowSamplingMode(p); break;
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandIssuePluginEventAndData:
        case kRenderCommandIssuePluginCustomBlit:
        case kRenderCommandIssuePluginCustomTextureUpdate: IssuePluginCommand(code, p); break;
        case kRenderCommandSetGlobalBuffer:
            m_Context.properties.SetBuffer(Get<int32_t>(p, 0), Get<int32_t>(p, 4), kShaderPropertyFlagsNone);
            break;
        case kRenderCommandGenerateMips:
            if (RenderTexture* texture = FindObjectOfType<RenderTexture>(Get<InstanceID>(p, 0)))
                texture->GenerateMips();
            break;
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray: SetGlobalArray(code, p); break;
        case kRenderCommandSetViewProjection: SetViewProjection(p); break;
        case kRenderCommandCreateGPUFence:
            // InsertGpuFence is reached only with a fence this buffer retains; any other address
            // is passed over without a message.
            if (GpuFenceRecord* fence = RetainedFence(p))
                m_Device.InsertGpuFence(fence);
            break;
        case kRenderCommandWaitOnGPUFence:
            if (GpuFenceRecord* fence = RetainedFence(p))
                m_Device.WaitOnGpuFence(fence);
            break;
        default:
            // Codes without a recording call here yet pass over their payload without effect.
            break;
    }
}

// Payload: callback at 0, command at 8, source kind, name and ID at 12, 16 and 20, the
// destination's at 24, 28 and 32, then two values for the plug-in at 36 and 40.
void Interpreter::PluginCustomBlit(PluginEventAndDataFunction callback, const uint8_t* p)
{
    // Each identifier's object first, else what its kind and name resolve to.
    Texture* source = FindObjectOfType<Texture>(Get<InstanceID>(p, 20));
    if (source == nullptr)
    {
        RenderTexture* resolved = nullptr;
        if (!Resolve(Get<BuiltinTargetKind>(p, 12), Get<int32_t>(p, 16), Get<InstanceID>(p, 20), "Plugin Custom Blit Source", resolved))
            return;
        source = resolved;
    }
    RenderTexture* destination = FindObjectOfType<RenderTexture>(Get<InstanceID>(p, 32));
    if (destination == nullptr &&
        !Resolve(Get<BuiltinTargetKind>(p, 24), Get<int32_t>(p, 28), Get<InstanceID>(p, 32), "Plugin Custom Blit Destination", destination))
        return;
    PluginCustomBlitParams params;
    params.command = Get<uint32_t>(p, 8);
    params.source = source != nullptr ? source->GetTextureID() : 0;
    // Here a missing destination is handed on as a null surface and is not replaced by the back
    // buffer, as SetRenderTargets would do.
    params.destination = destination != nullptr ? destination->GetColorSurfaceHandle() : nullptr;
    params.commandParam = Get<uint32_t>(p, 36);
    params.commandFlags = Get<uint32_t>(p, 40);
    m_Device.IssuePluginCustomBlit(callback, &params);
}

// Walks the stream one command at a time: align, read the code, measure the payload and any tail,
// and only then run it. An error leaves the loop with break and not with return, so Epilogue still
// puts the state back after a stream that ends badly.
void Interpreter::Run()
{
    const AlignedByteBuffer& stream = m_Buffer.GetStream();
    // The pointer and length are taken once for the whole run, so nothing that runs here may
    // record into this buffer; a grown stream could have moved.
    const uint8_t* bytes = stream.data();
    const size_t length = stream.size();
    Prologue();
    // A value that no command has, so a message about the first command shows that none came
    // before it.
    int32_t previous = kRenderCommandCount;
    bool reportedAsync = false;
    size_t offset = 0;
    while (true)
    {
        // Codes start at multiples of 4: a command that ended at 21 is followed by one at 24.
        // Fewer than 4 bytes left after that is the normal end.
        offset = (offset + 3) & ~size_t(3);
        if (offset + 4 > length)
            break;
        const int32_t code = Get<int32_t>(bytes, offset);
        // An unknown code has no known payload size, so the next command cannot be found and the
        // run has to stop. The test also guards the size table, which the code indexes below.
        if (code < 0 || code >= kRenderCommandCount)
        {
            LogMessageOnce(FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", code, previous,
                                        m_Buffer.GetName().c_str()),
                           kLogModeScriptError, 0);
            break;
        }
        const size_t alignment = GetCommandPayloadAlignment(code);
        // Rounds up to the payload's alignment, which must be a power of two for the mask to work.
        // With a code at 4 and an alignment of 8 the payload starts at 8; with a code at 8, the 4
        // bytes after it are skipped and it starts at 16.
        const size_t payload = (offset + 4 + alignment - 1) & ~(alignment - 1);
        size_t end = payload + kCommandPayloadSizes[code];
        if (end > length)
        {
            MORIX_LOG_ERROR("Command buffer %s: command %d runs past the end of its stream", m_Buffer.GetName().c_str(), code);
            break;
        }
        if (const size_t element = GetCommandTailElementSize(code); element != 0)
        {
            // The count sits at 8 for the compute parameters, at 4 for the array globals.
            const uint32_t count = Get<uint32_t>(bytes, payload + (code == kRenderCommandSetComputeParam ? 8 : 4));
            // The product is made in 64 bits, since in 32 bits a count of 67108864 with elements
            // of 64 bytes would wrap to 0 and pass. The subtraction cannot wrap, because end was
            // found to be within length just above.
            if (static_cast<uint64_t>(count) * element > length - end)
            {
                MORIX_LOG_ERROR("Command buffer %s: command %d runs past the end of its stream", m_Buffer.GetName().c_str(), code);
                break;
            }
            end += static_cast<size_t>(count) * element;
        }
        if (m_Parameters.queueType != kCommandBufferGraphicsQueue && !IsAsyncSuitable(code) && !reportedAsync)
        {
            LogMessageOnce(
                FormatString("Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed "
                             "in async compute: (previous command: %d)",
                             m_Buffer.GetName().c_str(), code, previous),
                kLogModeScriptError, 0);
            reportedAsync = true;
        }
        // Runs only after the size checks. The next offset comes from the measured end and not
        // from the handler, so a handler that returns early does not upset the walk.
        RunCommand(code, bytes + payload);
        previous = code;
        offset = end;
    }
    Epilogue();
}
} // namespace

// Leaves the buffer's temporaries alive, so a caller has to release them once the last run that
// may use them is over.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, const CommandBufferExecutionParameters& parameters)
{
    // An empty buffer saves and restores nothing.
    if (buffer.GetSizeInBytes() == 0 || parameters.context == nullptr)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    Interpreter interpreter(buffer, parameters, *device);
    interpreter.Run();
}

// Runs a buffer at once, outside any camera's render. No camera is given, so built-in targets come
// from the manager's current camera if there is one. Without a global shader context nothing
// happens.
void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer, int32_t queueType)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (context == nullptr)
        return;
    // Renderer draws read the renderers' transforms, which may have moved since the last cull.
    RenderableScene* scene = GetRenderableScenePtr();
    RendererTransformSync* sync = GetRendererTransformSyncPtr();
    // Has to come before the run, because Prologue builds the renderers' nodes from the transforms
    // as they stand then.
    if (scene != nullptr && sync != nullptr)
        sync->UpdateChangedRenderers(*scene);
    // Handed over in the parameters, so the interpreter does not make one of its own. It must live
    // until the run ends, as the draws read their nodes from it.
    RenderNodeQueue queue(kMemTempAlloc);
    CommandBufferExecutionParameters parameters;
    parameters.context = context;
    parameters.nodeQueue = &queue;
    parameters.queueType = queueType;
    ExecuteCommandBuffer(buffer, parameters);
    // No camera render follows that would release them later, so temporaries which the commands
    // left unreleased go back here.
    buffer.ReleaseTemporaries();
}
} // namespace morix
