/*
 * Draws a degenerate triangle for a shader pass and keyword set, so that the device meets the
 * programs before real content needs them. Both warm-ups share one path: BeginWarmup opens a frame
 * and fills the vertex chunk, WarmupShaderPass applies a pass and draws that chunk, and EndWarmup
 * puts the device back. The chunk reaches the draw through s_CurrentWarmup, set only while drawing
 * is possible, so a pass applied outside a warm-up draws nothing. Once BeginWarmup has returned
 * true, EndWarmup must follow even if nothing was drawn, because the frame may have been begun
 * here.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderWarmup.h"

#include <cstring>
#include <set>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix
{
// The two constants come from different headers. If they drifted apart, WarmupShaderPass would
// test the wrong keyword, so the build stops instead.
static_assert(kShaderKeywordInstancingOn == kInstancingOnKeyword, "the warm-up's instancing keyword is the built-in one");

namespace
{
// Position, normal, colour, texture coordinates 0 and 1, tangent: 60 bytes a vertex.
PredefinedVertexLayout s_WarmupLayout(kWarmupVertexChannels);

constinit UpCallSlot<const ShaderWarmupInstancingHooks*> s_InstancingHooks;

constexpr uint32_t kWarmupVertexCount = 3;

// The open warm-up: its device, its chunk and what it must undo.
struct WarmupFrame
{
    GfxDevice* device = nullptr;
    DynamicGeometryBuffer* buffer = nullptr;
    DynamicGeometryChunkHandle chunk;
    // Set only when BeginFrame was called here; EndWarmup must leave a frame that was already open
    // to its owner.
    bool begunFrame = false;
    // True once the chunk is filled and the matrices are replaced. The three saved matrices below
    // hold device state only then.
    bool drawing = false;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
};
// Points at a WarmupFrame on the caller's stack, so EndWarmup has to clear it before that frame
// goes out of scope. It is a single slot: one warm-up is open at a time.
constinit WarmupFrame* s_CurrentWarmup = nullptr;

using WarmedSet = std::set<const void*, std::less<const void*>, LabelledAllocator<const void*, kMemTempAlloc>>;

// Opens the frame and the chunk (steps shared by both warm-ups); false when there is no device
// or it cannot render (the frame then closed again). drawing stays false on the null device or
// a refused chunk.
bool BeginWarmup(WarmupFrame& frame)
{
    frame.device = CurrentOrMainGfxDevice();
    if (frame.device == nullptr)
        return false;
    GfxDevice& device = *frame.device;
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        frame.begunFrame = true;
        // Checked only for a frame begun here. The frame is closed on the spot because callers
        // return on false without calling EndWarmup.
        if (!device.IsValidState())
        {
            device.EndFrame();
            frame.begunFrame = false;
            return false;
        }
    }
    // True with drawing still false: the caller goes on to EndWarmup, which closes the frame begun
    // above.
    if (device.GetRenderer() == GfxDeviceRenderer::Null)
        return true;
    frame.buffer = device.GetDynamicGeometryBuffer();
    if (frame.buffer == nullptr || !frame.buffer->GetChunkMode2(kWarmupVertexStride, kWarmupVertexCount, 0, kPrimitiveTriangles, frame.chunk))
        return true;
    // 60 * 3 = 180 bytes. With all three vertices equal the triangle has no area, yet the draw
    // still uses the bound programs. The bytes are written before ReleaseChunk; later draws reuse
    // the released chunk.
    std::memset(frame.chunk.vertexData, 0, kWarmupVertexStride * kWarmupVertexCount);
    frame.buffer->ReleaseChunk(frame.chunk, kWarmupVertexCount, 0);
    // Read before the replacements below, since EndWarmup restores exactly these values.
    frame.world = device.GetWorldMatrix();
    frame.view = device.GetViewMatrix();
    frame.projection = device.GetProjectionMatrix();
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    frame.drawing = true;
    s_CurrentWarmup = &frame;
    return true;
}

// Undoes BeginWarmup in reverse order: the matrices while the frame is still open, then the frame.
// Each part has its own flag, so a frame begun without getting a chunk is still ended.
void EndWarmup(WarmupFrame& frame)
{
    if (frame.device == nullptr)
        return;
    if (frame.drawing)
    {
        frame.device->SetProjectionMatrix(frame.projection);
        frame.device->SetViewMatrix(frame.view);
        frame.device->SetWorldMatrix(frame.world);
        s_CurrentWarmup = nullptr;
    }
    if (frame.begunFrame)
        frame.device->EndFrame();
}

// One chunk serves every draw of a warm-up. channelMask is what the applied pass returned and
// selects the vertex declaration, while kWarmupVertexChannels tells what the chunk holds.
void DrawWarmupChunk(uint32_t channelMask)
{
    WarmupFrame* frame = s_CurrentWarmup;
    VertexLayout* layout = s_WarmupLayout.GetLayout();
    if (frame == nullptr || layout == nullptr)
        return;
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
    frame->buffer->DrawChunk(frame->chunk, channelMask, kWarmupVertexChannels, declaration, nullptr, 0);
}

// The instance count the programs see, through the constant-buffer call with no buffers.
void SetWarmupInstanceCount(GfxDevice& device, uint32_t count) { device.SetConstantBuffers(0, nullptr, nullptr, count); }

ShaderPropertyStore* DefaultsOf(Shader& shader)
{
    ShaderRuntime* runtime = shader.GetRuntime();
    return runtime != nullptr ? runtime->GetDefaultProperties() : nullptr;
}
} // namespace

void SetShaderWarmupInstancingHooks(const ShaderWarmupInstancingHooks* hooks) { s_InstancingHooks.Set(hooks); }

const ShaderWarmupInstancingHooks* GetShaderWarmupInstancingHooks() { return s_InstancingHooks.Get(); }

bool WarmupShaderPass(Shader& shader, ShaderPass& pass, ShaderPassContext& state)
{
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    const int32_t channelMask = pass.Apply(0, DefaultsOf(shader), state, &shader, 0, nullptr, programs, nullptr);
    // Tested before the cast: as an unsigned mask, -1 would become 0xFFFFFFFF and ask for every
    // channel.
    if (channelMask == -1)
        return false;
    const uint32_t channels = static_cast<uint32_t>(channelMask);

    const ShaderWarmupInstancingHooks* hooks = s_InstancingHooks.Get();
    // The keyword alone is not enough: the pass needs an instancing variant and the hooks must
    // report support. If one condition fails, the variant gets the single plain draw at the end.
    const bool instancing = state.keywords.IsEnabled(kInstancingOnKeyword) && pass.HasInstancingVariant() && hooks != nullptr &&
                            hooks->IsGPUInstancingSupported != nullptr && hooks->IsGPUInstancingSupported();
    if (instancing)
    {
        GfxDevice* device = s_CurrentWarmup != nullptr ? s_CurrentWarmup->device : CurrentOrMainGfxDevice();
        int32_t maxInstances = 0;
        const bool prepared = hooks->PrepareBatch != nullptr && hooks->PrepareBatch(programs, &shader, maxInstances);
        if (prepared && device != nullptr)
        {
            // Steps of 32, the last cut to the limit. With maxInstances 100 the counts are 32, 64,
            // 96 and 100 (128 is below 132 and is cut); with 64 they are 32 and 64; with 0 there
            // is no draw.
            for (int32_t count = 32; count < maxInstances + 32; count += 32)
            {
                SetWarmupInstanceCount(*device, static_cast<uint32_t>(count < maxInstances ? count : maxInstances));
                DrawWarmupChunk(channels);
            }
        }
        // Back to 0, so that the last count does not stay set for later draws. This also runs when
        // no batch was prepared, whereas ReleaseBatch is only for a prepared one.
        if (device != nullptr)
            SetWarmupInstanceCount(*device, 0);
        if (prepared && hooks->ReleaseBatch != nullptr)
            hooks->ReleaseBatch();
        // True even when PrepareBatch refused and nothing was drawn: the result tells that the
        // pass was applied.
        return true;
    }
    DrawWarmupChunk(channels);
    return true;
}

void WarmupShaderVariants(const ShaderVariantCollection& collection)
{
    WarmupFrame frame;
    if (!BeginWarmup(frame))
        return;
    if (frame.drawing)
    {
        // A private copy of the global context, so that the keywords set for each variant do not
        // end up in the global one.
        ShaderPassContext local(kMemTempAlloc);
        if (const ShaderPassContext* global = GetGlobalShaderPassContext())
            local.CopyFrom(*global);
        dynamic_array<ShaderPass*> passes(kMemTempAlloc);
        for (const auto& [id, variants] : collection.GetShaders())
        {
            Shader* shader = PPtr<Shader>::FromInstanceID(id).Get();
            ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
            // A listed id may give no shader, or one without a runtime; its variants are skipped
            // and the other shaders go on.
            if (runtime == nullptr)
                continue;
            for (const ShaderVariant& variant : variants)
            {
                if (!IsValidVariantPassType(variant.passType))
                    continue;
                const int32_t maximumLOD = GetGlobalMaximumShaderLOD();
                // Emptied for each variant, otherwise passes matched for the previous pass type
                // would be drawn again.
                passes.clear();
                for (const SubShader* subShader : runtime->GetSubShaders())
                {
                    if (subShader->GetLOD() > maximumLOD)
                        continue;
                    for (ShaderPass* pass : subShader->GetPasses())
                        if (pass->GetLightMode() == variant.passType)
                            passes.push_back(pass);
                }
                for (ShaderPass* pass : passes)
                {
                    if (pass->GetKind() != kShaderPassNormal)
                        continue;
                    // Replaces the whole set, so neither the global keywords nor those of the
                    // previous variant are mixed in.
                    local.keywords = variant.keywords;
                    WarmupShaderPass(*shader, *pass, local);
                }
            }
        }
    }
    EndWarmup(frame);
}

void WarmupAllShaders()
{
    WarmupFrame frame;
    if (!BeginWarmup(frame))
        return;
    if (!frame.drawing)
    {
        EndWarmup(frame);
        return;
    }
    const double start = SecondsSinceLaunch();
    // Both sets outlive the shader loop, so a pass or program set reached again through another
    // shader is recognised by its address.
    WarmedSet warmedPasses;
    WarmedSet warmedSets;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindAllOfType(Shader::GetStaticTypeRecord(), shaders, false);
    int32_t shaderCount = 0;
    int32_t combinations = 0;
    for (Object* object : shaders)
    {
        Shader& shader = *static_cast<Shader*>(object);
        ShaderRuntime* runtime = shader.GetRuntime();
        if (runtime == nullptr)
            continue;
        ++shaderCount;
        ShaderPassContext local(kMemTempAlloc);
        if (const ShaderPassContext* global = GetGlobalShaderPassContext())
            local.CopyFrom(*global);
        for (const SubShader* subShader : runtime->GetSubShaders())
        {
            for (ShaderPass* pass : subShader->GetPasses())
            {
                // The kind is tested first, so passes of other kinds never enter the set; insert
                // gives second == false for a pass already seen.
                if (pass->GetKind() != kShaderPassNormal || !warmedPasses.insert(pass).second)
                    continue;
                SubProgramSet* vertex = pass->GetState().GetStageProgramSet(kShaderStageVertex);
                SubProgramSet* fragment = pass->GetState().GetStageProgramSet(kShaderStageFragment);
                SubProgramSet* set = fragment;
                // The stage with more variants supplies the keyword sets. With 12 vertex and 40
                // fragment variants the fragment set is used; on a tie it is the fragment set too,
                // and a lone vertex set is taken as it is.
                if (vertex != nullptr && (fragment == nullptr || vertex->GetVariantCount() > fragment->GetVariantCount()))
                    set = vertex;
                if (set == nullptr)
                {
                    combinations += 1;
                    continue;
                }
                // A set shared by several passes is warmed with the first of them only.
                if (!warmedSets.insert(set).second)
                    continue;
                // The keyword sets first: applying a pass may drop variants from its sets.
                dynamic_array<ShaderKeywordSet> keywordSets(kMemTempAlloc);
                const size_t variantCount = set->GetVariantCount();
                for (size_t index = 0; index < variantCount; ++index)
                    if (RuntimeSubProgram* variant = set->GetVariant(index))
                        keywordSets.push_back(variant->GetKeywords());
                int32_t warmed = 0;
                for (const ShaderKeywordSet& keywords : keywordSets)
                {
                    local.keywords = keywords;
                    // Only keyword sets for which the pass gave programs are counted.
                    if (WarmupShaderPass(shader, *pass, local))
                        ++warmed;
                }
                combinations += warmed;
            }
        }
    }
    // Logged before EndWarmup, so the time leaves out the closing of the frame.
    LogPrintf("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations, SecondsSinceLaunch() - start);
    EndWarmup(frame);
}
} // namespace morix
