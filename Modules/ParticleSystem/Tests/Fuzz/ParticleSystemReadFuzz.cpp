// A whole ParticleSystem read from hostile bytes: the binary read in either byte order, the
// tolerant read under the class's own stored tree, or under a hostile tree given in front of the
// data. The first byte picks: bit 0 the byte order, bit 1 the tolerant read, bit 2 a tree from
// the input. What must hold: no read outside the bytes, the settings inside their limits, and the
// written form reads back to the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/HostileObjectRead.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace
{
using namespace morix;

// Feeds arbitrary bytes to the read of a whole particle system and aborts when the resulting
// object breaks one of its rules. Each input is split into its choices and data, read into a new
// system, and checked for limits on the settings and on the modules. The system is then written,
// read into a second one and written again, and the two written forms must match byte for byte.
// The class's own type tree is built once and shared by all inputs, while the systems are made and
// deleted for each input.
constexpr size_t kMaxInputSize = 1 << 16;

// Makes a registered system that the caller owns and has to pass to Object::Delete.
ParticleSystem* ProduceSystem()
{
    return static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

const TypeTree& SystemTree()
{
    // Built on the first call and kept until the process ends. The system it is described from is
    // only needed during the build and is deleted straight after, so the tree must not depend on
    // it.
    static TypeTree* tree = [] {
        TypeTree* made = new TypeTree();
        ParticleSystem* system = ProduceSystem();
        test::BuildObjectTypeTree(*system, *made);
        Object::Delete(system);
        return made;
    }();
    return *tree;
}

void CheckLimits(const ParticleSystem& system)
{
    const ParticleSystemSettings& settings = system.GetSettings();
    // Each range is written as a condition that must hold, so NaN in the length or the speed
    // counts as outside. The start delay is tested the other way round, as not below 0, and has no
    // upper limit here.
    const bool inside = settings.lengthInSec >= 0.0001f && settings.lengthInSec <= 100000.0f && settings.simulationSpeed >= 0.0f &&
                        settings.simulationSpeed <= 100.0f && settings.stopAction >= 0 && settings.stopAction <= 3 &&
                        settings.moveWithTransform >= 0 && settings.moveWithTransform <= 2 && settings.scalingMode >= 0 &&
                        settings.scalingMode <= 2 && !(settings.startDelay.scalar < 0.0f);
    if (!inside)
        std::abort();
}

// The flag a fresh build of the fast forms gives, on a copy (the build may make curves).
void CheckPolynomialReady(const MinMaxCurve& value)
{
    // Builds on a copy because the value is const and must stay as the read left it for the later
    // write. A read that changes the keys or the state without refreshing the flag is caught by
    // the difference.
    MinMaxCurve fresh(kMemTempAlloc);
    fresh.CopyFrom(value);
    if (fresh.BuildPolynomialCurves() != value.IsPolynomialReady())
        std::abort();
}

void CheckModules(const ParticleSystemModules& m)
{
    for (const MinMaxCurve* curve : {&m.clampVelocity.x, &m.clampVelocity.y, &m.clampVelocity.z, &m.clampVelocity.magnitude,
                                     &m.clampVelocity.drag, &m.velocity.x, &m.velocity.y, &m.velocity.z, &m.velocity.speedModifier,
                                     &m.force.x, &m.force.y, &m.force.z, &m.size.curve, &m.size.y, &m.size.z, &m.sizeBySpeed.curve,
                                     &m.sizeBySpeed.y, &m.sizeBySpeed.z, &m.rotation.x, &m.rotation.y, &m.rotation.curve,
                                     &m.rotationBySpeed.x, &m.rotationBySpeed.y, &m.rotationBySpeed.curve})
        CheckPolynomialReady(*curve);
    // The noise module's ranges hold after every read.
    const NoiseModule& noise = m.noise;
    for (const MinMaxCurve* curve : {&noise.strength, &noise.strengthY, &noise.strengthZ, &noise.scrollSpeed, &noise.remap, &noise.remapY,
                                     &noise.remapZ})
    {
        CheckPolynomialReady(*curve);
        // The comparisons are negated so that NaN, for which every comparison is false, aborts as
        // well. The same form is used for the float limits below.
        if (!(curve->scalar >= -100000.0f && curve->scalar <= 100000.0f) || !(curve->minScalar >= -100000.0f && curve->minScalar <= 100000.0f))
            std::abort();
    }
    // For these three amounts only the flag is checked, with no range on their scalars.
    for (const MinMaxCurve* curve : {&noise.positionAmount, &noise.rotationAmount, &noise.sizeAmount})
        CheckPolynomialReady(*curve);
    if (!(noise.frequency >= 0.0001f && noise.frequency <= 100000.0f) || noise.octaves < 1 || noise.octaves > 4 ||
        !(noise.octaveMultiplier >= 0.0f && noise.octaveMultiplier <= 1.0f) || !(noise.octaveScale >= 1.0f && noise.octaveScale <= 4.0f) ||
        noise.quality < 0 || noise.quality > 2)
        std::abort();
    const ClampVelocityModule& clamp = m.clampVelocity;
    // Speed limits are only bounded from below, since a negative limit has no meaning for a speed.
    for (const MinMaxCurve* limit : {&clamp.x, &clamp.y, &clamp.z, &clamp.magnitude})
        if (!(limit->scalar >= 0.0f) || !(limit->minScalar >= 0.0f))
            std::abort();
    // The speed ranges are never below 0 and every gradient a colour mode needs exists.
    for (const Vector2f* range : {&m.colorBySpeed.range, &m.sizeBySpeed.range, &m.rotationBySpeed.range})
        if (!(range->x >= 0.0f) || !(range->y >= 0.0f))
            std::abort();
    for (const MinMaxGradient* gradient : {&m.color.gradient, &m.colorBySpeed.gradient})
    {
        // The check follows the effective state, the one the gradient answers with, rather than
        // the stored field. Three states need the max gradient, and the range state needs the min
        // gradient as well. A plain colour state passes with both pointers null.
        const MinMaxGradientState state = gradient->GetEffectiveState();
        const bool needsMax = state == kMinMaxGradientFixedGradient || state == kMinMaxGradientGradientRange ||
                              state == kMinMaxGradientGradientSample;
        if ((needsMax && gradient->maxGradient == nullptr) || (state == kMinMaxGradientGradientRange && gradient->minGradient == nullptr))
            std::abort();
    }
    // The texture sheet, custom data and lights limits hold after every read.
    const UVModule& uv = m.uv;
    for (const MinMaxCurve* curve : {&uv.frameOverTime, &uv.startFrame})
        if (!(curve->scalar >= 0.0f && curve->scalar <= UVModule::kMaxFrameScalar) ||
            !(curve->minScalar >= 0.0f && curve->minScalar <= UVModule::kMaxFrameScalar))
            std::abort();
    // Tile counts have to be at least 1.
    if (uv.mode < 0 || uv.mode > 1 || uv.tilesX < 1 || uv.tilesY < 1 || uv.animationType < 0 || uv.animationType > 1 ||
        !(uv.cycles >= 1.0f) || !(uv.flipU >= 0.0f && uv.flipU <= 1.0f) || !(uv.flipV >= 0.0f && uv.flipV <= 1.0f))
        std::abort();
    // A stream has between one and four vector components, whatever its mode, so the count is
    // checked even when the mode makes no use of it.
    for (int stream = 0; stream < CustomDataModule::kStreamCount; ++stream)
        if (m.customData.mode[stream] < 0 || m.customData.mode[stream] > 2 || m.customData.vectorComponentCount[stream] < 1 ||
            m.customData.vectorComponentCount[stream] > 4)
            std::abort();
    const LightsModule& lights = m.lights;
    if (!(lights.ratio >= 0.0f && lights.ratio <= 1.0f) || lights.maxLights < 0 || !(lights.rangeCurve.scalar >= 0.0f) ||
        !(lights.rangeCurve.minScalar >= 0.0f) || !(lights.intensityCurve.scalar >= 0.0f) || !(lights.intensityCurve.minScalar >= 0.0f))
        std::abort();
    // The trigger actions and radius after every read.
    const TriggerModule& trigger = m.trigger;
    for (const int32_t action : {trigger.inside, trigger.outside, trigger.enter, trigger.exit})
        if (action < 0 || action > 2)
            std::abort();
    if (!(trigger.radiusScale >= TriggerModule::kMinimumRadiusScale))
        std::abort();
    // Unlike the speed limits above, the drag scalars are bounded on both sides.
    if (!(clamp.dampen >= 0.0f && clamp.dampen <= 1.0f) || !(clamp.drag.scalar >= 0.0f && clamp.drag.scalar <= 100000.0f) ||
        !(clamp.drag.minScalar >= 0.0f && clamp.drag.minScalar <= 100000.0f))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The engine has to be running before SystemTree can produce an object. Building the tree here
    // also keeps that work out of the first input's run.
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    morix::RegisterTypeConversions();
    (void)SystemTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HostileObjectInput input;
    // An input that cannot be split is passed over before any object is made, so there is nothing
    // to delete on this return.
    if (!fuzz::SplitHostileObjectInput(data, size, kMaxInputSize, input))
        return 0;
    ParticleSystem* system = ProduceSystem();
    fuzz::ReadHostileObject(input, *system, SystemTree());
    // The limits are checked before the write, so a bad value is reported as such and not as a
    // failed round trip.
    CheckLimits(*system);
    CheckModules(system->GetModules());

    // The comparison starts from this first written form and not from the input, because the read
    // may clamp values. A stored length of 0, for example, has to come out as at least 0.0001.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*system);
    ParticleSystem* again = ProduceSystem();
    // The second read must use up exactly the bytes written. Stopping short or running past the
    // end means the write and the read disagree on the layout.
    if (test::ReadObjectBytes<BinaryReadTransfer>(written, *again) != written.size())
        std::abort();
    const dynamic_array<uint8_t> rewritten = test::WriteObjectBytes(*again);
    // The sizes are compared first because this form of std::equal takes its length from the first
    // range and would read past a shorter second one.
    if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
        std::abort();
    // Both systems are registered objects, and the process handles many inputs, so one left
    // undeleted per run would pile up.
    Object::Delete(again);
    Object::Delete(system);
    return 0;
}
