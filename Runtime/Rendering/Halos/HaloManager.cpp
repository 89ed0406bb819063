/*
 * Keeps the list of halo records and draws the visible ones as a single triangle strip.
 * RenderHalos refreshes each record's position, copies the halos the camera takes into batches
 * inside one temporary block, and has the device run a fill job per batch through
 * FillHaloGeometry. The jobs read only those copies, so the list may change once they are
 * scheduled. Mono cameras get vertices in view space and stereo cameras get them in world space,
 * and the matrices set for the draw have to match that choice.
 */
#include "Runtime/Rendering/Halos/HaloManager.h"

#include <cmath>
#include <cstring>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
constexpr uint32_t kHaloVertexChannels = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0;
PredefinedVertexLayout s_HaloLayout(kHaloVertexChannels);

constinit HaloManager* s_HaloManager = nullptr;

// The fill jobs' block: the record array the device points into the chunk, and the batches.
struct HaloJobData
{
    // Must stay the first member: the device is handed the address of head, while the callbacks
    // treat that pointer as the whole HaloJobData and as the start of the block to free.
    DynamicGeometryJobData head;
    HaloBatch* batches = nullptr;
    uint32_t batchCount = 0;
};

// Multiplying by k + 1 and shifting by 8 makes k = 255 keep the value exactly and k = 0 give 0;
// 128 with k = 128 gives 64.
uint8_t FadeByte(uint8_t value, int32_t k) { return static_cast<uint8_t>((uint32_t(value) * uint32_t(k + 1)) >> 8); }

uint8_t ToByte(float value)
{
    // NaN falls to 0 with the clamp written this way round.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

ColorRGBA32 HaloColor(const HaloRecord& halo, bool linear)
{
    ColorRGBA32 color = halo.color;
    const float s = halo.size;
    const float z = halo.viewPosition.z;
    // View space looks along negative z. A halo is at full colour from twice its size away and
    // fades to nothing at one size. A size of 0 never reaches the division below, because
    // RenderHalos then takes only z <= 0.
    if (!(z <= -2.0f * s))
    {
        // For size 5 at z = -7.5 this is 382.5 - 255 + 0.5 = 128, about half strength.
        int32_t k = static_cast<int32_t>(-z * 255.0f / s - 255.0f + 0.5f);
        // Halos taken at exactly one size keep k in range; rounding at the edges may not.
        k = k < 0 ? 0 : (k > 255 ? 255 : k);
        color = ColorRGBA32(FadeByte(color.r, k), FadeByte(color.g, k), FadeByte(color.b, k), FadeByte(color.a, k));
    }
    // The conversion comes after the fade, so the fade works on the stored colour values. Alpha is
    // not converted.
    if (linear)
    {
        color.r = ToByte(GammaToLinearSpace(color.r / 255.0f));
        color.g = ToByte(GammaToLinearSpace(color.g / 255.0f));
        color.b = ToByte(GammaToLinearSpace(color.b / 255.0f));
    }
    return color;
}

// Right, up and forward of a halo seen from the camera position in world space.
Matrix3x3f StereoBasis(const Vector3f& towardCamera)
{
    Matrix3x3f basis = Matrix3x3f::Identity();
    // The look rotation fails when the direction is parallel to the up vector, as with a halo
    // straight above or below the camera, so a second up axis is tried. If that fails too, as for
    // a zero direction, the basis is identity.
    if (!LookRotationToMatrix(towardCamera, Vector3f(0.0f, 1.0f, 0.0f), basis))
    {
        basis = Matrix3x3f::Identity();
        if (!LookRotationToMatrix(towardCamera, Vector3f(1.0f, 0.0f, 0.0f), basis))
            basis = Matrix3x3f::Identity();
    }
    return basis;
}

// The ring's eight points around the centre, closed on the first one; texcoords follow.
constexpr int8_t kRing[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

void FillHaloBatchJob(void* data, uint32_t index)
{
    HaloJobData& job = *static_cast<HaloJobData*>(data);
    const DynamicGeometryJobRecord& record = job.head.records[index];
    // A record without vertex memory is skipped, so that batch's vertices stay unwritten.
    if (record.vertexData == nullptr || index >= job.batchCount)
        return;
    FillHaloGeometry(job.batches[index], static_cast<HaloVertex*>(record.vertexData));
}

void FreeHaloJobData(void* data) { MORIX_FREE(kMemTempJobAlloc, data); }
} // namespace

void FillHaloGeometry(const HaloBatch& batch, HaloVertex* out)
{
    const uint32_t count = batch.count < kHaloBatchCapacity ? batch.count : kHaloBatchCapacity;
    for (uint32_t i = 0; i < count; ++i)
    {
        const HaloRecord& halo = batch.halos[i];
        const ColorRGBA32 color = HaloColor(halo, batch.linearColorSpace);
        const float s = halo.size;
        Vector3f centre;
        Vector3f ring[9];
        if (!batch.stereo)
        {
            // In view space the axes already face the camera, so the ring needs no basis. The
            // centre is raised toward the viewer by a third of the size, which makes a shallow
            // cone.
            const Vector3f& v = halo.viewPosition;
            centre = Vector3f(v.x, v.y, v.z + 0.333f * s);
            for (int r = 0; r < 9; ++r)
                ring[r] = Vector3f(v.x + kRing[r][0] * s, v.y + kRing[r][1] * s, v.z);
        }
        else
        {
            const Vector3f& p = halo.worldPosition;
            const Matrix3x3f basis = StereoBasis(batch.cameraPosition - p);
            const Vector3f right = basis.GetColumn(0);
            const Vector3f up = basis.GetColumn(1);
            const Vector3f forward = basis.GetColumn(2);
            centre = p - forward * (0.333f * s);
            for (int r = 0; r < 9; ++r)
                ring[r] = p + right * (kRing[r][0] * s) + up * (kRing[r][1] * s);
        }
        // Each halo starts at its own fixed offset. The code below writes 1 + 9 * 2 + 2 = 21
        // vertices, and kHaloVerticesPerHalo must equal that.
        HaloVertex* v = out + size_t(i) * kHaloVerticesPerHalo;
        const HaloVertex c{centre, color, Vector2f(0.5f, 0.5f)};
        *v++ = c;
        // Alternating centre and ring points turns the strip into a fan: (ring 0, centre, ring 1)
        // is a real triangle, while those that hold the centre twice have no area. Texture
        // coordinates map -1, 0 and 1 to 0, 0.5 and 1.
        for (int r = 0; r < 9; ++r)
        {
            *v++ = c;
            *v++ = HaloVertex{ring[r], color, Vector2f(0.5f + 0.5f * kRing[r][0], 0.5f + 0.5f * kRing[r][1])};
        }
        // Two centres close the halo so that the join to the next one is degenerate.
        *v++ = c;
        *v++ = c;
    }
}

HaloManager::HaloManager() : m_Records(kMemRenderer) {}

HaloManager::~HaloManager()
{
    // The material may already have been destroyed elsewhere, so the ID is resolved before
    // deleting.
    if (m_Material != 0)
        if (Material* material = PPtr<Material>::FromInstanceID(m_Material).Get())
            Object::Delete(material);
}

int32_t HaloManager::AddHalo()
{
    HaloRecord record;
    // Records stay in ascending handle order, so the last one plus 1 is unique among live halos,
    // and 0 is never handed out. After 1, 2, 3, removing 2 makes the next handle 4, but removing 3
    // makes it 3 again.
    record.handle = m_Records.empty() ? 1 : m_Records.back().handle + 1;
    m_Records.push_back(record);
    return record.handle;
}

// The returned pointer holds only until a record is added or removed.
HaloRecord* HaloManager::FindWritableRecord(int32_t handle)
{
    for (HaloRecord& record : m_Records)
        if (record.handle == handle)
            return &record;
    return nullptr;
}

const HaloRecord* HaloManager::FindRecord(int32_t handle) const { return const_cast<HaloManager*>(this)->FindWritableRecord(handle); }

void HaloManager::UpdateHalo(int32_t handle, const Transform* transform, ColorRGBA32 color, uint32_t layerMask, float size)
{
    HaloRecord* record = FindWritableRecord(handle);
    if (record == nullptr)
        return;
    // The pointer is kept and read at every render, so the transform must outlive the record or be
    // replaced by another update.
    record->transform = transform;
    record->color = color;
    record->layerMask = layerMask;
    record->size = size;
}

void HaloManager::RemoveHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        if (m_Records[i].handle == handle)
        {
            // Erasing keeps the order of the rest, which AddHalo needs to find the highest handle
            // at the back.
            m_Records.erase(m_Records.begin() + i);
            return;
        }
    }
}

// Halos are left out altogether when the camera renders with a replacement shader.
bool HaloManager::HasHalos(const Shader* replacementShader) const { return !m_Records.empty() && replacementShader == nullptr; }

Material* HaloManager::GetHaloMaterial()
{
    Material* material = m_Material != 0 ? PPtr<Material>::FromInstanceID(m_Material).Get() : nullptr;
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLightHalo).CreateMaterialIfNeeded(material, 1);
    // The ID is stored again on each call, since the line above may have made a new material; 0
    // records that there is none.
    m_Material = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void HaloManager::RenderHalos(const Shader* replacementShader, const HaloCameraView& camera, ShaderPassContext& context,
                              const Matrix4x4f& worldToCamera)
{
    if (!HasHalos(replacementShader))
        return;
    GfxDevice* device = CurrentGfxDevice();
    VertexLayout* layout = s_HaloLayout.GetLayout();
    if (device == nullptr || layout == nullptr)
        return;
    Material* material = GetHaloMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr)
        return;
    const int32_t subShader = shader->GetActiveSubShaderIndex();

    const uint32_t cullingMask = camera.cullingMask;
    const bool stereo = camera.stereo;
    const Vector3f cameraPosition = camera.position;
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;

    // At most one batch per 64 records: one block for the head, the device records and batches.
    const uint32_t maxBatches = uint32_t((m_Records.size() + kHaloBatchCapacity - 1) / kHaloBatchCapacity);
    // Adding 15 and clearing the low four bits rounds up to a multiple of 16, so 40 becomes 48.
    // This keeps both arrays aligned inside the one block.
    const size_t recordsOffset = (sizeof(HaloJobData) + 15) & ~size_t(15);
    const size_t batchesOffset = (recordsOffset + sizeof(DynamicGeometryJobRecord) * maxBatches + 15) & ~size_t(15);
    const size_t bytes = batchesOffset + sizeof(HaloBatch) * maxBatches;
    uint8_t* block = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempJobAlloc, bytes));
    HaloJobData* job = new (block) HaloJobData();
    job->head.records = reinterpret_cast<DynamicGeometryJobRecord*>(block + recordsOffset);
    job->batches = reinterpret_cast<HaloBatch*>(block + batchesOffset);

    uint32_t totalHalos = 0;
    HaloBatch* batch = nullptr;
    for (HaloRecord& record : m_Records)
    {
        // Without a transform the record keeps its last world position.
        if (record.transform != nullptr)
            record.worldPosition = record.transform->GetPosition();
        record.viewPosition = worldToCamera.MultiplyPoint3(record.worldPosition);
        // A NaN size compares false here: never taken.
        if (!(record.viewPosition.z <= -record.size) || (cullingMask & record.layerMask) == 0)
            continue;
        // Batches are opened only when a halo needs one, so 130 taken halos give batches of 64, 64
        // and 2, and a camera that sees none opens none.
        if (batch == nullptr || batch->count == kHaloBatchCapacity)
        {
            batch = new (&job->batches[job->batchCount]) HaloBatch();
            batch->cameraPosition = cameraPosition;
            batch->stereo = stereo;
            batch->linearColorSpace = linear;
            job->head.records[job->batchCount] = DynamicGeometryJobRecord();
            ++job->batchCount;
        }
        // A copy, so the jobs do not depend on m_Records.
        batch->halos[batch->count++] = record;
        ++totalHalos;
    }
    if (totalHalos == 0)
    {
        // No job was scheduled to take over the block, so it has to be freed here.
        FreeHaloJobData(block);
        return;
    }
    for (uint32_t i = 0; i < job->batchCount; ++i)
    {
        DynamicGeometryJobRecord& out = job->head.records[i];
        out.vertexCount = job->batches[i].count * kHaloVerticesPerHalo;
        out.vertexStride = sizeof(HaloVertex);
    }

    // From here the block belongs to the jobs.
    DynamicGeometryChunkHandle chunk;
    // The job block must not be read after this call; the draw below relies on the local
    // totalHalos instead.
    device->ScheduleDynamicGeometryJobs(&FillHaloBatchJob, &FreeHaloJobData, nullptr, &job->head, job->batchCount, kPrimitiveTriangleStrip,
                                        chunk);
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr || !buffer->IsChunkValid(chunk))
        return;

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f identity = Matrix4x4f::Identity();
    // Mono vertices are already in view space, so the view matrix must be identity or it would
    // apply twice. Stereo vertices are in world space and still need the device's view.
    if (!stereo)
        device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);

    const int32_t channels = material->SetPassOfSubShader(0, context, subShader, true);
    // If the pass cannot be set, only the draw is skipped; the matrices are still restored below.
    if (channels >= 0)
    {
        const uint32_t channelMask = static_cast<uint32_t>(channels);
        VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
        // One range spans the vertices of all batches, which works as a single strip because each
        // halo begins and ends with repeated centres.
        const DynamicChunkRange range{sizeof(HaloVertex), 0, totalHalos * kHaloVerticesPerHalo, 0, 0, 0};
        buffer->DrawChunk(chunk, channelMask, layout->GetPresentChannels(), declaration, &range, 1);
    }

    if (!stereo)
        device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

void CreateHaloManager()
{
    // A second call keeps the existing manager and its records.
    if (s_HaloManager == nullptr)
        s_HaloManager = MORIX_NEW(HaloManager, kMemRenderer);
}

void DestroyHaloManager()
{
    HaloManager* manager = s_HaloManager;
    // Cleared before the delete, so GetHaloManager returns null while the destructor runs.
    s_HaloManager = nullptr;
    MORIX_DELETE(manager, kMemRenderer);
}

// Null before creation and after destruction; callers have to check.
HaloManager* GetHaloManager() { return s_HaloManager; }
} // namespace morix
