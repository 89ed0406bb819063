/*
 * Samples the light probes on a grid inside each volume's box and keeps the results in 3D textures
 * that renderers reach through a volume index. The manager's Update drives it: a volume refits its
 * box, derives its grid size from that box, and when due makes its textures, fills them in jobs
 * and uploads them. One render data entry per volume follows in list order, so a volume's index
 * also selects its entry. Textures come in pairs, and each fill switches to the other one of the
 * pair. Setters and probe changes only mark volumes dirty; the work waits for the next Update.
 */
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
constexpr float kProxyInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kProxyPointsPerJob = 64;
// Renderer type numbers up to this one find their volume on their own game object.
constexpr uint32_t kLastOwnVolumeRendererType = 10;

LightProbeProxyVolumeManager* s_ProxyVolumeManager = nullptr;

// A float to an unsigned grid count without undefined conversions: NaN is 0, anything past the
// range saturates.
uint32_t SaturateGridCount(float value)
{
    // The negated comparison is deliberate: NaN fails every comparison, so it lands here together
    // with negative values.
    if (!(value >= 0.0f))
        return 0;
    // This is the largest float below 2^32; the next one up would not fit and its conversion would
    // be undefined.
    if (value >= 4294967040.0f)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// Into 0.01..1; a NaN (from stored data) becomes the lowest density.
float ClampProxyDensity(float density) { return density >= 0.01f ? std::min(density, 1.0f) : 0.01f; }

// A size that is infinite on all three axes means that no custom box has been given yet; it is
// then replaced by a box fitted around the renderers. Infinity equals itself, so the exact
// comparison is reliable.
bool IsProxySizeSentinel(const Vector3f& size) { return size.x == kProxyInfinity && size.y == kProxyInfinity && size.z == kProxyInfinity; }

// An ID of 0, one that finds no object and one that names another class all give null, which the
// callers treat as a missing texture.
Texture3D* ResolveCoefficientTexture(InstanceID id)
{
    Object* object = id != 0 ? FindInInstanceIDMap(id, true) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Texture3D::GetStaticTypeRecord()) ? static_cast<Texture3D*>(object) : nullptr;
}

void DestroyCoefficientTexture(InstanceID& id)
{
    if (Texture3D* texture = ResolveCoefficientTexture(id))
        Object::Delete(texture);
    // Cleared even when no texture was found, so a stale ID is not looked up again.
    id = 0;
}

// The texture is four grids wide, because four slabs lie side by side along x: a grid of 8 x 4 x 2
// needs 32 x 4 x 2 texels.
bool HasGridSize(const Texture3D* texture, const uint32_t resolution[3])
{
    return texture != nullptr && texture->GetDataWidth() == static_cast<int32_t>(4 * resolution[0]) &&
           texture->GetDataHeight() == static_cast<int32_t>(resolution[1]) && texture->GetDataDepth() == static_cast<int32_t>(resolution[2]);
}

Texture3D* CreateCoefficientTexture(const char* name, const uint32_t resolution[3])
{
    Texture3D* texture = static_cast<Texture3D*>(ProduceObject(Texture3D::GetStaticTypeRecord(), Texture3D::GetStaticTypeRecord(), 0,
                                                               kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kAwakeModeDefault);
    texture->SetHideFlags(static_cast<HideFlags>(kProxyVolumeTextureHideFlags));
    texture->SetName(name);
    // Refused (and logged by the texture) for sizes the device cannot hold, such as a custom
    // resolution that is not a power of two without NPOT support.
    if (!texture->InitTexture(static_cast<int32_t>(4 * resolution[0]), static_cast<int32_t>(resolution[1]),
                              static_cast<int32_t>(resolution[2]), kTexFormatRGBAFloat, false))
    {
        // A texture whose storage was refused is deleted here, since the caller gets null and
        // could not free it.
        Object::Delete(texture);
        return nullptr;
    }
    TextureSettings& settings = texture->GetSettingsForWrite();
    settings.filterMode = kTexFilterBilinear;
    settings.aniso = 0;
    // Clamping keeps a filtered lookup at an outer face from blending in texels from the opposite
    // side.
    settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
    return texture;
}

// Remakes the pair when either is missing or of another size; false when it could not be made.
bool EnsurePair(InstanceID pair[2], const char* name, const uint32_t resolution[3])
{
    // Both textures must match the grid. If one does not, both are remade, so switching between
    // them never changes the size.
    if (HasGridSize(ResolveCoefficientTexture(pair[0]), resolution) && HasGridSize(ResolveCoefficientTexture(pair[1]), resolution))
        return true;
    DestroyCoefficientTexture(pair[0]);
    DestroyCoefficientTexture(pair[1]);
    for (int i = 0; i < 2; ++i)
    {
        Texture3D* texture = CreateCoefficientTexture(name, resolution);
        if (texture == nullptr)
        {
            // The first texture may already exist when the second fails. Dropping both leaves a
            // pair that is either complete or empty.
            DestroyCoefficientTexture(pair[0]);
            DestroyCoefficientTexture(pair[1]);
            return false;
        }
        pair[i] = texture->GetInstanceID();
    }
    return true;
}

// What the coefficient jobs share.
struct CoefficientJobData
{
    const ProbeSamplingContext* probes = nullptr;
    float* combined = nullptr;
    // Null when no realtime texture exists; the jobs then skip the second set of texels.
    float* realtime = nullptr;
    uint32_t resolution[3] = {1, 1, 1};
    Vector3f centre;
    Vector3f extent;
    bool corners = true;
    // True when the box lies in the volume's space, so that grid positions still have to go
    // through localToWorld.
    bool local = true;
    Matrix4x4f localToWorld;
    // The cell where each job starts its first search; -1 when no renderer offers one.
    int32_t startTetrahedron = -1;
    bool keepsChannelOrder = true;
};

// Writes one grid point's four texels, one into each slab. With a 2 x 2 x 2 grid the rows are 8
// texels wide, so point (1, 0, 1) in slab 2 is texel (1 * 2 + 0) * 8 + 2 * 2 + 1 = 21, at float
// 84. Different points touch different texels, so the jobs need no lock.
void WriteProxySlabs(float* texels, const CoefficientJobData& data, uint32_t x, uint32_t y, uint32_t z, const float packed[4][4])
{
    const uint32_t width = 4 * data.resolution[0];
    for (uint32_t slab = 0; slab < 4; ++slab)
    {
        const size_t texel = (static_cast<size_t>(z) * data.resolution[1] + y) * width + slab * data.resolution[0] + x;
        std::copy(packed[slab], packed[slab] + 4, texels + texel * 4);
    }
}

void RunCoefficientJob(void* userData, uint32_t jobIndex)
{
    const CoefficientJobData& data = *static_cast<const CoefficientJobData*>(userData);
    const uint32_t total = data.resolution[0] * data.resolution[1] * data.resolution[2];
    const uint32_t first = jobIndex * kProxyPointsPerJob;
    const uint32_t last = std::min(total, first + kProxyPointsPerJob);
    // Each job starts from the shared hint and then from the cell of its previous point.
    // Consecutive points are mostly neighbours, which keeps the searches short.
    int32_t tetrahedron = data.startTetrahedron;
    for (uint32_t point = first; point < last; ++point)
    {
        // z outer, y, x inner.
        const uint32_t x = point % data.resolution[0];
        // In a 4 x 2 x 3 grid, point 11 becomes x = 3, y = 2 % 2 = 0 and z = 11 / 8 = 1.
        const uint32_t y = (point / data.resolution[0]) % data.resolution[1];
        const uint32_t z = point / (data.resolution[0] * data.resolution[1]);
        Vector3f position(ProxyVolumeGridPosition(data.centre.x, data.extent.x, x, data.resolution[0], data.corners),
                          ProxyVolumeGridPosition(data.centre.y, data.extent.y, y, data.resolution[1], data.corners),
                          ProxyVolumeGridPosition(data.centre.z, data.extent.z, z, data.resolution[2], data.corners));
        // Only the automatic world box yields world positions already; the probes are searched in
        // world space.
        if (data.local)
            position = data.localToWorld.MultiplyPoint3(position);

        ProbeInterpolation found;
        data.probes->FindTetrahedron(position, tetrahedron, found);
        tetrahedron = found.tetrahedron;
        float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        data.probes->InterpolateOcclusionMask(found, occlusion);
        SphericalHarmonicsL2 sh;
        data.probes->InterpolateSHOrAmbient(found, kProbeSHAll, sh);
        float packed[4][4];
        PackProxyVolumeTexels(sh, occlusion, data.keepsChannelOrder, packed);
        WriteProxySlabs(data.combined, data, x, y, z, packed);
        if (data.realtime != nullptr)
        {
            // Reuses the cell and the occlusion found above, so a point is searched once for both
            // textures. The combined texels must be written before this, because sh and packed are
            // overwritten.
            data.probes->InterpolateSH(found, kProbeSHRealtime, sh);
            PackProxyVolumeTexels(sh, occlusion, data.keepsChannelOrder, packed);
            WriteProxySlabs(data.realtime, data, x, y, z, packed);
        }
    }
}

bool IsRendererInActiveObject(const Renderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// Depth first over the active part of the hierarchy: components in order, then children.
template<class Visit>
bool VisitProxyRenderers(Transform& transform, Visit& visit)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    // An inactive object hides its whole subtree, yet the result is true so that the walk goes on
    // with its siblings. False means that the visitor asked to stop, and it ends the walk at every
    // level above.
    if (gameObject == nullptr || !gameObject->IsActive())
        return true;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(Renderer::GetStaticTypeRecord()))
            continue;
        Renderer& renderer = *static_cast<Renderer*>(component);
        if (renderer.GetRenderData().GetLightProbeUsage() == kLightProbeUsageProxyVolume && IsRendererInActiveObject(renderer) &&
            !visit(renderer))
            return false;
    }
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child)
    {
        if (!VisitProxyRenderers(*transform.GetChild(child), visit))
            return false;
    }
    return true;
}

void GrowProxyBox(MinMaxAABB& box, const Vector3f& p)
{
    box.m_Min = Vector3f(std::min(box.m_Min.x, p.x), std::min(box.m_Min.y, p.y), std::min(box.m_Min.z, p.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, p.x), std::max(box.m_Max.y, p.y), std::max(box.m_Max.z, p.z));
}
} // namespace

// The entry for a volume that has no combined texture: both texture slots name the default one and
// the extent is infinite.
ProbeVolumeData ProbeVolumeData::MakeDefault(int32_t default3DTexture)
{
    ProbeVolumeData data;
    data.shTexture = default3DTexture;
    data.secondTexture = default3DTexture;
    data.extent = Vector3f(kProxyInfinity, kProxyInfinity, kProxyInfinity);
    return data;
}

uint32_t ComputeAutomaticProxyResolution(float size, float probesPerUnit)
{
    const float density = ClampProxyDensity(probesPerUnit);
    const uint32_t n = SaturateGridCount(size * density + 0.5f);
    if (n == 0)
        return 1;
    // Returning here also protects the loop below: for an n above 2^31, p would shift to 0 and
    // never reach it.
    if (n >= kMaxProxyVolumeResolution)
        return kMaxProxyVolumeResolution;
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    const uint32_t half = p / 2;
    const uint32_t result = (n - half < p - n) ? half : p;
    return std::clamp<uint32_t>(result, 1, kMaxProxyVolumeResolution);
}

uint32_t ClampCustomProxyResolution(uint32_t resolution) { return std::clamp<uint32_t>(resolution, 1, kMaxProxyVolumeResolution); }

// Reduces each colour channel's nine coefficients to one texel: the linear ones in the order 3, 1,
// 2, then the constant one less coefficient 6. With c[0] = 1 and c[6] = 0.2 the last value is 0.8.
// Coefficients 4, 5, 7 and 8 are dropped, and the fourth texel carries the occlusion.
void PackProxyVolumeTexels(const SphericalHarmonicsL2& sh, const float occlusion[4], bool keepsChannelOrder, float out[4][4])
{
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* c = &sh.sh[channel * 9];
        const float vector[4] = {c[3], c[1], c[2], c[0] - c[6]};
        std::copy(vector, vector + 4, out[channel]);
    }
    std::copy(occlusion, occlusion + 4, out[3]);
    // The rotation brings the last value to the front: (a, b, c, d) becomes (d, a, b, c).
    if (!keepsChannelOrder)
    {
        // The device reads float texels alpha first.
        for (int slab = 0; slab < 4; ++slab)
            std::rotate(out[slab], out[slab] + 3, out[slab] + 4);
    }
}

// Grid points sit at cell centres, so for probes on the corners the box is widened until the
// outermost centres fall on its original faces. A single point keeps the extent, which avoids
// dividing by zero and leaves the point in the middle.
float WidenedProxyExtent(float extent, uint32_t n, bool corners)
{
    if (!corners || n <= 1)
        return extent;
    return extent * static_cast<float>(n) / static_cast<float>(n - 1);
}

// With centre 0, extent 1 and n = 2, corner placement widens the extent to 2 and gives positions
// -1 and 1. Without corners the positions are -0.5 and 0.5.
float ProxyVolumeGridPosition(float centre, float extent, uint32_t i, uint32_t n, bool corners)
{
    const float widened = WidenedProxyExtent(extent, n, corners);
    return (centre - widened) + (static_cast<float>(i) + 0.5f) * 2.0f * widened / static_cast<float>(n);
}

MORIX_IMPLEMENT_TYPE_RECORD(LightProbeProxyVolume);

// The infinite size marks the custom box as not yet chosen.
LightProbeProxyVolume::LightProbeProxyVolume(MemoryLabel label)
    : Behaviour(label)
    , m_BoundingBoxSize(kProxyInfinity, kProxyInfinity, kProxyInfinity)
{
}

LightProbeProxyVolume::~LightProbeProxyVolume()
{
    // A volume still listed must leave before its memory goes, or the manager would keep a
    // dangling pointer. The manager sets the index to -1 when it dies first, so this is skipped
    // then.
    if (s_ProxyVolumeManager != nullptr && m_ManagerIndex >= 0)
        s_ProxyVolumeManager->Remove(*this);
}

template<class TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(1);
    // The enums travel through int32_t locals, so their stored form does not depend on the enum's
    // own type. They are copied back only when reading.
    int32_t boxMode = m_BoundingBoxMode;
    transfer.Transfer(boxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ResolutionProbesPerUnit, "m_ResolutionProbesPerUnit");
    transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize");
    transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin");
    int32_t resolutionMode = m_ResolutionMode;
    transfer.Transfer(resolutionMode, "m_ResolutionMode");
    int32_t positionMode = m_ProbePositionMode;
    transfer.Transfer(positionMode, "m_ProbePositionMode");
    int32_t refreshMode = m_RefreshMode;
    transfer.Transfer(refreshMode, "m_RefreshMode");
    if constexpr (TransferFunction::IsReading())
    {
        m_BoundingBoxMode = static_cast<ProxyVolumeBoundingBoxMode>(boxMode);
        m_ResolutionMode = static_cast<ProxyVolumeResolutionMode>(resolutionMode);
        m_ProbePositionMode = static_cast<ProxyVolumeProbePositionMode>(positionMode);
        m_RefreshMode = static_cast<ProxyVolumeRefreshMode>(refreshMode);
        m_Dirty = true;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(LightProbeProxyVolume);

// Only the settings go back to their defaults. Existing textures stay, and the dirty flag lets the
// next enabled Update refill or remake them.
void LightProbeProxyVolume::Reset()
{
    Behaviour::Reset();
    m_BoundingBoxMode = kProxyBoxAutomaticLocal;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    m_BoundingBoxSize = Vector3f(kProxyInfinity, kProxyInfinity, kProxyInfinity);
    m_BoundingBoxOrigin = Vector3f(0, 0, 0);
    m_ResolutionMode = kProxyResolutionAutomatic;
    m_ProbePositionMode = kProxyProbesOnCorners;
    m_RefreshMode = kProxyRefreshAutomatic;
    m_Dirty = true;
}

// Brings stored values into range: a resolution of 0 becomes 1, and a density of 5 becomes 1.
void LightProbeProxyVolume::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ResolutionX = ClampCustomProxyResolution(m_ResolutionX);
    m_ResolutionY = ClampCustomProxyResolution(m_ResolutionY);
    m_ResolutionZ = ClampCustomProxyResolution(m_ResolutionZ);
    m_ResolutionProbesPerUnit = ClampProxyDensity(m_ResolutionProbesPerUnit);
    // Fitting needs a game object to walk from. Without one the size stays infinite, and
    // UpdateBounds fits the box later.
    if (m_BoundingBoxMode == kProxyBoxCustom && IsProxySizeSentinel(m_BoundingBoxSize) && GetGameObjectPtr() != nullptr)
    {
        const AABB box = ComputeRenderersBox(false);
        m_BoundingBoxOrigin = box.GetCenter();
        // An extent is half a size, hence the factor of 2.
        m_BoundingBoxSize = box.GetExtent() * 2.0f;
    }
}

void LightProbeProxyVolume::AddToManager()
{
    if (s_ProxyVolumeManager != nullptr)
        s_ProxyVolumeManager->Add(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    if (s_ProxyVolumeManager != nullptr)
        s_ProxyVolumeManager->Remove(*this);
}

void LightProbeProxyVolume::CleanupBeforeDestroy()
{
    // The textures are objects of their own, known here by ID, and would outlive the volume if
    // they were not deleted now.
    ReleaseTextures();
    Behaviour::CleanupBeforeDestroy();
}

void LightProbeProxyVolume::ReleaseTextures()
{
    for (int i = 0; i < 2; ++i)
    {
        DestroyCoefficientTexture(m_Combined[i]);
        DestroyCoefficientTexture(m_Realtime[i]);
    }
}

// Marks the volume dirty only when the value differs, so setting the same value again costs no
// refill. A dirty volume is due in any refresh mode.
#define MORIX_PROXY_SETTER(field, value)                                                                                                   \
    if (!(field == value))                                                                                                                 \
    {                                                                                                                                      \
        field = value;                                                                                                                     \
        m_Dirty = true;                                                                                                                    \
    }

void LightProbeProxyVolume::SetBoundingBoxMode(ProxyVolumeBoundingBoxMode mode) { MORIX_PROXY_SETTER(m_BoundingBoxMode, mode) }
void LightProbeProxyVolume::SetResolutionMode(ProxyVolumeResolutionMode mode) { MORIX_PROXY_SETTER(m_ResolutionMode, mode) }
void LightProbeProxyVolume::SetProbePositionMode(ProxyVolumeProbePositionMode mode) { MORIX_PROXY_SETTER(m_ProbePositionMode, mode) }
void LightProbeProxyVolume::SetRefreshMode(ProxyVolumeRefreshMode mode) { MORIX_PROXY_SETTER(m_RefreshMode, mode) }
// The density is stored as given and clamped where it is used: 5 is kept here, but the automatic
// resolution counts with 1.
void LightProbeProxyVolume::SetProbeDensity(float density) { MORIX_PROXY_SETTER(m_ResolutionProbesPerUnit, density) }
void LightProbeProxyVolume::SetBoundingBoxSize(const Vector3f& size) { MORIX_PROXY_SETTER(m_BoundingBoxSize, size) }
void LightProbeProxyVolume::SetBoundingBoxOrigin(const Vector3f& origin) { MORIX_PROXY_SETTER(m_BoundingBoxOrigin, origin) }
void LightProbeProxyVolume::SetCustomResolution(uint32_t x, uint32_t y, uint32_t z)
{
    MORIX_PROXY_SETTER(m_ResolutionX, x)
    MORIX_PROXY_SETTER(m_ResolutionY, y)
    MORIX_PROXY_SETTER(m_ResolutionZ, z)
}
void LightProbeProxyVolume::SetCustomResolution(int32_t axis, uint32_t resolution)
{
    uint32_t* const fields[3] = {&m_ResolutionX, &m_ResolutionY, &m_ResolutionZ};
    // An axis outside 0 to 2 changes nothing; the getter answers 0 for it.
    if (axis < 0 || axis > 2)
        return;
    MORIX_PROXY_SETTER(*fields[axis], resolution)
}
#undef MORIX_PROXY_SETTER

uint32_t LightProbeProxyVolume::GetCustomResolution(int32_t axis) const
{
    const uint32_t fields[3] = {m_ResolutionX, m_ResolutionY, m_ResolutionZ};
    return axis >= 0 && axis <= 2 ? fields[axis] : 0;
}

// m_Current picks the texture of the pair that the latest fill switched to.
Texture3D* LightProbeProxyVolume::GetCombinedTexture() const { return ResolveCoefficientTexture(m_Combined[m_Current]); }
Texture3D* LightProbeProxyVolume::GetRealtimeTexture() const { return ResolveCoefficientTexture(m_Realtime[m_Current]); }

Matrix4x4f LightProbeProxyVolume::GetVolumeLocalToWorld() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    Matrix4x4f matrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::Identity();
    // A custom box is centred on its origin, so volume space is moved there. This is why
    // UpdateBounds can keep the custom box centred on zero.
    if (m_BoundingBoxMode == kProxyBoxCustom)
        matrix.Translate(m_BoundingBoxOrigin);
    return matrix;
}

Matrix4x4f LightProbeProxyVolume::GetVolumeWorldToLocal() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    Matrix4x4f matrix = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::Identity();
    if (m_BoundingBoxMode == kProxyBoxCustom)
    {
        Matrix4x4f shift;
        shift.SetTranslate(-m_BoundingBoxOrigin);
        // The inverse undoes the steps in reverse order, so the shift goes on the left, after the
        // world-to-local step. With an identity transform and origin (1, 0, 0), the world point
        // (1, 0, 0) maps to zero.
        matrix = shift * matrix;
    }
    return matrix;
}

// Fits a box around the active renderers below this object that use a proxy volume. The box is in
// world space or in the transform's local space, as asked. Without a transform or a usable
// renderer it is a unit cube.
AABB LightProbeProxyVolume::ComputeRenderersBox(bool worldSpace)
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const Matrix4x4f worldToVolume = transform->GetWorldToLocalMatrix();
    // Starts inside out, so the first point added sets both the minimum and the maximum.
    MinMaxAABB box(Vector3f(kProxyInfinity, kProxyInfinity, kProxyInfinity), Vector3f(-kProxyInfinity, -kProxyInfinity, -kProxyInfinity));
    bool added = false;
    auto visit = [&](Renderer& renderer) {
        const AABB bounds = worldSpace ? renderer.GetWorldAABB() : renderer.GetLocalAABB();
        // A renderer with practically no extent is passed over, so that it does not stretch the
        // box to its position. Returning true goes on with the next one.
        if (SqrMagnitude(bounds.GetExtent()) <= 1.1920929e-7f)
            return true;
        added = true;
        // World bounds share the axes of the result, so their two extreme points suffice. Local
        // bounds may be rotated against the volume, and then any of the eight corners can be the
        // outermost.
        if (worldSpace)
        {
            GrowProxyBox(box, bounds.GetMin());
            GrowProxyBox(box, bounds.GetMax());
            return true;
        }
        const Matrix4x4f toVolume = worldToVolume * renderer.GetLocalToWorldMatrix();
        Vector3f corners[8];
        GetAABBCorners(bounds, corners);
        for (const Vector3f& corner : corners)
            GrowProxyBox(box, toVolume.MultiplyPoint3(corner));
        return true;
    };
    VisitProxyRenderers(*transform, visit);
    // The empty-box rule once, after the whole walk.
    if (!added)
        return AABB(worldSpace ? transform->GetPosition() : Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    return box.ToAABB();
}

RendererCore* LightProbeProxyVolume::FindFirstProxyRenderer()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    RendererCore* found = nullptr;
    if (transform == nullptr)
        return nullptr;
    auto visit = [&](Renderer& renderer) {
        found = &renderer;
        // False stops the walk at the first match.
        return false;
    };
    VisitProxyRenderers(*transform, visit);
    return found;
}

void LightProbeProxyVolume::UpdateBounds()
{
    // Fitted once: after this the size is finite, so the custom box no longer follows the
    // renderers.
    if (m_BoundingBoxMode == kProxyBoxCustom && IsProxySizeSentinel(m_BoundingBoxSize))
    {
        const AABB box = ComputeRenderersBox(false);
        m_BoundingBoxOrigin = box.GetCenter();
        m_BoundingBoxSize = box.GetExtent() * 2.0f;
    }
    if (m_BoundingBoxMode == kProxyBoxCustom)
        m_Box = AABB(Vector3f(0, 0, 0), m_BoundingBoxSize * 0.5f);
    else
        m_Box = ComputeRenderersBox(m_BoundingBoxMode == kProxyBoxAutomaticWorld);

    AABB world = m_Box;
    // Compared in world space because a local box does not change when the object moves: shifting
    // the object by 1 leaves m_Box alone but moves the centre of the world box.
    if (m_BoundingBoxMode != kProxyBoxAutomaticWorld)
        TransformAABBByCorners(m_Box, GetVolumeLocalToWorld(), world);
    if (m_RefreshMode == kProxyRefreshAutomatic && !(world.GetCenter() == m_WorldBox.GetCenter() && world.GetExtent() == m_WorldBox.GetExtent()))
        m_Dirty = true;
    // Stored in every refresh mode, so the next comparison is against the box of the previous
    // call.
    m_WorldBox = world;
}

void LightProbeProxyVolume::UpdateResolution()
{
    Vector3f size = m_Box.GetExtent() * 2.0f;
    if (m_BoundingBoxMode != kProxyBoxAutomaticWorld)
    {
        const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
        if (transform != nullptr)
        {
            // A local box is measured in world units before the density applies: size 4 at scale 2
            // covers 8 units, and density 0.5 gives 4 probes. The absolute value keeps a mirrored
            // axis from producing a negative size, which would end as one probe.
            const Vector3f scale = transform->GetWorldScaleLossy();
            size = Vector3f(size.x * std::fabs(scale.x), size.y * std::fabs(scale.y), size.z * std::fabs(scale.z));
        }
    }
    uint32_t resolution[3];
    if (m_ResolutionMode == kProxyResolutionCustom)
    {
        resolution[0] = m_ResolutionX != 0 ? m_ResolutionX : 1;
        resolution[1] = m_ResolutionY != 0 ? m_ResolutionY : 1;
        resolution[2] = m_ResolutionZ != 0 ? m_ResolutionZ : 1;
    }
    else
    {
        for (int axis = 0; axis < 3; ++axis)
            resolution[axis] = ComputeAutomaticProxyResolution(size[axis], m_ResolutionProbesPerUnit);
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_RefreshMode == kProxyRefreshAutomatic && resolution[axis] != m_Resolution[axis])
            m_Dirty = true;
        m_Resolution[axis] = std::min(resolution[axis], kMaxProxyVolumeResolution);
    }
}

// The last test catches realtime lighting being switched on or off: the presence of a realtime
// texture then disagrees with its use, and the update it causes creates or deletes that pair.
bool LightProbeProxyVolume::IsUpdateDue(bool realtimeInUse) const
{
    return m_Dirty || m_RefreshMode == kProxyRefreshEveryFrame || (GetRealtimeTexture() != nullptr) != realtimeInUse;
}

bool LightProbeProxyVolume::EnsureTextures(bool realtimeInUse)
{
    if (!EnsurePair(m_Combined, "LPPV_CombinedSHCoefficients", m_Resolution))
        return false;
    if (realtimeInUse)
        return EnsurePair(m_Realtime, "LPPV_RealtimeSHCoefficients", m_Resolution);
    // Deleting the unused pair also settles the comparison in IsUpdateDue, which would otherwise
    // call for an update each time.
    DestroyCoefficientTexture(m_Realtime[0]);
    DestroyCoefficientTexture(m_Realtime[1]);
    return true;
}

void LightProbeProxyVolume::UpdateCoefficients(bool keepsChannelOrder)
{
    // Switches first, so the texture filled last time keeps its data and the lookups below return
    // the other one.
    m_Current ^= 1;
    Texture3D* combined = GetCombinedTexture();
    if (combined == nullptr)
        return;
    Texture3D* realtime = GetRealtimeTexture();

    ProbeSamplingContext probes;
    probes.Init();
    CoefficientJobData data;
    data.probes = &probes;
    data.combined = reinterpret_cast<float*>(combined->GetWritableImageData());
    data.realtime = realtime != nullptr ? reinterpret_cast<float*>(realtime->GetWritableImageData()) : nullptr;
    std::copy(m_Resolution, m_Resolution + 3, data.resolution);
    data.centre = m_Box.GetCenter();
    data.corners = m_ProbePositionMode == kProxyProbesOnCorners;
    data.extent = m_Box.GetExtent();
    data.local = m_BoundingBoxMode != kProxyBoxAutomaticWorld;
    data.localToWorld = GetVolumeLocalToWorld();
    RendererCore* first = FindFirstProxyRenderer();
    // The cell last recorded for the first renderer is a likely starting point, as that renderer
    // lies in or near the box.
    data.startTetrahedron = first != nullptr ? first->GetRenderData().lastTetrahedron : -1;
    data.keepsChannelOrder = keepsChannelOrder;
    if (data.combined == nullptr)
        return;

    const uint32_t points = m_Resolution[0] * m_Resolution[1] * m_Resolution[2];
    // Rounded up so that a remainder gets its own job: 512 points make 8 jobs, and 65 make 2, the
    // second with a single point.
    const uint32_t jobs = (points + kProxyPointsPerJob - 1) / kProxyPointsPerJob;
    if (GetJobQueue() == nullptr)
    {
        // Without a job system (tools, tests) the jobs run here, in order.
        for (uint32_t job = 0; job < jobs; ++job)
            RunCoefficientJob(&data, job);
        return;
    }
    JobGroupHandle fence;
    fence.SubmitIterationsOrRunHere(&RunCoefficientJob, &data, jobs);
    // The wait is required: the jobs read data and probes from this stack frame, and the caller
    // uploads the texels right afterwards.
    SyncJobGroup(fence);
}

// Runs after UpdateCoefficients without another switch, so it uploads the textures just filled.
void LightProbeProxyVolume::UploadTextures()
{
    if (Texture3D* combined = GetCombinedTexture())
        combined->Apply(false);
    if (Texture3D* realtime = GetRealtimeTexture())
        realtime->Apply(false);
}

LightProbeProxyVolumeRenderData LightProbeProxyVolume::MakeRenderData(int32_t default3DTexture) const
{
    const Texture3D* combined = GetCombinedTexture();
    if (combined == nullptr)
        return ProbeVolumeData::MakeDefault(default3DTexture);
    LightProbeProxyVolumeRenderData data;
    data.shTexture = static_cast<int32_t>(combined->GetTextureID());
    const Texture3D* realtime = GetRealtimeTexture();
    data.secondTexture = realtime != nullptr ? static_cast<int32_t>(realtime->GetTextureID()) : default3DTexture;
    // The width of one texel in texture coordinates: a grid of 8 makes 32 texels across, so 1 /
    // 32.
    data.value = 1.0f / static_cast<float>(4 * m_Resolution[0]);
    data.centre = m_Box.GetCenter();
    const bool corners = m_ProbePositionMode == kProxyProbesOnCorners;
    const Vector3f& e = m_Box.GetExtent();
    // Widened just as the grid positions are, so that probes fall on texel centres. With extent 1
    // and two corner probes the stored extent is 2, and the probe at -1 lies a quarter of the way
    // across, the centre of the first of two texels.
    data.extent = Vector3f(WidenedProxyExtent(e.x, m_Resolution[0], corners), WidenedProxyExtent(e.y, m_Resolution[1], corners),
                           WidenedProxyExtent(e.z, m_Resolution[2], corners));
    data.worldToObject = GetVolumeWorldToLocal();
    // 1 when the box is in the volume's space, 0 when it is already in world space.
    data.flag = m_BoundingBoxMode != kProxyBoxAutomaticWorld ? 1 : 0;
    return data;
}

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager()
    : m_Volumes(kMemRenderer)
    , m_RenderData(kMemRenderer)
{
    GetEngineCallbacks().lightProbesUpdated.RegisterUnique(&LightProbeProxyVolumeManager::FlagAutomaticVolumesDirty);
}

LightProbeProxyVolumeManager::~LightProbeProxyVolumeManager()
{
    GetEngineCallbacks().lightProbesUpdated.Unregister(&LightProbeProxyVolumeManager::FlagAutomaticVolumesDirty);
    // Volumes may outlive the manager. Without the reset they would carry an index into a list
    // that is gone, and a new manager's Add would take them for registered.
    for (LightProbeProxyVolume* volume : m_Volumes)
        volume->m_ManagerIndex = -1;
}

void LightProbeProxyVolumeManager::Add(LightProbeProxyVolume& volume)
{
    // An index of 0 or more means already listed, so adding twice has no effect.
    if (volume.m_ManagerIndex >= 0)
        return;
    volume.m_ManagerIndex = static_cast<int16_t>(m_Volumes.size());
    m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::Remove(LightProbeProxyVolume& volume)
{
    const int16_t index = volume.m_ManagerIndex;
    // The slot must really hold this volume, so removing one twice or one never added does
    // nothing.
    if (index < 0 || static_cast<size_t>(index) >= m_Volumes.size() || m_Volumes[static_cast<size_t>(index)] != &volume)
        return;
    // The last volume fills the gap, so removal shifts no others: taking A from A, B, C leaves C,
    // B, with C now at index 0.
    LightProbeProxyVolume* last = m_Volumes.back();
    m_Volumes[static_cast<size_t>(index)] = last;
    last->m_ManagerIndex = index;
    m_Volumes.pop_back();
    // Must come after the last volume's index is set. When the volume is itself the last, the
    // other order would leave it with a valid index after its removal.
    volume.m_ManagerIndex = -1;
}

void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    m_RenderData.clear();
    const LightProbes* probes = GetActiveLightProbes();
    m_Enabled = probes != nullptr && probes->GetProbeCount() > 0 && IsLightProbeProxyVolumeSupported() &&
                GetGraphicsSettings().GetTierSettings().enableLPPV;
    const bool realtimeInUse = IsRealtimeGIInUse();
    // Float textures filled in shader order; no back end here reads them another way.
    const bool keepsChannelOrder = true;
    const Texture* defaultTexture = GetBuiltinTexture(kBuiltinTextureDefault3D);
    const int32_t default3D = defaultTexture != nullptr ? static_cast<int32_t>(defaultTexture->GetTextureID()) : 0;
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        volume.m_ManagerIndex = static_cast<int16_t>(i);
        // The order matters: the grid size comes from the box, and both can mark the volume dirty
        // before the check below.
        volume.UpdateBounds();
        volume.UpdateResolution();
        if (m_Enabled && volume.IsUpdateDue(realtimeInUse))
        {
            if (volume.EnsureTextures(realtimeInUse))
            {
                volume.UpdateCoefficients(keepsChannelOrder);
                volume.UploadTextures();
            }
            // Cleared only after an attempt. A volume that turns dirty while the manager is
            // disabled keeps its flag and is handled once it is enabled again.
            volume.ClearDirty();
        }
        // Pushed for volumes without textures too, since skipping one would shift the entries of
        // those behind it.
        m_RenderData.push_back(volume.MakeRenderData(default3D));
    }
}

// Gives the index of the volume on the renderer's own object first, then that of the override
// object, and -1 when neither has a listed volume.
int16_t LightProbeProxyVolumeManager::GetVolumeIndex(const RendererCore& renderer) const
{
    if (!m_Enabled || renderer.GetRenderData().GetLightProbeUsage() != kLightProbeUsageProxyVolume)
        return -1;
    const GameObject* owner = nullptr;
    // Type numbers up to 10 look on their own game object; a core of type 0 has none.
    if (renderer.GetRenderData().GetRendererType() <= kLastOwnVolumeRendererType && renderer.IsEnclosedByRenderer())
    {
        const Renderer& component = static_cast<const Renderer&>(renderer);
        owner = component.GetGameObjectPtr();
    }
    auto indexOn = [](const GameObject* gameObject) -> int16_t {
        const LightProbeProxyVolume* volume = gameObject != nullptr ? gameObject->QueryComponent<LightProbeProxyVolume>() : nullptr;
        // A volume outside the manager's list has index -1, so an unlisted one on the renderer's
        // own object still lets the override be tried.
        return volume != nullptr ? volume->GetManagerIndex() : -1;
    };
    if (const int16_t own = indexOn(owner); own >= 0)
        return own;
    // Only an override already in memory counts: nodes are built on job threads, which never load.
    const InstanceID overrideID = renderer.GetProbeVolumeOverride();
    Object* object = overrideID != 0 ? FindInInstanceIDMap(overrideID, true) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        return -1;
    return indexOn(static_cast<const GameObject*>(object));
}

void LightProbeProxyVolumeManager::FlagAutomaticVolumesDirty()
{
    if (s_ProxyVolumeManager == nullptr)
        return;
    for (LightProbeProxyVolume* volume : s_ProxyVolumeManager->m_Volumes)
    {
        // New probes make automatic volumes stale. Volumes that refresh every frame are due anyway
        // and need no flag.
        if (volume->GetRefreshMode() == kProxyRefreshAutomatic)
            volume->SetDirty();
    }
}

bool IsLightProbeProxyVolumeSupported()
{
    const GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return false;
    switch (device->GetRenderer())
    {
        case GfxDeviceRenderer::D3D11:
        case GfxDeviceRenderer::PS4:
        case GfxDeviceRenderer::XboxOne:
        case GfxDeviceRenderer::Metal:
        case GfxDeviceRenderer::OpenGLCore:
        case GfxDeviceRenderer::D3D12:
        case GfxDeviceRenderer::Vulkan:
        case GfxDeviceRenderer::XboxOneD3D12: break;
        default: return false;
    }
    // Being on the list is not enough: the device must also offer 3D textures and the float format
    // in which the coefficients are stored.
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    return caps.has3DTexture && caps.supportsTextureFormat[kTexFormatRGBAFloat];
}

bool IsRealtimeGIInUse()
{
    const LightmapSettings* settings = GetLightmapSettings();
    // The scene setting alone does not count; the realtime GI module has to be present as well.
    return settings != nullptr && settings->GetSharedData().GetGISettings().m_EnableRealtimeLightmaps && GetRealtimeGIInterface() != nullptr;
}

namespace
{
// A plain function that the hook can point to; it answers -1, no volume, while there is no
// manager.
int16_t ProxyVolumeIndexOf(const RendererCore& renderer) { return s_ProxyVolumeManager != nullptr ? s_ProxyVolumeManager->GetVolumeIndex(renderer) : -1; }
} // namespace

void CreateLightProbeProxyVolumeManager()
{
    // A second call keeps the existing manager and its volumes and just sets the hook again.
    if (s_ProxyVolumeManager == nullptr)
        s_ProxyVolumeManager = MORIX_NEW(LightProbeProxyVolumeManager, kMemRenderer);
    GetRenderNodeLightingHooks().getProxyVolumeIndex = &ProxyVolumeIndexOf;
}

void DestroyLightProbeProxyVolumeManager()
{
    // The hook goes first, so that render nodes stop asking for an index before the manager is
    // freed.
    GetRenderNodeLightingHooks().getProxyVolumeIndex = nullptr;
    MORIX_DELETE(s_ProxyVolumeManager, kMemRenderer);
    s_ProxyVolumeManager = nullptr;
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr() { return s_ProxyVolumeManager; }

void RegisterClass_LightProbeProxyVolume()
{
    RegisterClass<LightProbeProxyVolume>({.className = "LightProbeProxyVolume", .classID = 259, .base = &Behaviour::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(LightProbeProxyVolume);
} // namespace morix
