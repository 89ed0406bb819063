/*
 * Holds the settings and running state of the shape that particles start from, and keeps both
 * within the ranges placement relies on. Values come in through Transfer, CopyFrom or
 * SetAnimatedProperty; Transfer and SetAnimatedProperty limit what they take in as they store it,
 * and ClampAll applies the limits to the whole module at once. While the system runs, ResetRandom
 * rewinds the generator and the phases together, and AdvancePhases moves the radius and arc phases
 * on by one step. ComputeStartBounds turns the same settings into a box around the start positions
 * and the distance travelled from them. The animated property table and its getter and setter are
 * tied together only by a shared index order.
 */
#include "Modules/ParticleSystem/Emission/ShapeModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
// The caller gives the range of the value, since radius and arc differ; mode and spread have the
// same limits for both. An arc of 400 with spread 1.5 becomes 360 with spread 1. The speed curve
// is left as it is.
void ClampParameter(MultiModeParameter& parameter, float lo, float hi)
{
    parameter.value = ClampSetting(parameter.value, lo, hi);
    parameter.mode = std::clamp(parameter.mode, 0, 3);
    parameter.spread = ClampSetting(parameter.spread, 0.0f, 1.0f);
}

// Negative components become 0, so a scale can flatten a shape but not mirror it. There is no
// upper limit.
void ClampScale(Vector3f& scale)
{
    scale.x = RaiseSetting(scale.x, 0.0f);
    scale.y = RaiseSetting(scale.y, 0.0f);
    scale.z = RaiseSetting(scale.z, 0.0f);
}

// Thickness is a fraction for each axis, so each component is held to 0 to 1 on its own.
void ClampThickness(Vector3f& thickness)
{
    thickness.x = ClampSetting(thickness.x, 0.0f, 1.0f);
    thickness.y = ClampSetting(thickness.y, 0.0f, 1.0f);
    thickness.z = ClampSetting(thickness.z, 0.0f, 1.0f);
}

} // namespace

// Gives a complete parameter from a single number, which is also how Transfer rebuilds radius and
// arc from old data that stored nothing else.
void MultiModeParameter::Reset(float defaultValue)
{
    value = defaultValue;
    mode = kShapeArcScattered;
    spread = 0.0f;
    speed.Reset(kMinMaxCurveScalar, 1.0f);
}

void MultiModeParameter::CopyFrom(const MultiModeParameter& other)
{
    value = other.value;
    mode = other.mode;
    spread = other.spread;
    speed.CopyFrom(other.speed);
}

// Leaves the values unlimited, because the allowed range belongs to the owner:
// ShapeModule::Transfer calls ClampParameter right after each parameter.
template<class TransferFunction>
void MultiModeParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(mode, "mode");
    transfer.Transfer(spread, "spread");
    transfer.Transfer(speed, "speed");
    // The speed curve may just have been replaced by the one read, so the state derived from it
    // has to be brought up to date.
    speed.UpdatePolynomialReady();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(MultiModeParameter);

// Reset does not touch the random generator, so its lanes get a defined state here first.
// ResetRandom later puts the real seed in.
ShapeModule::ShapeModule(MemoryLabel label)
    : ParticleSystemModule(true), radius(label), arc(label), elements(label), elementLookup(label), elementCumulative(label),
      elementBackwardSums(label), elementLookupLow(label), subMeshColors(label)
{
    const uint32_t zeros[4] = {0, 0, 0, 0};
    random.SetLaneSeeds(zeros);
    Reset();
}

// Back to the default cone: radius 1, angle 25 degrees, length 5, full arc. The phases restart at
// 0, but the random generator keeps its state.
void ShapeModule::Reset()
{
    enabled = true;
    type = kShapeCone;
    radius.Reset(1.0f);
    angle = 25.0f;
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    arc.Reset(360.0f);
    m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);
    m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = kMeshPlacementVertex;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    alignToDirection = false;
    radiusPhase = radiusPhasePrevious = arcPhase = arcPhasePrevious = 0.0f;
    ResetMeshSourceState();
}

// Takes over the running state as well as the settings: with the generator and the phases copied,
// the copy goes on from the same point in the sequence. The element tables, subMeshColors and
// sourceBounds are not assigned here.
void ShapeModule::CopyFrom(const ShapeModule& other)
{
    enabled = other.enabled;
    type = other.type;
    radius.CopyFrom(other.radius);
    angle = other.angle;
    length = other.length;
    radiusThickness = other.radiusThickness;
    donutRadius = other.donutRadius;
    boxThickness = other.boxThickness;
    arc.CopyFrom(other.arc);
    m_Position = other.m_Position;
    m_Rotation = other.m_Rotation;
    m_Scale = other.m_Scale;
    placementMode = other.placementMode;
    m_MeshMaterialIndex = other.m_MeshMaterialIndex;
    m_MeshNormalOffset = other.m_MeshNormalOffset;
    m_UseMeshMaterialIndex = other.m_UseMeshMaterialIndex;
    m_UseMeshColors = other.m_UseMeshColors;
    m_Mesh = other.m_Mesh;
    m_MeshRenderer = other.m_MeshRenderer;
    m_SkinnedMeshRenderer = other.m_SkinnedMeshRenderer;
    randomDirectionAmount = other.randomDirectionAmount;
    sphericalDirectionAmount = other.sphericalDirectionAmount;
    randomPositionAmount = other.randomPositionAmount;
    alignToDirection = other.alignToDirection;
    random = other.random;
    radiusPhase = other.radiusPhase;
    radiusPhasePrevious = other.radiusPhasePrevious;
    arcPhase = other.arcPhase;
    arcPhasePrevious = other.arcPhasePrevious;
}

// Applies the limits used by Transfer to each setting that has one. Position, rotation and the
// mesh normal offset may take any value and are left alone. A limit changed here has to change in
// Transfer and SetAnimatedProperty too.
void ShapeModule::ClampAll()
{
    type = std::clamp(type, 0, 17);
    // Infinity as the upper end means that the radius has only a lower limit, 0.01.
    ClampParameter(radius, 0.01f, std::numeric_limits<float>::infinity());
    ClampParameter(arc, 0.0f, 360.0f);
    angle = ClampSetting(angle, 0.0f, 90.0f);
    length = RaiseSetting(length, 0.0f);
    radiusThickness = ClampSetting(radiusThickness, 0.0f, 1.0f);
    donutRadius = RaiseSetting(donutRadius, 0.01f);
    ClampThickness(boxThickness);
    ClampScale(m_Scale);
    placementMode = std::clamp(placementMode, 0, 2);
    m_MeshMaterialIndex = std::max(m_MeshMaterialIndex, 0);
    randomDirectionAmount = ClampSetting(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampSetting(sphericalDirectionAmount, 0.0f, 1.0f);
    randomPositionAmount = RaiseSetting(randomPositionAmount, 0.0f);
}

// The phases go back to 0 with the seed, because arc and radius positions depend on them:
// reseeding alone would not make a restarted system repeat its placement.
void ShapeModule::ResetRandom(uint32_t seed)
{
    random.SetSeed(seed);
    radiusPhase = radiusPhasePrevious = arcPhase = arcPhasePrevious = 0.0f;
}

void ShapeModule::ResetRandom(const ParticleSystemSettings& settings) { ResetRandom(settings.randomSeed); }

// Gives a transform only for the two renderer sources. Other types, an empty reference and a
// renderer without a game object all give null, so callers have to check.
Transform* ShapeModule::ResolveSourceRendererTransform() const
{
    Renderer* source = nullptr;
    if (type == kShapeMeshRendererSource)
        source = m_MeshRenderer.Get();
    else if (type == kShapeSkinnedMeshRendererSource)
        source = m_SkinnedMeshRenderer.Get();
    GameObject* gameObject = source != nullptr ? source->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

void ShapeModule::AdvancePhases(const ParticleSystemSettings& settings, ParticleSystemState& state, const ParticleStepLengths& steps)
{
    const float t = state.time / settings.lengthInSec;
    const float times[4] = {t, t, t, t};
    // A fixed draw of 1 keeps a speed with a random mode from jumping between steps. All four
    // lanes get the same time and draw, so only lane 0 is read below.
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float speed[4];
    radiusPhasePrevious = radiusPhase;
    radius.speed.Evaluate4(times, ones, speed);
    radiusPhase += speed[0] * steps.values[0];
    arcPhasePrevious = arcPhase;
    arc.speed.Evaluate4(times, ones, speed);
    arcPhase += speed[0] * steps.values[0];
}

// Builds the box of the start positions, scales it, and widens it by how far particles may travel
// along the directions the shape allows. The result goes to box as three minimums followed by
// three maximums, along the shape's own axes: m_Position and m_Rotation are not applied here. The
// legacy types return early and leave box as the caller filled it.
void ShapeModule::ComputeStartBounds(float box[6], const Vector3f& shapeScale, float distances[2]) const
{
    const float r = radius.value;
    float lo[3];
    float hi[3];
    auto set = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
        lo[0] = x0, lo[1] = y0, lo[2] = z0;
        hi[0] = x1, hi[1] = y1, hi[2] = z1;
    };
    // Degrees to radians: 90 gives about 1.571.
    const float a = angle / 360.0f * 2.0f * 3.1415927f;
    switch (type)
    {
        case kShapeSphere: set(-r, -r, -r, r, r, r); break;
        case kShapeHemisphere: set(-r, -r, 0.0f, r, r, r); break;
        // Only the flat base, since this cone starts its particles there; the opening of the cone
        // comes in through the direction ranges below.
        case kShapeCone: set(-r, -r, 0.0f, r, r, 0.0f); break;
        // A unit cube, as the box types keep their size in m_Scale, multiplied in below.
        case kShapeBoxVolume:
        case kShapeBoxSurface:
        case kShapeBoxEdges: set(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f); break;
        case kShapeSolidCone:
        {
            // Radius at the far end, where the cone is widest. With radius 1, length 5 and angle
            // 25 it is 1 + 5 * 0.423, about 3.11, and the height is 5 * 0.906, about 4.53.
            const float wide = r + length * std::sin(a);
            set(-wide, -wide, 0.0f, wide, wide, length * std::cos(a));
            break;
        }
        // The disc is flat; 0.1 on either side gives the box some depth.
        case kShapeDisc: set(-r, -r, -0.1f, r, r, 0.1f); break;
        case kShapeMeshAsset:
        case kShapeMeshRendererSource:
        case kShapeSkinnedMeshRendererSource:
        {
            // sourceBounds has to be up to date for the current mesh before this call.
            const Vector3f low = sourceBounds.GetMin();
            const Vector3f high = sourceBounds.GetMax();
            set(low.x, low.y, low.z, high.x, high.y, high.z);
            break;
        }
        case kShapeLineSegment: set(-r, -0.1f, -0.1f, r, 0.1f, 0.1f); break;
        case kShapeDonut:
        {
            // The tube's radius adds to the ring's in the plane and alone sets the depth: radius 1
            // with tube 0.2 gives 1.2 in x and y, and 0.2 in z.
            const float d = donutRadius;
            set(-(r + d), -(r + d), -d, r + d, r + d, d);
            break;
        }
        default:
            // The legacy values add no box of their own: the result stays the finite box passed in.
            return;
    }
    // Minimum and maximum are scaled separately, so they keep their order only while both scales
    // are not negative; ClampScale ensures that for m_Scale.
    for (int axis = 0; axis < 3; ++axis)
    {
        lo[axis] = lo[axis] * m_Scale[axis] * shapeScale[axis];
        hi[axis] = hi[axis] * m_Scale[axis] * shapeScale[axis];
    }
    // Range of the direction on each axis, at first every direction. Without random directions
    // some types narrow it: the hemisphere drops negative z, the cones stay within the sine of
    // their angle and point toward positive z, the boxes go along z only and the line segment
    // along y only.
    float dmin[3] = {-1.0f, -1.0f, -1.0f};
    float dmax[3] = {1.0f, 1.0f, 1.0f};
    const float s = std::sin(a);
    const bool cone = type == kShapeCone || type == kShapeSolidCone;
    if (randomDirectionAmount > 0.0f)
    {
        if (type == kShapeCone)
            dmin[0] = dmin[1] = -s, dmin[2] = 0.0f, dmax[0] = dmax[1] = s, dmax[2] = 1.0f;
        // Written back into the caller's array, so the caller sees the absolute values after the
        // call.
        distances[0] = std::fabs(distances[0]);
        distances[1] = std::fabs(distances[1]);
    }
    else if (type == kShapeHemisphere)
        dmin[2] = 0.0f;
    else if (cone)
        dmin[0] = dmin[1] = -s, dmin[2] = 0.0f, dmax[0] = dmax[1] = s, dmax[2] = 1.0f;
    else if (type == kShapeBoxVolume || type == kShapeBoxSurface || type == kShapeBoxEdges)
        dmin[0] = dmin[1] = dmin[2] = 0.0f, dmax[0] = dmax[1] = 0.0f, dmax[2] = 1.0f;
    else if (type == kShapeLineSegment)
        dmin[0] = dmin[1] = dmin[2] = 0.0f, dmax[0] = dmax[2] = 0.0f, dmax[1] = 1.0f;
    const float d0 = distances[0];
    const float d1 = distances[1];
    for (int axis = 0; axis < 3; ++axis)
    {
        // The second distance pushes the faces outward. For a box on z, from -0.5 to 0.5 with
        // directions 0 to 1 and distance 5, the minimum stays -0.5 and the maximum becomes 5.5.
        // Comparing with lo and hi keeps the start box inside the result even for a negative
        // distance.
        float mn = std::min(lo[axis], lo[axis] + d1 * dmin[axis]);
        float mx = std::max(hi[axis], hi[axis] + d1 * dmax[axis]);
        const float p = d0 * dmax[axis];
        const float q = d0 * dmin[axis];
        // A negative first distance swaps the order of p and q, so both are tested against both
        // ends.
        mn = std::min({mn, p, q});
        mx = std::max({mx, p, q});
        box[axis] = mn;
        box[axis + 3] = mx;
    }
}

// Runs after Transfer has read the current fields, and overwrites some of them with values from
// fields that older data had instead. The version tests overlap: data of version 2 passes through
// all the steps that fit its type.
template<class TransferFunction>
void ShapeModule::UpgradeOldData(TransferFunction& transfer)
{
    // Up to version 4 the box types stored their size in three fields of their own. The size now
    // lives in m_Scale, so it replaces the scale read before.
    if (StoredVersionAtMost(transfer, 4) && (type == kShapeBoxVolume || type == kShapeBoxSurface || type == kShapeBoxEdges))
    {
        Vector3f box(1.0f, 1.0f, 1.0f);
        transfer.Transfer(box.x, "boxX");
        transfer.Transfer(box.y, "boxY");
        transfer.Transfer(box.z, "boxZ");
        m_Scale = box;
        ClampScale(m_Scale);
    }
    else if (StoredVersionAtMost(transfer, 4) &&
             (type == kShapeMeshAsset || type == kShapeMeshRendererSource || type == kShapeSkinnedMeshRendererSource))
    {
        // Mesh types had a single scale for all axes: 2 becomes (2, 2, 2).
        float meshScale = 1.0f;
        transfer.Transfer(meshScale, "m_MeshScale");
        m_Scale = Vector3f(meshScale, meshScale, meshScale);
        ClampScale(m_Scale);
    }
    if (StoredVersionAtMost(transfer, 4))
    {
        const int32_t surfaceOnly = type;
        if (surfaceOnly == kShapeLegacySphereSurface || surfaceOnly == kShapeLegacyHemisphereSurface || surfaceOnly == kShapeLegacyConeRim ||
            surfaceOnly == kShapeLegacySolidConeSurface || surfaceOnly == kShapeLegacyDiscRim)
        {
            // The old types that emitted only from the surface become the normal type with
            // thickness 0. Each of them is numbered one above its normal type, except the cone
            // rim, which is named explicitly. Renumbering the type constants would break this.
            type = surfaceOnly == kShapeLegacyConeRim ? kShapeCone : surfaceOnly - 1;
            radiusThickness = 0.0f;
        }
    }
    // An on/off switch became an amount: on reads as 1, fully random, and off as 0.
    if (StoredVersionAtMost(transfer, 2))
    {
        bool randomDirection = false;
        transfer.Transfer(randomDirection, "randomDirection");
        randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
    }
}

// The sequence of calls is the stored layout, so moving, adding or removing one changes the format
// and needs a new version with an upgrade path. Each limit is applied right after its field, so
// nothing out of range is left behind by a read.
template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    // Not every transfer type has SetVersion; the test is made at compile time, and the call is
    // left out for those without it.
    if constexpr (requires { transfer.SetVersion(kVersion); })
        transfer.SetVersion(kVersion);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    type = std::clamp(type, 0, 17);
    transfer.Transfer(angle, "angle");
    angle = ClampSetting(angle, 0.0f, 90.0f);
    transfer.Transfer(length, "length");
    length = RaiseSetting(length, 0.0f);
    transfer.Transfer(boxThickness, "boxThickness");
    ClampThickness(boxThickness);
    transfer.Transfer(radiusThickness, "radiusThickness");
    radiusThickness = ClampSetting(radiusThickness, 0.0f, 1.0f);
    transfer.Transfer(donutRadius, "donutRadius");
    donutRadius = RaiseSetting(donutRadius, 0.01f);
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Rotation, "m_Rotation");
    transfer.Transfer(m_Scale, "m_Scale");
    ClampScale(m_Scale);
    transfer.Transfer(placementMode, "placementMode");
    placementMode = std::clamp(placementMode, 0, 2);
    transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
    m_MeshMaterialIndex = std::max(m_MeshMaterialIndex, 0);
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    // Closes the run of three bools before it, so the floats that follow start on an aligned
    // position.
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    randomDirectionAmount = ClampSetting(randomDirectionAmount, 0.0f, 1.0f);
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    sphericalDirectionAmount = ClampSetting(sphericalDirectionAmount, 0.0f, 1.0f);
    transfer.Transfer(randomPositionAmount, "randomPositionAmount");
    randomPositionAmount = RaiseSetting(randomPositionAmount, 0.0f);
    // Applies to reading only; writing always takes the other branch and stores the full
    // parameters.
    if (TransferFunction::IsReading() && StoredVersionAtMost(transfer, 3))
    {
        // Plain numbers then.
        float storedRadius = 1.0f;
        float storedArc = 360.0f;
        transfer.Transfer(storedRadius, "radius");
        transfer.Transfer(storedArc, "arc");
        // A stored radius of 2 becomes value 2 in scattered mode, with spread 0 and speed 1. A
        // radius below 0.01 is raised to it.
        radius.Reset(std::max(0.01f, storedRadius));
        arc.Reset(ClampSetting(storedArc, 0.0f, 360.0f));
    }
    else
    {
        transfer.Transfer(radius, "radius");
        ClampParameter(radius, 0.01f, std::numeric_limits<float>::infinity());
        transfer.Transfer(arc, "arc");
        ClampParameter(arc, 0.0f, 360.0f);
    }
    // The upgrade asks for fields by names that the current layout no longer has, so it is
    // compiled only for the reader that works from a type tree.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        UpgradeOldData(transfer);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ShapeModule);

// The position in this table is the property's index: GetAnimatedProperty lists its values and
// SetAnimatedProperty numbers its cases in the same order. A new entry has to go into all three at
// the same place, and the size 32 has to follow. The shape type, the placement mode and the mesh
// references cannot be animated.
const ModuleAnimatedProperty ShapeModule::kAnimatedProperties[32] = {
    {"ShapeModule.enabled", ModulePropertyKind::kBool},
    {"ShapeModule.radius.value", ModulePropertyKind::kFloat},
    {"ShapeModule.radius.spread", ModulePropertyKind::kFloat},
    {"ShapeModule.radius.speed.scalar", ModulePropertyKind::kFloat},
    {"ShapeModule.radius.speed.minScalar", ModulePropertyKind::kFloat},
    {"ShapeModule.radiusThickness", ModulePropertyKind::kFloat},
    {"ShapeModule.angle", ModulePropertyKind::kFloat},
    {"ShapeModule.length", ModulePropertyKind::kFloat},
    {"ShapeModule.boxThickness.x", ModulePropertyKind::kFloat},
    {"ShapeModule.boxThickness.y", ModulePropertyKind::kFloat},
    {"ShapeModule.boxThickness.z", ModulePropertyKind::kFloat},
    {"ShapeModule.arc.value", ModulePropertyKind::kFloat},
    {"ShapeModule.arc.spread", ModulePropertyKind::kFloat},
    {"ShapeModule.arc.speed.scalar", ModulePropertyKind::kFloat},
    {"ShapeModule.arc.speed.minScalar", ModulePropertyKind::kFloat},
    {"ShapeModule.m_MeshMaterialIndex", ModulePropertyKind::kFloat},
    {"ShapeModule.m_MeshNormalOffset", ModulePropertyKind::kFloat},
    {"ShapeModule.alignToDirection", ModulePropertyKind::kBool},
    {"ShapeModule.randomDirectionAmount", ModulePropertyKind::kFloat},
    {"ShapeModule.sphericalDirectionAmount", ModulePropertyKind::kFloat},
    {"ShapeModule.randomPositionAmount", ModulePropertyKind::kFloat},
    {"ShapeModule.m_UseMeshMaterialIndex", ModulePropertyKind::kBool},
    {"ShapeModule.m_UseMeshColors", ModulePropertyKind::kBool},
    {"ShapeModule.m_Position.x", ModulePropertyKind::kFloat},
    {"ShapeModule.m_Position.y", ModulePropertyKind::kFloat},
    {"ShapeModule.m_Position.z", ModulePropertyKind::kFloat},
    {"ShapeModule.m_Rotation.x", ModulePropertyKind::kFloat},
    {"ShapeModule.m_Rotation.y", ModulePropertyKind::kFloat},
    {"ShapeModule.m_Rotation.z", ModulePropertyKind::kFloat},
    {"ShapeModule.m_Scale.x", ModulePropertyKind::kFloat},
    {"ShapeModule.m_Scale.y", ModulePropertyKind::kFloat},
    {"ShapeModule.m_Scale.z", ModulePropertyKind::kFloat},
};

// Bools come back as 1 or 0 and the material index as a float, so that one return type serves
// every kind of property.
float ShapeModule::GetAnimatedProperty(int32_t index) const
{
    const float values[32] = {enabled ? 1.0f : 0.0f,
                              radius.value,
                              radius.spread,
                              radius.speed.scalar,
                              radius.speed.minScalar,
                              radiusThickness,
                              angle,
                              length,
                              boxThickness.x,
                              boxThickness.y,
                              boxThickness.z,
                              arc.value,
                              arc.spread,
                              arc.speed.scalar,
                              arc.speed.minScalar,
                              static_cast<float>(m_MeshMaterialIndex),
                              m_MeshNormalOffset,
                              alignToDirection ? 1.0f : 0.0f,
                              randomDirectionAmount,
                              sphericalDirectionAmount,
                              randomPositionAmount,
                              m_UseMeshMaterialIndex ? 1.0f : 0.0f,
                              m_UseMeshColors ? 1.0f : 0.0f,
                              m_Position.x,
                              m_Position.y,
                              m_Position.z,
                              m_Rotation.x,
                              m_Rotation.y,
                              m_Rotation.z,
                              m_Scale.x,
                              m_Scale.y,
                              m_Scale.z};
    // An index outside the table reads as 0.
    return index >= 0 && index < 32 ? values[index] : 0.0f;
}

// Applies the same limits as ClampAll, so an animation curve that overshoots cannot leave a
// setting out of range. An unknown index changes nothing.
void ShapeModule::SetAnimatedProperty(int32_t index, float value)
{
    switch (index)
    {
        case 0: enabled = AnimatedBoolValue(value); break;
        case 1: radius.value = RaiseSetting(value, 0.01f); break;
        case 2: radius.spread = ClampSetting(value, 0.0f, 1.0f); break;
        case 3: WriteAnimatedScalar(radius.speed, value); break;
        case 4: WriteAnimatedMinScalar(radius.speed, value); break;
        case 5: radiusThickness = ClampSetting(value, 0.0f, 1.0f); break;
        case 6: angle = ClampSetting(value, 0.0f, 90.0f); break;
        case 7: length = RaiseSetting(value, 0.0f); break;
        case 8:
        case 9:
        case 10:
            // The three cases follow x, y, z, so subtracting the first gives the axis: 9 - 8 = 1
            // is y. Position, rotation and scale below work the same way.
            boxThickness[index - 8] = value;
            ClampThickness(boxThickness);
            break;
        case 11: arc.value = ClampSetting(value, 0.0f, 360.0f); break;
        case 12: arc.spread = ClampSetting(value, 0.0f, 1.0f); break;
        case 13: WriteAnimatedScalar(arc.speed, value); break;
        case 14: WriteAnimatedMinScalar(arc.speed, value); break;
        case 15:
        {
            // Truncated toward zero, at least 0 (a NaN gives 0).
            const float truncated = value == value ? std::trunc(value) : 0.0f;
            // As a float, 2147483647 rounds up to 2147483648, so the test catches every value too
            // large for an int32, whose cast would be undefined. 2.9 gives 2, -1.5 gives 0 and 3e9
            // gives the largest int32.
            m_MeshMaterialIndex = truncated >= 2147483647.0f ? std::numeric_limits<int32_t>::max() : std::max(0, static_cast<int32_t>(std::max(truncated, 0.0f)));
            break;
        }
        case 16: m_MeshNormalOffset = value; break;
        case 17: alignToDirection = AnimatedBoolValue(value); break;
        case 18: randomDirectionAmount = ClampSetting(value, 0.0f, 1.0f); break;
        case 19: sphericalDirectionAmount = ClampSetting(value, 0.0f, 1.0f); break;
        case 20: randomPositionAmount = RaiseSetting(value, 0.0f); break;
        case 21: m_UseMeshMaterialIndex = AnimatedBoolValue(value); break;
        case 22: m_UseMeshColors = AnimatedBoolValue(value); break;
        case 23:
        case 24:
        case 25: m_Position[index - 23] = value; break;
        case 26:
        case 27:
        case 28: m_Rotation[index - 26] = value; break;
        case 29:
        case 30:
        case 31:
            // Negative values are raised to 0 after the write; the two other axes pass through the
            // limit unchanged if they already met it.
            m_Scale[index - 29] = value;
            ClampScale(m_Scale);
            break;
        default: break;
    }
}
} // namespace morix
