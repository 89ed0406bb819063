// The lights module's record pool: the template from the light prefab, one record per lit
// particle each step, and the hand-over to each camera's light culling.
#include "Modules/ParticleSystem/Appearance/LightsModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Culling/LightCulling.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Modules/ParticleSystem/Geometry/ParticleRendererSettings.h"
#include "Modules/ParticleSystem/Modules/ParticleRecordQueries.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
// The least range and the least intensity a record needs to be handed to a camera.
constexpr float kMinimumHandedOut = 0.000001f;

// The settings a record takes from the template at every step.
void CopyTemplateSettings(const LightRenderData& source, LightRenderData& record)
{
    // Needed even for reused records: the pool survives edits to the same prefab, so a record may
    // still carry settings from an earlier step. Position, colour, intensity and range are left
    // out because UpdateLights works them out per particle.
    record.type = source.type;
    record.cullingMask = source.cullingMask;
    record.spotAngle = source.spotAngle;
    record.shadows = source.shadows;
    record.cookie = source.cookie;
    record.cookieData = source.cookieData;
    record.drawHalo = source.drawHalo;
    record.colorTemperature = source.colorTemperature;
    record.useColorTemperature = source.useColorTemperature;
}

// The random value comes from the particle's seed and not from a running generator, so a particle
// keeps its place between the two curves from step to step. Separate constants for range and
// intensity give each its own value.
float CurveValueAt(const MinMaxCurve& curve, float t, uint32_t seed, uint32_t constant)
{
    return curve.Evaluate(t, ParticleRandom01(seed, constant));
}

// The particle's size factor for the range: the cube root of the three sizes for mesh
// particles, else the square root of x and y; x alone without 3D sizes.
float RangeSizeFactor(const ParticleStore& store, size_t i, bool meshMode)
{
    // Scaled sizes replace the start sizes when the store has them. Sizes 2 and 8 give 4, the
    // square root of 16; mesh sizes 2, 4 and 8 give 4 as well, the cube root of 64.
    const bool scaled = store.hasSizeScale;
    const auto size = [&](int axis) {
        const ParticleArrayId scaledIds[3] = {kParticleSizeScaleX, kParticleSizeScaleY, kParticleSizeScaleZ};
        const ParticleArrayId startIds[3] = {kParticleStartSizeX, kParticleStartSizeY, kParticleStartSizeZ};
        return store.Floats(scaled ? scaledIds[axis] : startIds[axis])[i];
    };
    if (!store.has3DSize)
        return size(0);
    const float x = size(0);
    const float y = size(1);
    if (meshMode)
        return std::cbrt(x * y * size(2));
    return std::sqrt(x * y);
}
} // namespace

void LightsModule::ReleaseRecord(LightRenderData* record)
{
    // The record's own release destroys it (falloff table, command-buffer lists, block under
    // its label) when this was the last reference.
    record->Release();
}

// Drops one reference per record, which requires that no record is in both lists. The lists are
// cleared afterwards so that no pointer to a destroyed record remains.
void LightsModule::ReleasePool()
{
    for (LightRenderData* record : m_UsedLights)
        ReleaseRecord(record);
    for (LightRenderData* record : m_FreeLights)
        ReleaseRecord(record);
    m_UsedLights.clear();
    m_FreeLights.clear();
}

void LightsModule::ReleaseLights()
{
    if (m_Template != nullptr)
        m_Template->Release();
    m_Template = nullptr;
    // With the ID cleared, the next UpdateTemplate treats the prefab as a new one.
    m_TemplateInstanceID = 0;
    ReleasePool();
}

// Compacts the used list in place: kept never passes the entry being read, so no unread entry is
// overwritten. With counts 1, 2 and 1, the second record moves to the front and the other two go
// to the free list. No reference changes hands.
void LightsModule::ReleaseUnusedLights()
{
    size_t kept = 0;
    for (LightRenderData* record : m_UsedLights)
    {
        // A count of one is the pool's own reference. A record whose camera lets go just after
        // this test only waits for the next call.
        if (record->GetRefCount() == 1)
            m_FreeLights.push_back(record);
        else
            m_UsedLights[kept++] = record;
    }
    m_UsedLights.resize(kept);
}

void LightsModule::UpdateTemplate()
{
    if (m_Template != nullptr)
        m_Template->Release();
    m_Template = nullptr;
    // An empty reference leaves the pool and its ID in place. Without a template UpdateLights
    // creates nothing and AddVisibleLights returns early, and choosing the same light again reuses
    // the records.
    if (light.GetInstanceID() == 0)
        return;
    Object* object = DereferenceInstanceID(light.GetInstanceID());
    if (object == nullptr || !object->IsDerivedFrom(Light::GetStaticTypeRecord()))
    {
        // Damaged data or a script named something else: no lights, and no stale copies left
        // for a camera.
        if (m_TemplateInstanceID != 0)
        {
            ReleasePool();
            m_TemplateInstanceID = 0;
        }
        return;
    }
    const Light& source = *static_cast<const Light*>(object);
    if (LightRegistry* registry = GetLightRegistry())
        registry->UpdateChangedLights();
    m_Template = source.AcquireLightData();
    // The same light keeps its pool, since UpdateLights refreshes the settings of the records it
    // hands out. Another light needs new copies, because CopyTemplateSettings carries over just
    // part of a record.
    if (source.GetInstanceID() != m_TemplateInstanceID)
    {
        ReleasePool();
        m_TemplateInstanceID = source.GetInstanceID();
    }
}

void LightsModule::UpdateLights(ParticleUpdateRecord& data, ParticleStore& store, size_t, const ParticleStepLengths&,
                                const ColorModule& colorOverLifetime, const ColorBySpeedModule& colorBySpeed)
{
    // Comes before the early return, so records from the last step go back to the free list even
    // when there is no template or no lit particle.
    ReleaseUnusedLights();
    if (m_Template == nullptr || !store.hasLights)
        return;
    const LightRenderData& source = *m_Template;
    const ParticleSystemState& state = *data.state;
    // Positions in world simulation are used as they stand; otherwise the system's matrix takes
    // them to world space.
    const Matrix4x4f m = data.settings->moveWithTransform == kParticleSimulationWorld ? Matrix4x4f::Identity() : state.localToWorld;
    const Vector3f& s = state.emitterScale;
    // One factor stands for the three axes: a scale of 1, 1, 8 gives 2. The absolute value ignores
    // mirroring, and the floor keeps a flattened emitter from making the range zero.
    const float scale = std::max(std::cbrt(std::fabs(s.x * s.y * s.z)), 0.00001f);
    const bool meshMode =
        store.has3DSize && data.rendererSettings != nullptr && data.rendererSettings->GetRenderMode() == kParticleSystemRenderMesh;
    // The particle's colour is also needed when only intensity is set, for its alpha.
    const bool colorNeeded = color || intensity;
    const bool oriented = source.type != LightType::Point;
    const float baseRange = source.type == LightType::Area ? source.areaRange : source.range;

    const float* px = store.Floats(kParticlePositionX);
    const float* py = store.Floats(kParticlePositionY);
    const float* pz = store.Floats(kParticlePositionZ);
    const float* vx = store.Floats(kParticleVelocityX);
    const float* vy = store.Floats(kParticleVelocityY);
    const float* vz = store.Floats(kParticleVelocityZ);
    const float* mx = store.Floats(kParticleModuleVelocityX);
    const float* my = store.Floats(kParticleModuleVelocityY);
    const float* mz = store.Floats(kParticleModuleVelocityZ);
    const float* ages = store.Floats(kParticleAgePercent);
    const float* inverse = store.Floats(kParticleInvStartLifetime);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    const uint32_t* colors = store.Words(kParticleColor);
    const size_t count = store.GetCount();
    // Free records are taken from the head in turn; the taken ones leave the list in one step
    // at the end, not one shift of the list each.
    size_t taken = 0;
    const auto dropTaken = [&] { m_FreeLights.erase(m_FreeLights.begin(), m_FreeLights.begin() + static_cast<std::ptrdiff_t>(taken)); };
    for (size_t i = 0; i < count; ++i)
    {
        if (!store.GetLightBit(i))
            continue;
        LightRenderData* record = nullptr;
        if (taken < m_FreeLights.size())
            record = m_FreeLights[taken++];
        else
        {
            // Reached only when the free list is used up, so a steady number of lit particles is
            // served by reuse.
            record = LightRenderData::CreateCopy(source, kMemParticles);
            if (record == nullptr)
            {
                // Taken records are in both lists until this runs; leaving without it would hand
                // them out again and release them twice.
                dropTaken();
                return;
            }
            record->ownerID = static_cast<InstanceID>(TakeRuntimeInstanceID());
        }
        m_UsedLights.push_back(record);

        const Vector3f position = m.MultiplyPoint3(Vector3f(px[i], py[i], pz[i]));
        Matrix4x4f localToWorld = Matrix4x4f::Identity();
        if (oriented)
        {
            // The light points along the total velocity, the particle's own plus the modules'
            // share. A particle almost at rest has no usable direction and takes the x axis,
            // before the system's matrix is applied.
            Vector3f d(vx[i] + mx[i], vy[i] + my[i], vz[i] + mz[i]);
            const float length = Magnitude(d);
            d = length > 0.00001f ? d / length : Vector3f(1.0f, 0.0f, 0.0f);
            const Vector3f direction = m.MultiplyVector3(d);
            Quaternionf q;
            // A direction along y cannot use y as its up vector, so x is tried next, and the
            // identity remains if both fail.
            if (!LookRotationToQuaternion(direction, Vector3f(0.0f, 1.0f, 0.0f), q) &&
                !LookRotationToQuaternion(direction, Vector3f(1.0f, 0.0f, 0.0f), q))
                q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
            localToWorld.SetTRS(position, q, Vector3f(1.0f, 1.0f, 1.0f));
        }
        else
            localToWorld.SetTranslate(position);
        record->localToWorld = localToWorld;
        localToWorld.InvertAffine(record->worldToLocal);

        // Ages are in percent, so t is the age from 0 to 1: an inverse lifetime of 0.5 and an age
        // of 25 give a lifetime of 2, 1.5 remaining and t = 0.25. An inverse of 0 makes the
        // lifetime infinite, and the test then gives 0 instead of a NaN.
        const float startLifetime = 1.0f / inverse[i];
        const float remaining = (1.0f - 0.01f * ages[i]) / inverse[i];
        const float t = startLifetime != 0.0f && std::isfinite(startLifetime) ? (startLifetime - remaining) / startLifetime : 0.0f;
        const float rangeValue = CurveValueAt(rangeCurve, t, seeds[i], kRangeRandomConstant);
        const float intensityValue = CurveValueAt(intensityCurve, t, seeds[i], kIntensityRandomConstant);
        if (colorNeeded)
        {
            ColorRGBA32 c;
            std::memcpy(static_cast<void*>(&c), &colors[i], sizeof(uint32_t));
            const ParticleRecordView view{Vector3f(vx[i], vy[i], vz[i]), Vector3f(mx[i], my[i], mz[i]), seeds[i], remaining, startLifetime};
            c = GetParticleCurrentColor(colorOverLifetime, colorBySpeed, view, c);
            // Without color the template's colour is kept, yet the particle's alpha can still dim
            // the light below.
            record->color = color ? ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f) : source.color;
            // A template intensity of 2, a curve value of 0.5 and an alpha of 51 give 2 * 0.5 *
            // 0.2 = 0.2.
            record->intensity = intensityValue * source.intensity;
            if (intensity)
                record->intensity *= c.a / 255.0f;
        }
        else
        {
            record->color = source.color;
            record->intensity = intensityValue * source.intensity;
        }
        // A template range of 10, a size factor of 2, an emitter scale of 1.5 and a curve value of
        // 0.5 give 15.
        const float base = range ? baseRange * RangeSizeFactor(store, i, meshMode) : baseRange;
        record->range = base * scale * rangeValue;
        CopyTemplateSettings(source, *record);
        // The derived values here, while the pool alone holds the record: the cameras' hooks
        // then only read it.
        record->UpdateDerivedValues();
    }
    dropTaken();
}

void LightsModule::AddVisibleLights(LightCullJobData* job, CullResults*, VisibleLightList* lights, int32_t* counter, int32_t lightType) const
{
    if (job == nullptr || lights == nullptr || counter == nullptr || m_Template == nullptr ||
        static_cast<int32_t>(m_Template->type) != lightType)
        return;
    // One test on the template serves the whole list, since the records copy its culling mask.
    if (!IsLightValidForMask(*m_Template, job->context.cullingMask))
        return;
    if (maxLights == 0 || m_UsedLights.empty() || job->parameters == nullptr || job->shadowCullData == nullptr)
        return;
    const NodeCullParameters& parameters = *job->parameters;
    // The limit counts records looked at, not those added: with maxLights at 20 and five of them
    // culled, 15 are handed over and later records are not tried instead.
    const size_t looked = std::min(m_UsedLights.size(), static_cast<size_t>(maxLights));
    for (size_t k = 0; k < looked; ++k)
    {
        LightRenderData* record = m_UsedLights[k];
        const float extent = record->GetEffectiveRange();
        // Written as negated comparisons so that a NaN range or intensity is skipped too.
        if (!(extent >= kMinimumHandedOut) || !(record->intensity >= kMinimumHandedOut))
            continue;
        const Vector3f centre = record->GetPosition();
        // Treats the light as a sphere of its effective range: a violation of 6 with a range of 5
        // is out of view, and one equal to the range is skipped as well.
        const float d = GetSmallestPlaneViolation(centre, parameters.cullingPlanes, parameters.cullingPlaneCount);
        if (!(d < extent))
            continue;
        Vector4f rects[2];
        int32_t eyeMask = 0;
        CalculateLightScreenRect(*job->shadowCullData, *record, job->eyeCount, rects, eyeMask);
        if (eyeMask == 0)
            continue;
        // This reference lifts the count above one, so ReleaseUnusedLights keeps the record off
        // the free list and UpdateLights cannot rewrite it while the camera's results still point
        // at it.
        record->AddRef();
        ++*counter;
        VisibleLight& entry = lights->entries.emplace_back();
        entry.lightData = record;
        SetupLocalLightEntry(job->context, *job->shadowCullData, Vector4f(centre.x, centre.y, centre.z, extent), rects, job->eyeCount > 1,
                             true, 1.0f, entry);
    }
}

float LightsModule::GetRangeFactor() const
{
    if (m_Template == nullptr)
        return 1.0f;
    // Uses the curve's constant alone, without particle age, size or emitter scale: a range of 10
    // and a scalar of 1.5 give 15.
    return m_Template->range * rangeCurve.scalar;
}
} // namespace morix
