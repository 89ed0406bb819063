/*
 * Holds the settings of the component that draws a particle system, derives its render state from
 * them and connects it to the engine. Changes to streams or meshes set layoutHash to 0, and
 * UpdateVertexLayout then rebuilds the active stream list, channel formats and stride.
 * UpdateMeshes resolves mesh ids into m_MeshCache, which the mesh-mode layout reads, so it has to
 * run first. World bounds set on the renderer reach its render record through
 * UpdateTransformBounds. InitializeClass installs the hooks and callbacks through which the
 * particle system, the render queue and the graphics device call in.
 */
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Masking/MaskInteraction.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Renderer/ParticleGeometryJobs.h"
#include "Modules/ParticleSystem/Renderer/ParticleRenderNodes.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
// One state for each mask interaction value, shared by all renderers. Entries are null until the
// device callbacks fill them.
const DeviceStencilState* s_MaskStencilStates[kParticleMaskInteractionCount] = {};

// The end code is part of the array: ResetSettings copies it along, while UpdateVertexLayout skips
// it when it appends the codes.
constexpr uint8_t kDefaultStreams[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamTexCoord0,
                                       kParticleStreamListEnd};

// The cast relies on InitializeClass registering this handler for ParticleSystemRenderer receivers
// only. The message's value carries the mesh pointer.
void HandleMeshDeleted(Object* receiver, int, const MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(reinterpret_cast<Mesh*>(data.value));
}

// The codes before the end code of a 46-byte list (45 when there is none).
int32_t CountStreams(const uint8_t* list)
{
    for (int32_t i = 0; i < kMaxParticleStreams; ++i)
        if (list[i] == kParticleStreamListEnd)
            return i;
    return kMaxParticleStreams;
}

// The count must exclude the end code and the unused tail, because the tail is zero-filled and a
// zero byte reads as the position code.
bool ListHasPosition(const uint8_t* list, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == kParticleStreamPosition)
            return true;
    return false;
}


// The 3x3 that takes world offsets into the transform's space, and the transform's origin: the
// inverse rotation, with the inverse scale for a hierarchy-scaled system. Axes whose squared
// lengths average below 1e-30 map to zero; a frame that is not orthogonal enough for its axes to
// be taken as they are (|det| <= 1e-6 once normalised) is made orthonormal first.
void WorldToLocalAxes(const Transform& transform, bool withScale, float out[3][3], Vector3f& origin)
{
    const Matrix4x4f world = transform.GetLocalToWorldMatrix();
    origin = Vector3f(world(0, 3), world(1, 3), world(2, 3));
    // The columns of the world matrix are the transform's axes, with the scale as their lengths.
    Vector3f axes[3];
    float lengths[3];
    float meanSquare = 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        axes[c] = Vector3f(world(0, c), world(1, c), world(2, c));
        lengths[c] = std::sqrt(Dot(axes[c], axes[c]));
        meanSquare += lengths[c] * lengths[c] / 3.0f;
    }
    if (meanSquare < 1e-30f)
    {
        std::memset(out, 0, sizeof(float) * 9);
        return;
    }
    // A single axis of zero length is replaced by the unit axis of its index, which avoids a
    // division by zero and keeps a direction for the frame.
    for (int c = 0; c < 3; ++c)
        axes[c] = lengths[c] > 0.0f ? axes[c] / lengths[c] : Vector3f(c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f);
    const float determinant = Dot(axes[0], Cross(axes[1], axes[2]));
    if (std::fabs(determinant) <= 1e-6f)
    {
        // Gram-Schmidt from the longest axis, completing the frame with cross products.
        axes[1] = axes[1] - axes[0] * Dot(axes[0], axes[1]);
        const float length = std::sqrt(Dot(axes[1], axes[1]));
        // When nothing of axis 1 is left, any perpendicular to axis 0 will do. Crossing with X, or
        // with Y once axis 0 is nearly along X, keeps the cross product away from zero length.
        axes[1] = length > 1e-6f ? axes[1] / length : Normalize(Cross(axes[0], std::fabs(axes[0].x) < 0.9f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0)));
        axes[2] = Cross(axes[0], axes[1]);
    }
    // The rotation's inverse is its transpose; the scale's inverse divides each row.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // An axis scaled by 2 gets 0.5 here, so a world offset of 4 along it becomes 2
            // locally. An axis of zero length gets 0 and flattens that row instead of dividing by
            // zero.
            const float inverseScale = withScale ? (lengths[r] > 0.0f ? 1.0f / lengths[r] : 0.0f) : 1.0f;
            out[r][c] = axes[r][c] * inverseScale;
        }
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(ParticleSystemRenderer);

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label)
    : Renderer(kRendererParticleSystem, label)
    , m_MeshUserNodes{MeshUserNode(this), MeshUserNode(this), MeshUserNode(this), MeshUserNode(this)}
    , m_MeshTriangleLists{dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray),
                          dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray)}
    , m_WorldBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
    ResetSettings();
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // The meshes link to these nodes in their user lists, so a node still attached has to be
    // unlinked before its memory goes away with the renderer.
    for (MeshUserNode& node : m_MeshUserNodes)
        if (node.mesh != nullptr)
            node.mesh->RemoveUser(node);
}

Object* ParticleSystemRenderer::Create(MemoryLabel label, CreationMode mode) { return ProduceObjectOfClass<ParticleSystemRenderer>(label, mode); }

// Serves both the constructor and ResetDefaults. The values derived from the settings are cleared
// too, and the zero layoutHash makes the next UpdateVertexLayout build them again. The mesh ids
// are left as they are.
void ParticleSystemRenderer::ResetSettings()
{
    m_RenderMode = kParticleSystemRenderBillboard;
    m_SortMode = kParticleSortNone;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = kParticleAlignView;
    m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    m_UseCustomVertexStreams = false;
    usesNoiseTotalStreams = false;
    usesNoiseSampleStreams = false;
    layoutHash = 0;
    trailLightingKey = 0;
    std::memset(m_VertexStreams, 0, sizeof(m_VertexStreams));
    // The zero fill must come first. It also makes the end code essential: without it the zero
    // bytes behind the list would be read as further position streams.
    std::memcpy(m_VertexStreams, kDefaultStreams, sizeof(kDefaultStreams));
    std::memset(activeVertexStreams, 0, sizeof(activeVertexStreams));
    vertexStride = 0;
    customVertexBytes = 0;
    texCoordStreamCount = 0;
    m_MaskInteraction = kParticleMaskNone;
}

void ParticleSystemRenderer::CleanupBeforeDestroy()
{
    for (MeshUserNode& node : m_MeshUserNodes)
        if (node.mesh != nullptr)
            node.mesh->RemoveUser(node);
    Renderer::CleanupBeforeDestroy();
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    UpdateSceneRegistration(awakeMode);
    // The second slot holds the trail material.
    if (GetMaterialCount() < 2)
        SetMaterialCount(2);
    // Loading only brings in mesh ids and the mask value. The mesh pointers, the strip conversions
    // and the shader property are derived from them here.
    UpdateMeshes();
    UpdateMaskInteractionProperty();
}

// The minimum is corrected before the maximum is compared with it, so the pair ends up ordered:
// 0.7 and 0.5 become 0.7 and 0.7.
void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    m_MinParticleSize = RaiseSetting(m_MinParticleSize, 0.0f);
    m_MaxParticleSize = std::max(m_MaxParticleSize, m_MinParticleSize);
    m_NormalDirection = ClampSetting(m_NormalDirection, 0.0f, 1.0f);
}

void ParticleSystemRenderer::ResetDefaults()
{
    Renderer::ResetDefaults();
    ResetSettings();
}

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    // Visibility drives the system on the same game object: it is resumed here and culled in
    // BecameInvisible. A renderer without a game object or without a system is left alone.
    if (ParticleSystem* system = m_GameObject != nullptr ? m_GameObject->QueryComponent<ParticleSystem>() : nullptr)
        system->ResumeFromCull();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (ParticleSystem* system = m_GameObject != nullptr ? m_GameObject->QueryComponent<ParticleSystem>() : nullptr)
        system->Cull();
}

// Stores the id only. m_MeshCache, the triangle lists and the user nodes keep their former
// contents until UpdateMeshes runs. A slot outside 0 to 3 is ignored.
void ParticleSystemRenderer::SetMesh(int slot, InstanceID mesh)
{
    if (slot < 0 || slot >= 4)
        return;
    m_Meshes[slot] = mesh;
    layoutHash = 0;
}

// Counts assigned ids, whether or not they resolve, so the result can exceed the number of meshes
// UpdateMeshes accepts into the cache.
int32_t ParticleSystemRenderer::GetMeshCount() const
{
    int32_t count = 0;
    for (InstanceID mesh : m_Meshes)
        count += mesh != 0 ? 1 : 0;
    return count;
}

// The strip 0 1 2 3 becomes the triangles 0 1 2 and 2 1 3.
void ConvertStripToTriangles(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& out)
{
    out.clear();
    if (count < 3)
        return;
    // An upper bound: n indices describe at most n - 2 triangles, and skipped ones only leave
    // spare room.
    out.reserve((count - 2) * 3);
    for (size_t i = 0; i + 2 < count; ++i)
    {
        const uint32_t a = strip[i];
        const uint32_t b = strip[i + 1];
        const uint32_t c = strip[i + 2];
        // A triangle with a repeated index has no area. Skipping it still advances i, so the
        // winding of later triangles keeps following their position in the strip.
        if (a == b || b == c || a == c)
            continue;
        // Odd positions keep the winding by swapping their first two indices.
        const uint32_t triangle[3] = {(i & 1) ? b : a, (i & 1) ? a : b, c};
        out.append(triangle, 3);
    }
}

// Walks the four slots with k and packs the accepted meshes to the front with n. Ids of the form
// none, A, none, B give the cache A, B, null, null, which lets UpdateVertexLayout take the first
// mesh from entry 0. Since n never passes k, clearing entry k cannot erase a mesh stored earlier
// in the loop.
void ParticleSystemRenderer::UpdateMeshes()
{
    m_MaxMeshExtent = 0.0f;
    int n = 0;
    for (int k = 0; k < 4; ++k)
    {
        m_MeshCache[k] = nullptr;
        Mesh* mesh = nullptr;
        if (m_Meshes[k] != 0)
        {
            Object* object = DereferenceInstanceID(m_Meshes[k]);
            mesh = object != nullptr && object->IsDerivedFrom(&Mesh::s_TypeRecord) ? static_cast<Mesh*>(object) : nullptr;
        }
        // Only meshes with exactly one sub-mesh are accepted. An id that is unset, does not
        // resolve or names an object of another type is dropped the same way.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
        {
            if (m_MeshUserNodes[k].mesh != nullptr)
                m_MeshUserNodes[k].mesh->RemoveUser(m_MeshUserNodes[k]);
            m_MeshTriangleLists[k].clear();
            continue;
        }
        m_MeshCache[n] = mesh;
        m_MeshTriangleLists[n].clear();
        // The list is filled only for strips. For other topologies it stays empty.
        if (mesh->GetSubMesh(0).topology == kMeshTopologyTriangleStrip)
        {
            dynamic_array<uint32_t> strip(kMemTempAlloc);
            mesh->GetSubMeshIndices(0, strip);
            ConvertStripToTriangles(strip.data(), strip.size(), m_MeshTriangleLists[n]);
        }
        bool listed = false;
        // The same mesh may be assigned to several slots, and this walk keeps the renderer from
        // being entered twice in its user list.
        for (const MeshUserNode* user = mesh->GetFirstUser(); user != nullptr && !listed; user = user->next)
            listed = user->user == this;
        if (!listed)
        {
            if (m_MeshUserNodes[k].mesh != nullptr)
                m_MeshUserNodes[k].mesh->RemoveUser(m_MeshUserNodes[k]);
            mesh->AddUser(m_MeshUserNodes[n]);
        }
        // The length of the extent vector bounds the mesh around its centre under any rotation: an
        // extent of 3, 4, 0 gives 5. The largest one over the accepted meshes is kept.
        const Vector3f& extent = mesh->GetBounds().GetExtent();
        m_MaxMeshExtent = std::max(m_MaxMeshExtent, std::sqrt(Dot(extent, extent)));
        ++n;
    }
    // In mesh mode the stream list depends on the channels of the first cached mesh, which may
    // have changed.
    layoutHash = 0;
}

void ParticleSystemRenderer::OnMeshDeleted(Mesh* mesh)
{
    // The loop goes on after a match because the mesh may be cached in several slots. Nodes are
    // compared by their mesh rather than by k, as a node's index need not equal the slot's.
    for (int k = 0; k < 4; ++k)
    {
        if (m_MeshCache[k] != mesh)
            continue;
        m_MeshCache[k] = nullptr;
        for (MeshUserNode& node : m_MeshUserNodes)
            if (node.mesh == mesh)
                mesh->RemoveUser(node);
    }
}

void ParticleSystemRenderer::SetActiveVertexStreams(const int32_t* codes, int32_t count)
{
    std::memset(m_VertexStreams, 0, sizeof(m_VertexStreams));
    // At most 45 codes are kept, which leaves the 46th byte for the end code.
    const int32_t kept = std::clamp(count, 0, kMaxParticleStreams);
    // Only the low byte of each code is stored, so 259 becomes 3. Codes are not checked here;
    // UpdateVertexLayout logs and skips the invalid ones. A byte equal to the end code cuts the
    // list at that point.
    for (int32_t i = 0; i < kept; ++i)
        m_VertexStreams[i] = static_cast<uint8_t>(codes[i] & 0xFF);
    // An empty request still yields a usable list holding just the position.
    if (kept == 0)
    {
        m_VertexStreams[0] = kParticleStreamPosition;
        m_VertexStreams[1] = kParticleStreamListEnd;
    }
    else
        m_VertexStreams[kept] = kParticleStreamListEnd;
    m_UseCustomVertexStreams = true;
    layoutHash = 0;
}

int32_t ParticleSystemRenderer::GetActiveVertexStreamsCount() const
{
    const int32_t count = CountStreams(m_VertexStreams);
    if (count == kMaxParticleStreams && m_VertexStreams[count] != kParticleStreamListEnd)
        return kMaxParticleStreams;
    // A stored list of normal and colour counts as 3, because the writers add the missing
    // position.
    return count + (ListHasPosition(m_VertexStreams, count) ? 0 : 1);
}

// The implied position is reported after the stored codes: normal and colour with a capacity of 8
// return normal, colour, position. A capacity of zero or less writes nothing and returns 0.
int32_t ParticleSystemRenderer::GetActiveVertexStreams(int32_t* codes, int32_t capacity) const
{
    const int32_t count = std::min(std::max(capacity, 0), GetActiveVertexStreamsCount());
    const int32_t stored = CountStreams(m_VertexStreams);
    // A list without a position is counted with the one the writers add: scripts see it as 0,
    // never as the end code.
    const bool addsPosition = !ListHasPosition(m_VertexStreams, stored);
    for (int32_t i = 0; i < count; ++i)
        codes[i] = i < stored ? m_VertexStreams[i] : (addsPosition ? int32_t(kParticleStreamPosition) : int32_t(kParticleStreamListEnd));
    return count;
}

void ParticleSystemRenderer::UpdateMaskInteractionProperty()
{
    // The property id is looked up once and then shared by all renderers.
    static const int32_t name = ShaderPropertyNameToID("_MaskInteractionEnabled");
    GetWritablePropertyBlock().SetFloat(name, kShaderPropertyFlagsNone, m_MaskInteraction != kParticleMaskNone ? 1.0f : 0.0f);
}

void ParticleSystemRenderer::SetMaskInteraction(int32_t value)
{
    m_MaskInteraction = value;
    UpdateMaskInteractionProperty();
}

// Only keeps the box and marks the bounds dirty. UpdateTransformBounds later copies it to the
// render record and derives the local box from it.
void ParticleSystemRenderer::SetWorldBounds(const AABB& bounds)
{
    m_WorldBounds = bounds;
    MarkBoundsDirty();
}

void ParticleSystemRenderer::UpdateVertexLayout()
{
    // Anything that changes the inputs of this method has to set layoutHash to 0, otherwise the
    // old layout stays in use.
    if (layoutHash != 0)
        return;
    vertexStride = 0;
    customVertexBytes = 0;
    texCoordStreamCount = 0;
    for (ChannelFormat& channel : vertexChannels)
        channel = ChannelFormat{};
    std::memset(activeVertexStreams, 0, sizeof(activeVertexStreams));

    // The active list.
    int32_t length = 0;
    // Codes beyond the 45th are dropped. A full custom list without a position therefore loses its
    // last code when the position is put in front.
    const auto append = [&](uint8_t code) {
        if (length < kMaxParticleStreams)
            activeVertexStreams[length++] = code;
    };
    const Mesh* firstMesh = m_MeshCache[0];
    if (m_UseCustomVertexStreams)
    {
        const int32_t count = CountStreams(m_VertexStreams);
        // The writers always write a position; a list without one gets it in front.
        if (!ListHasPosition(m_VertexStreams, count))
            append(kParticleStreamPosition);
        for (int32_t i = 0; i < count; ++i)
            append(m_VertexStreams[i]);
    }
    else if (m_RenderMode == kParticleSystemRenderMesh && firstMesh != nullptr)
    {
        const uint32_t channels = firstMesh->GetAvailableChannels();
        append(kParticleStreamPosition);
        if (channels & (1u << kShaderChannelNormal))
            append(kParticleStreamNormal);
        append(kParticleStreamColor);
        int sets = 0;
        // Searches down from set 3 for the highest one present and streams every set up to it. A
        // mesh with sets 0 and 2 gets three coordinate streams, so set 2 keeps its place.
        for (int set = 3; set >= 0 && sets == 0; --set)
            if (channels & (1u << (kShaderChannelTexCoord0 + set)))
                sets = set + 1;
        for (int set = 0; set < sets; ++set)
            append(static_cast<uint8_t>(kParticleStreamTexCoord0 + set));
        if (channels & (1u << kShaderChannelTangent))
            append(kParticleStreamTangent);
        // The mesh's second coordinate set travels as four floats.
        if (sets >= 2)
            vertexStride = 8;
    }
    else
    {
        for (uint8_t code : kDefaultStreams)
            if (code != kParticleStreamListEnd)
                append(code);
    }
    if (length < kParticleStreamListBytes)
        activeVertexStreams[length] = kParticleStreamListEnd;

    usesNoiseTotalStreams = false;
    usesNoiseSampleStreams = false;
    // open is the number of floats waiting in the current coordinate channel, closed the number of
    // channels completed. With custom streams, one of 2 floats followed by one of 3 makes 5: the
    // first channel closes with 4 and the second is closed after the loop with the remaining 1.
    int32_t open = 0;
    int32_t closed = 0;
    uint32_t mask = 0;
    const auto close = [&](int channel, uint8_t components) {
        vertexChannels[channel] = ChannelFormat{kVertexFormatFloat, components};
        mask |= 1u << channel;
    };
    for (int32_t i = 0; i < length; ++i)
    {
        const uint8_t code = activeVertexStreams[i];
        // Position, normal, tangent and colour have channels of their own and bypass the packing.
        // Colour takes 4 bytes in all, the others 4 bytes per component.
        switch (code)
        {
            case kParticleStreamPosition:
                vertexStride += 12;
                close(kShaderChannelVertex, 3);
                continue;
            case kParticleStreamNormal:
                vertexStride += 12;
                close(kShaderChannelNormal, 3);
                continue;
            case kParticleStreamTangent:
                vertexStride += 16;
                close(kShaderChannelTangent, 4);
                continue;
            case kParticleStreamColor:
                vertexStride += 4;
                vertexChannels[kShaderChannelColor] = ChannelFormat{kVertexFormatColor, 4};
                mask |= 1u << kShaderChannelColor;
                continue;
            default: break;
        }
        if (!IsValidParticleStreamCode(code))
        {
            // The code adds no bytes and no channel, but it stays in activeVertexStreams and so
            // still counts in the hash.
            MORIX_LOG_ERROR("Unexpected Particle System vertex stream (%d)", code);
            continue;
        }
        const int32_t components = kParticleStreamInfo[code].components;
        customVertexBytes = static_cast<uint16_t>(customVertexBytes + 4 * components);
        // Without custom streams each code counts as a full four floats, which closes a channel
        // for it at once instead of packing it together with its neighbour.
        open += m_UseCustomVertexStreams ? components : 4;
        if (code >= kParticleStreamTexCoord0 && code <= kParticleStreamTexCoord3)
            ++texCoordStreamCount;
        if (code >= kParticleStreamNoiseTotalX && code <= kParticleStreamNoiseTotalXYZ)
            usesNoiseTotalStreams = true;
        if (code >= kParticleStreamNoiseSampleX && code <= kParticleStreamNoiseSampleXYZ)
            usesNoiseSampleStreams = true;
        while (open >= 4)
        {
            // There are four coordinate channels; whatever is closed after the fourth falls on the
            // last one again.
            const int channel = closed < 4 ? kShaderChannelTexCoord0 + closed : kShaderChannelTexCoord0 + 3;
            close(channel, m_UseCustomVertexStreams || closed == 1 ? 4 : 2);
            ++closed;
            open -= 4;
        }
    }
    if (open != 0)
        close(kShaderChannelTexCoord0 + std::min(closed, 3), static_cast<uint8_t>(open));
    // For the default list, position, normal and colour give 12 + 12 + 4 = 28 bytes, and the
    // coordinate's bytes come on top.
    vertexStride = static_cast<uint16_t>(vertexStride + customVertexBytes);

    ChannelFormats formats{};
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats[c] = vertexChannels[c];
    ChannelLayout layout{};
    BuildDefaultChannelLayout(static_cast<int32_t>(mask), formats, layout);
    if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
        vertexLayout = manager->GetLayout(layout);
    // The hash covers the whole array, not just the used part. Equal lists hash alike only because
    // the array was zeroed before it was filled.
    layoutHash = XXH32(activeVertexStreams, sizeof(activeVertexStreams), kLayoutHashSeed);
    // 0 means stale; a list that hashes to it is taken as 1 so that it is derived once.
    if (layoutHash == 0)
        layoutHash = 1;
}

ParticleSystem* FindParticleSystem(const ParticleSystemRenderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<ParticleSystem>() : nullptr;
}

// Registered with the transform sync in InitializeClass. Each handle leads from a transform to its
// game object and renderer; transforms without one are skipped.
void ParticleSystemRenderer::UpdateTransformBounds(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        ParticleSystemRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<ParticleSystemRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        RendererRenderData& record = renderer->GetRenderData();
        const ParticleSystem* system = gameObject->QueryComponent<ParticleSystem>();
        if (system == nullptr)
        {
            // Without a particle system the bounds shrink to a point at the transform's position.
            record.worldAABB = AABB(transform->GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
            record.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        }
        else
        {
            record.worldAABB = renderer->m_WorldBounds;
            float toLocal[3][3];
            Vector3f origin;
            WorldToLocalAxes(*transform, system->GetSettings().scalingMode == kParticleScalingHierarchy, toLocal, origin);
            // The matrix has no translation, so the origin must be taken off before the centre is
            // multiplied.
            const Vector3f offset = renderer->m_WorldBounds.GetCenter() - origin;
            const Vector3f& extent = renderer->m_WorldBounds.GetExtent();
            Vector3f center;
            Vector3f localExtent;
            for (int r = 0; r < 3; ++r)
            {
                center[r] = toLocal[r][0] * offset.x + toLocal[r][1] * offset.y + toLocal[r][2] * offset.z;
                // Absolute values keep the box large enough for every corner. For a 45 degree
                // turn, extents of 1 and 1 give 0.7071 + 0.7071, about 1.414, where signed terms
                // could cancel to 0.
                localExtent[r] = std::fabs(toLocal[r][0]) * extent.x + std::fabs(toLocal[r][1]) * extent.y + std::fabs(toLocal[r][2]) * extent.z;
            }
            record.localAABB = AABB(center, localExtent);
        }
        record.transformType = transform->GetScaleKind();
        RollPreviousMatrix(*renderer, transform->GetLocalToWorldMatrix(), data.frameIndex);
        // A negative handle has no entry in the scene's bounds array, and the array itself may be
        // absent.
        const int32_t handle = renderer->GetSceneHandle();
        if (handle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[handle] = record.worldAABB;
    }
}

// Runs for two callbacks, so a second call replaces the states of the first. Without a device the
// entries become null.
void ParticleSystemRenderer::CreateParticleMaskStencilStates()
{
    GfxDevice* device = CurrentGfxDevice();
    for (int32_t value = 0; value < kParticleMaskInteractionCount; ++value)
        s_MaskStencilStates[value] = device != nullptr ? CreateMaskInteractionStencilState(*device, value) : nullptr;
}

void ParticleSystemRenderer::ClearParticleMaskStencilStates()
{
    for (const DeviceStencilState*& state : s_MaskStencilStates)
        state = nullptr;
}

// SetMaskInteraction stores any integer, so the range is checked here and a value outside it gives
// null.
const DeviceStencilState* ParticleSystemRenderer::GetMaskStencilState(int32_t maskInteraction)
{
    return maskInteraction >= 0 && maskInteraction < kParticleMaskInteractionCount ? s_MaskStencilStates[maskInteraction] : nullptr;
}

void ParticleSystemRenderer::PrepareGeometry(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondaryData)
{
    ParticleRendererTypeCallback(renderers, count, cullData, secondaryData);
}

namespace
{
// What the particle system asks of its renderer (Core/ParticleRendererHooks.h).
ParticleSystemRenderer* FindRenderer(GameObject& gameObject) { return gameObject.QueryComponent<ParticleSystemRenderer>(); }
const TypeRecord* RendererTypeRecord() { return ParticleSystemRenderer::GetStaticTypeRecord(); }
const ParticleRendererSettings& RendererSettings(const ParticleSystemRenderer& renderer) { return renderer; }
Renderer& SceneRenderer(ParticleSystemRenderer& renderer) { return renderer; }
void SetRendererBounds(ParticleSystemRenderer& renderer, const AABB& bounds) { renderer.SetLocalBounds(bounds); }

// The table's address is what gets installed, and CleanupClass compares against it, so it needs
// static storage.
constexpr ParticleRendererHooks kRendererHooks{.find = &FindRenderer,
                                               .typeRecord = &RendererTypeRecord,
                                               .settings = &RendererSettings,
                                               .renderer = &SceneRenderer,
                                               .setBounds = &SetRendererBounds,
                                               .prepareGeometry = &ParticleSystemRenderer::PrepareGeometry};
} // namespace

void ParticleSystemRenderer::InitializeClass()
{
    SetParticleRendererHooks(&kRendererHooks);
    GetMessageHandlerTable().RegisterHandler(&ParticleSystemRenderer::s_TypeRecord, kOnDidModifyMeshDeleteMessage, &HandleMeshDeleted,
                                             &Mesh::s_TypeRecord);
    RegisterRenderNodeCallbacks(kRendererParticleSystem, &PrepareParticleRenderNodes, &PrepareParticleRenderNodesJob);
    // The sync object may not exist, in which case the registration is skipped.
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->RegisterRendererType(kRendererParticleSystem, &ParticleSystemRenderer::UpdateTransformBounds, &CreateDefaultTransformJobData,
                                   &CreateDefaultSingleTransformJobData, &FreeDefaultTransformJobData);
    // Made with the device and again when its capabilities are known; forgotten before a device
    // is made again (the old device's states go with it).
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.graphicsDeviceCreated.Register(&ParticleSystemRenderer::CreateParticleMaskStencilStates);
    callbacks.graphicsCapsReady.Register(&ParticleSystemRenderer::CreateParticleMaskStencilStates);
    callbacks.beforeGfxDeviceCreate.Register(&ParticleSystemRenderer::ClearParticleMaskStencilStates);
}

void ParticleSystemRenderer::CleanupClass()
{
    // Clears the hooks only if this table is still the installed one, so a table set by someone
    // else survives.
    if (GetParticleRendererHooks() == &kRendererHooks)
        SetParticleRendererHooks(nullptr);
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.graphicsDeviceCreated.Unregister(&ParticleSystemRenderer::CreateParticleMaskStencilStates);
    callbacks.graphicsCapsReady.Unregister(&ParticleSystemRenderer::CreateParticleMaskStencilStates);
    callbacks.beforeGfxDeviceCreate.Unregister(&ParticleSystemRenderer::ClearParticleMaskStencilStates);
    // With the callbacks gone nothing would reset these pointers when the device is made again, so
    // they are dropped now.
    ClearParticleMaskStencilStates();
    RegisterRenderNodeCallbacks(kRendererParticleSystem, nullptr, nullptr);
}

// Hands the type system the factory and the pair InitializeClass and CleanupClass. A registration
// added to one belongs in the other as well.
void RegisterParticleSystemRendererType()
{
    RegisterClass<ParticleSystemRenderer>({.className = "ParticleSystemRenderer",
                                           .module = "ParticleSystem",
                                           .classID = 199,
                                           .base = &Renderer::s_TypeRecord,
                                           .flags = kClassSealed,
                                           .factory = &ParticleSystemRenderer::Create,
                                           .initializeClass = &ParticleSystemRenderer::InitializeClass,
                                           .cleanupClass = &ParticleSystemRenderer::CleanupClass});
}
} // namespace morix
