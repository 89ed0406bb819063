/*
 * Brings an emitter's particles to the screen through a render node. UpdateTransformAndBounds
 * derives the boxes from the emitter on the same game object; AddRenderNode copies particles,
 * texture rectangles and camera values into a snapshot; DrawLegacyParticleRenderNode expands that
 * snapshot into a dynamic vertex chunk; and CleanupLegacyParticleRenderNode frees the particle
 * copy. Drawing reads the snapshot and not the components, so the emitter may change in between.
 * The renderer owns the rectangle table, which follows the tile counts unless SetUVFrames replaces
 * it. Emitters report movement through a hook table installed from here.
 */
#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/ParticlesLegacy/Emitters/ParticleEmitter.h"

namespace morix
{
namespace
{
// Position, normal, colour and texture coordinate 0, one stream.
PredefinedVertexLayout s_LegacyParticleLayout(kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor |
                                              kShaderChannelMaskTexCoord0);

// Half the diagonal of a unit square: a corner of a billboard lies at most this times its size
// from the centre, however it is rotated.
constexpr float kParticleBoundsGrow = 0.70710677f;

// The stored texture-sheet block.
struct UVAnimationBlock
{
    static constexpr const char* kTypeName = "UVAnimation";
    // References to the renderer's own fields, so reading the block fills the renderer directly.
    int32_t& xTile;
    int32_t& yTile;
    float& cycles;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile");
        transfer.Transfer(yTile, "y Tile");
        transfer.Transfer(cycles, "cycles");
    }
};

AABB ParticleBoundsOf(const Vector3f& minimum, const Vector3f& maximum) { return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f); }

const AABB kNoParticleBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
} // namespace

ParticleRenderer::ParticleRenderer(MemoryLabel label) : Renderer(kRendererLegacyParticles, label)
{
    m_RenderData.localAABB = kNoParticleBounds;
}

ParticleRenderer::~ParticleRenderer() { ReleaseUVFrames(); }

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", kMetaFlagNotAnimatable);
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Files of the first version counted the sheet's cells in one number.
        if (!transfer.IsCurrentVersion())
        {
            // The old count becomes the number of columns, so 8 cells load as a sheet of 8 by 1.
            // Rows and cycles keep the values they had, and the newer block is not looked for.
            transfer.Transfer(m_UVAnimationXTile, "m_AnimatedTextureCount");
            return;
        }
    }
    UVAnimationBlock block{m_UVAnimationXTile, m_UVAnimationYTile, m_UVAnimationCycles};
    transfer.Transfer(block, "UV Animation", kMetaFlagNotAnimatable);
}

MORIX_IMPLEMENT_TYPE_RECORD(ParticleRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(ParticleRenderer);

void ParticleRenderer::Reset()
{
    Renderer::Reset();
    // Despite its name this field holds a ParticleRenderMode, not a flag.
    m_StretchParticles = kParticleRenderBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    // A share of the view's width: no particle is drawn wider than a quarter of the view by
    // default.
    m_MaxParticleSize = 0.25f;
    m_UVAnimationXTile = 1;
    m_UVAnimationYTile = 1;
    m_UVAnimationCycles = 1.0f;
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Both tile counts are divisors when the rectangles are built, so neither may fall below 1.
    if (m_UVAnimationXTile < 1)
        m_UVAnimationXTile = 1;
    if (m_UVAnimationYTile < 1)
        m_UVAnimationYTile = 1;
    // This and the cycles test below are written as negated comparisons so that NaN also becomes
    // 0.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (!(m_UVAnimationCycles >= 0.0f))
        m_UVAnimationCycles = 0.0f;
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    UpdateSceneRegistration(awakeMode);
    // The table is not stored with the object, so it is rebuilt from the tile counts after a load.
    // This also discards rectangles given through SetUVFrames.
    BuildUVFrames();
}

// Pointer and count are reset together because AddRenderNode tests the count alone before it
// copies from the table.
void ParticleRenderer::ReleaseUVFrames()
{
    MORIX_FREE(GetMemoryLabel(), m_UVFrames);
    m_UVFrames = nullptr;
    m_UVFrameCount = 0;
}

void ParticleRenderer::BuildUVFrames()
{
    if (m_UVAnimationXTile < 1)
        m_UVAnimationXTile = 1;
    if (m_UVAnimationYTile < 1)
        m_UVAnimationYTile = 1;
    ReleaseUVFrames();
    // The product of two int32 counts can exceed 32 bits, so it is formed in 64 bits before the
    // size test.
    const int64_t cells = int64_t(m_UVAnimationXTile) * int64_t(m_UVAnimationYTile);
    // A single cell needs no table; a table whose size cannot be represented is none either.
    if (cells == 1 || cells > int64_t(INT32_MAX / int32_t(sizeof(Vector4f))))
        return;
    auto* frames = static_cast<Vector4f*>(MORIX_MALLOC(GetMemoryLabel(), size_t(cells) * sizeof(Vector4f)));
    // The old table is already gone here, so a failed allocation leaves the whole texture in use.
    if (frames == nullptr)
        return;
    const int32_t x = m_UVAnimationXTile;
    const float width = 1.0f / float(x);
    const float height = 1.0f / float(m_UVAnimationYTile);
    // Cells run left to right from the top row, with v growing upward. In a sheet of 4 by 2, cell
    // 0 is (0, 0.5, 0.25, 0.5) and cell 5, the second of the lower row, is (0.25, 0, 0.25, 0.5).
    for (int32_t i = 0; i < int32_t(cells); ++i)
        frames[i] = Vector4f(float(i % x) / float(x), 1.0f - height - float(i / x) / float(m_UVAnimationYTile), width, height);
    m_UVFrames = frames;
    m_UVFrameCount = int32_t(cells);
}

// Copies the caller's rectangles in place of the ones built from the tile counts, which themselves
// stay unchanged. Null or a count of zero or less just clears the table. The array must not be the
// renderer's current table, since that is freed before the copy.
void ParticleRenderer::SetUVFrames(const Vector4f* frames, int32_t count)
{
    ReleaseUVFrames();
    if (frames == nullptr || count <= 0 || count > INT32_MAX / int32_t(sizeof(Vector4f)))
        return;
    m_UVFrames = static_cast<Vector4f*>(MORIX_MALLOC(GetMemoryLabel(), size_t(count) * sizeof(Vector4f)));
    if (m_UVFrames == nullptr)
        return;
    // The count is set only after the copy, so a refused or failed call leaves an empty table.
    std::memcpy(static_cast<void*>(m_UVFrames), frames, size_t(count) * sizeof(Vector4f));
    m_UVFrameCount = count;
}

void ParticleRenderer::SetUVAnimationXTile(int32_t value)
{
    if (value <= 0)
        value = 1;
    // Setting the present value again skips the rebuild, so rectangles from SetUVFrames survive
    // it; a real change replaces them.
    if (value == m_UVAnimationXTile)
        return;
    m_UVAnimationXTile = value;
    BuildUVFrames();
}

void ParticleRenderer::SetUVAnimationYTile(int32_t value)
{
    if (value <= 0)
        value = 1;
    if (value == m_UVAnimationYTile)
        return;
    m_UVAnimationYTile = value;
    BuildUVFrames();
}

void ParticleRenderer::SetUVAnimationCycles(float value)
{
    // A negative or NaN value becomes 0. No rebuild follows, because the cycles only enter the
    // total frame count that AddRenderNode computes.
    const float clamped = value > 0.0f ? value : 0.0f;
    if (clamped != m_UVAnimationCycles)
        m_UVAnimationCycles = clamped;
}

// Starts from the box the emitter keeps, adds the stretched tails where the mode has them, and
// widens the result on all sides by the largest particle's half diagonal. The result is in the
// particles' space, world or local as the emitter's info says.
void ParticleRenderer::GetParticleBounds(const ParticleRenderer& renderer, const ParticleEmitter& emitter, Vector3f& outMin, Vector3f& outMax)
{
    const ParticleEmitterInfo& info = emitter.GetInfo();
    outMin = info.boundsMin;
    outMax = info.boundsMax;
    if (renderer.m_StretchParticles == kParticleRenderStretched)
    {
        // The tails, without the camera's velocity (bounds are shared by every camera).
        const ParticleArray& particles = emitter.GetParticles();
        for (size_t i = 0; i < particles.size(); ++i)
        {
            const Particle& p = particles[i];
            const float squared = SqrMagnitude(p.velocity);
            if (!(squared > 0.00001f))
                continue;
            // This is the formula of StretchFactor in the quad generator and has to stay in step
            // with it. Velocity (4, 0, 0), size 0.5, length scale 2 and velocity scale 0 give k =
            // 0.25, so the tail lies 1 unit behind the particle.
            const float k = renderer.m_LengthScale * p.size / std::sqrt(squared) + renderer.m_VelocityScale;
            const Vector3f tail = p.position - p.velocity * k;
            outMin = Min(outMin, tail);
            outMax = Max(outMax, tail);
        }
    }
    // One margin for all particles: a largest size of 2 adds about 1.41 on each side, even where
    // the outermost particles are small.
    const float grow = kParticleBoundsGrow * info.maxParticleSize;
    const Vector3f margin(grow, grow, grow);
    outMin = outMin - margin;
    outMax = outMax + margin;
}

// Batch callback for transforms whose renderers need new bounds. For each it refreshes the local
// and world boxes, the previous matrix and the scale kind, and copies the world box into the
// scene's array. Entries without a transform, game object or ParticleRenderer are skipped.
void ParticleRenderer::UpdateTransformAndBounds(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*,
                                                uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        ParticleRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<ParticleRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        const ParticleEmitter* emitter = gameObject->QueryComponent<ParticleEmitter>();
        const Matrix4x4f world = transform->GetLocalToWorldMatrix();
        RendererRenderData& record = renderer->GetRenderData();
        if (emitter != nullptr && !emitter->GetParticles().empty())
        {
            Vector3f minimum;
            Vector3f maximum;
            GetParticleBounds(*renderer, *emitter, minimum, maximum);
            const AABB bounds = ParticleBoundsOf(minimum, maximum);
            // The emitter's box is exact in the space its particles live in; the box for the other
            // space is derived from it by the matching matrix.
            if (emitter->GetInfo().useWorldSpace)
            {
                record.worldAABB = bounds;
                record.localAABB = TransformAABB(bounds, transform->GetWorldToLocalMatrix());
            }
            else
            {
                record.localAABB = bounds;
                record.worldAABB = TransformAABB(bounds, world);
            }
        }
        else
        {
            // Without particles the box of an earlier frame must not linger, so both become an
            // empty box at the origin.
            record.worldAABB = kNoParticleBounds;
            record.localAABB = kNoParticleBounds;
        }
        RollPreviousMatrix(*renderer, world, data.frameIndex);
        record.transformType = transform->GetScaleKind();
        // A negative handle means that there is no slot in the scene's array to write.
        const int32_t handle = renderer->GetSceneHandle();
        if (handle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[handle] = record.worldAABB;
    }
}

// Returns the new node's index, or -1 if there is nothing to draw or the memory runs out. Whatever
// can be ruled out without a node is tested before one is filled.
int32_t ParticleRenderer::AddRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (m_GameObject == nullptr || args.cursor == nullptr)
        return -1;
    const ParticleEmitter* emitter = m_GameObject->QueryComponent<ParticleEmitter>();
    if (emitter == nullptr || emitter->GetParticles().empty())
        return -1;
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return -1;

    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    const int32_t count = int32_t(emitter->GetParticleCount());
    // All memory is obtained before anything is written to it. The record and the rectangles come
    // from the node cursor, while the particle copy is a separate allocation that the cleanup
    // callback frees.
    void* memory = AllocateFromNodeCursor(*args.cursor, sizeof(LegacyParticleRenderData));
    Vector4f* frames = nullptr;
    if (memory != nullptr && m_UVFrameCount != 0)
    {
        frames = static_cast<Vector4f*>(AllocateFromNodeCursor(*args.cursor, uint32_t(m_UVFrameCount) * uint32_t(sizeof(Vector4f))));
        // Dropping the record pointer skips the particle allocation as well, so the single test
        // below handles all three failures.
        if (frames == nullptr)
            memory = nullptr;
    }
    auto* particles = memory != nullptr ? static_cast<Particle*>(MORIX_MALLOC(kMemTempJobAlloc, sizeof(Particle) * size_t(count))) : nullptr;
    if (particles == nullptr)
    {
        // The node is already filled at this point, so its references have to be given back before
        // it is refused. Its callbacks are not set yet, so the cleanup callback does not do this.
        NoteRefusedNodeData(args);
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    std::memcpy(static_cast<void*>(particles), emitter->GetParticles().data(), sizeof(Particle) * size_t(count));
    if (frames != nullptr)
        std::memcpy(static_cast<void*>(frames), m_UVFrames, size_t(m_UVFrameCount) * sizeof(Vector4f));

    // The cursor returns raw memory; constructing the record in place applies its default member
    // values.
    auto* record = new (memory) LegacyParticleRenderData();
    Transform* transform = m_GameObject->QueryTransform();
    record->emitterMatrix = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::Identity();
    record->worldToCamera = camera->GetWorldToCameraMatrix();
    const bool worldSpace = emitter->GetInfo().useWorldSpace;
    record->cameraVelocity = camera->GetVelocity();
    // Local particles have local velocities, so the camera's velocity is turned into the same
    // space before the generator subtracts one from the other.
    if (!worldSpace && transform != nullptr)
        record->cameraVelocity = transform->InverseTransformDirection(record->cameraVelocity);
    Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->QueryTransform() : nullptr;
    record->cameraRotation = cameraTransform != nullptr ? cameraTransform->GetRotation() : Quaternionf::identity();
    // In perspective the view's width grows linearly with distance. Width 1000 at far plane 500
    // and a share of 0.25 give 250 and slope -0.5; at depth -10 the limit is 5, a quarter of the
    // 20 units visible there.
    const float farWidth = camera->GetFrustumWidthAtFar() * m_MaxParticleSize;
    if (camera->GetOrthographic())
    {
        // An orthographic view is equally wide at every depth, so the limit is a constant.
        record->maxSizeSlope = 0.0f;
        record->maxSizeBase = farWidth;
    }
    else
    {
        record->maxSizeSlope = -farWidth / camera->GetFarClipPlane();
        record->maxSizeBase = 0.0f;
    }
    record->cameraVelocityScale = m_CameraVelocityScale;
    record->velocityScale = m_VelocityScale;
    record->lengthScale = m_LengthScale;
    record->renderMode = m_StretchParticles;
    // Truncated; a product past the int range (huge cycles) plays the sheet as fast as it can.
    const float frameProduct = float(m_UVFrameCount) * m_UVAnimationCycles;
    // 2147483520 is the largest float below 2^31, and converting a float past the int range is
    // undefined. With 8 rectangles and 1.5 cycles the result is 12.
    record->totalFrames = frameProduct < 2147483520.0f ? int32_t(frameProduct) : INT32_MAX;
    record->useWorldSpace = worldSpace;
    record->particleCount = count;
    record->particles = particles;
    record->uvFrameCount = frames != nullptr ? m_UVFrameCount : 0;
    record->uvFrames = frames;

    // The node gets its data and callbacks only now that the record is complete.
    node.customData = record;
    node.drawCallback = &DrawLegacyParticleRenderNode;
    node.cleanupCallback = &CleanupLegacyParticleRenderNode;
    return index;
}

// Draw callback of the node: fills a chunk of the device's dynamic buffer with four vertices per
// particle and draws it as quads without indices. If any part is not available, it returns without
// drawing.
void DrawLegacyParticleRenderNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t)
{
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const LegacyParticleRenderData*>(node.customData);
    GfxDevice* device = CurrentGfxDevice();
    VertexLayout* layout = s_LegacyParticleLayout.GetLayout();
    if (data == nullptr || data->particleCount <= 0 || device == nullptr || layout == nullptr)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    const uint32_t vertexCount = 4u * uint32_t(data->particleCount);
    DynamicGeometryChunkHandle chunk;
    if (buffer == nullptr || !buffer->GetChunkMode2(sizeof(LegacyParticleVertex), vertexCount, 0, kPrimitiveQuads, chunk))
        return;
    if (chunk.vertexData == nullptr)
    {
        // A chunk that was handed out is returned even when it has no memory to write to, here
        // with no vertices used.
        buffer->ReleaseChunk(chunk, 0, 0);
        return;
    }
    const bool written = GenerateLegacyParticleQuads(static_cast<LegacyParticleVertex*>(chunk.vertexData), *data, data->particles,
                                                     data->uvFrameCount >= 1 ? data->uvFrames : nullptr);
    // Writing ends here, before the draw call. If the generator failed, the chunk goes back with
    // zero vertices and is not drawn.
    buffer->ReleaseChunk(chunk, written ? vertexCount : 0, 0);
    if (!written)
        return;
    // The generator has already put the vertices into world space, so another world matrix would
    // transform them twice.
    device->SetWorldMatrixAndType(Matrix4x4f::Identity(), 0);
    if (node.renderData.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*node.renderData.propertyBlock));
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
    buffer->DrawChunk(chunk, channelMask, layout->GetPresentChannels(), declaration, nullptr, 0);
}

// Frees only the particle copy, as the record and rectangles lie in the node cursor's memory. The
// zeroed count makes a later draw of this node return early.
void CleanupLegacyParticleRenderNode(RenderNodeQueue& queue, int32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<LegacyParticleRenderData*>(node.customData);
    if (data == nullptr)
        return;
    MORIX_FREE(kMemTempJobAlloc, data->particles);
    data->particles = nullptr;
    data->particleCount = 0;
}

void ParticleRenderer::InitializeClass()
{
    // From here on, transform changes of this renderer type reach UpdateTransformAndBounds in
    // batches; without a sync object nothing is registered.
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->RegisterRendererType(kRendererLegacyParticles, &ParticleRenderer::UpdateTransformAndBounds, &CreateDefaultTransformJobData,
                                   &CreateDefaultSingleTransformJobData, &FreeDefaultTransformJobData);
}

void ParticleRenderer::CleanupClass() {}

void RegisterClass_ParticleRenderer()
{
    RegisterClass<ParticleRenderer>({.className = "ParticleRenderer",
                                     .module = "ParticlesLegacy",
                                     .classID = ParticleRenderer::kClassID,
                                     .base = &Renderer::s_TypeRecord,
                                     .initializeClass = &ParticleRenderer::InitializeClass,
                                     .cleanupClass = &ParticleRenderer::CleanupClass});
}

namespace
{
// Called through the hook with the emitter's game object, which need not have a ParticleRenderer.
void MarkRendererBoundsDirty(GameObject& gameObject)
{
    if (ParticleRenderer* renderer = gameObject.QueryComponent<ParticleRenderer>())
        renderer->MarkBoundsDirty();
}

// The table is handed out by address, so it needs static lifetime; the same address later
// identifies it on removal.
constexpr LegacyEmitterRendererHooks kEmitterRendererHooks{.particlesMoved = &MarkRendererBoundsDirty};
} // namespace

void InstallLegacyEmitterRendererHooks() { SetLegacyEmitterRendererHooks(&kEmitterRendererHooks); }

void RemoveLegacyEmitterRendererHooks()
{
    // Only this file's own table is taken out; hooks that someone else installed afterwards stay.
    if (GetLegacyEmitterRendererHooks() == &kEmitterRendererHooks)
        SetLegacyEmitterRendererHooks(nullptr);
}
} // namespace morix
