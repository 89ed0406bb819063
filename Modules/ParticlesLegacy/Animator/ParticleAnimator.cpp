/*
 * Update is the per-step entry. It handles autodestruct when no particles are left; otherwise it
 * resets the emitter's bounds, lets AnimateParticles age, recolour and move the particles, and
 * derives the largest size they can reach. Bounds and particles belong to the caller; the animator
 * keeps only its settings and the autodestruct state, which moves from armed to had-particles on
 * the first update that sees a particle. Transfer stores the settings and folds that state into a
 * bool. The random force draws from a shared generator whose reseed hook is added and removed with
 * the class.
 */
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticlesLegacy/Particles/LegacyParticleRandom.h"
#include "Modules/ParticlesLegacy/Particles/LegacyParticles.h"

namespace morix
{
namespace
{
// One colour key as stored: a "ColorRGBA" node of version 2 with the four bytes as one hidden
// "rgba" word, whose bytes stay in r, g, b, a order in every file.
struct AnimatorColorKey
{
    static constexpr const char* kTypeName = "ColorRGBA";
    ColorRGBA32& color;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t word = color.GetPackedLittleEndian();
        bool swapped = false;
        if constexpr (requires { transfer.ConvertEndianess(); })
            swapped = transfer.ConvertEndianess();
        // A transfer that converts byte order would swap the word too, so it is swapped beforehand
        // and swapped back afterwards; the two cancel and the stored bytes stay r, g, b, a.
        if (swapped)
            word = __builtin_bswap32(word);
        transfer.Transfer(word, "rgba", kMetaFlagHiddenPart);
        if (swapped)
            word = __builtin_bswap32(word);
        color = ColorRGBA32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
    }
};

// The float 0x3727C5AC below 4: the colour ramp's last segment never reads past key 4.
constexpr float kLastColorPosition = 4.0f - 0.00001f;

uint32_t PackedColor(const ColorRGBA32& color) { return color.GetPackedLittleEndian(); }

// Inverse of PackedColor: r is the lowest byte, so 0x04030201 gives r 1, g 2, b 3, a 4.
ColorRGBA32 UnpackedColor(uint32_t word)
{
    return ColorRGBA32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(ParticleAnimator);

ParticleAnimator::ParticleAnimator(MemoryLabel label) : Component(label)
{
    // White throughout; only alpha changes, so by default a particle fades in and out again.
    const uint8_t alphas[kColorKeyCount] = {10, 180, 255, 180, 10};
    for (int i = 0; i < kColorKeyCount; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

ParticleAnimator::~ParticleAnimator() = default;

// The comparisons are ordered so that a NaN fails the first one and becomes 0.
void ParticleAnimator::ClampDamping() { m_Damping = m_Damping > 0.0f ? (m_Damping < 1.0f ? m_Damping : 1.0f) : 0.0f; }

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kKeyNames[kColorKeyCount] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                                          "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < kColorKeyCount; ++i)
    {
        // The key refers to the array element, so a read lands directly in m_ColorAnimation.
        AnimatorColorKey key{m_ColorAnimation[i]};
        transfer.Transfer(key, kKeyNames[i]);
    }
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis", kMetaFlagVectorField);
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis", kMetaFlagVectorField);
    transfer.Transfer(m_SizeGrow, "sizeGrow");
    transfer.Transfer(m_RndForce, "rndForce", kMetaFlagVectorField);
    transfer.Transfer(m_Force, "force", kMetaFlagVectorField);
    transfer.Transfer(m_Damping, "damping");
    ClampDamping();
    transfer.Transfer(m_StopSimulation, "stopSimulation", kMetaFlagHiddenPart);
    bool autodestruct = m_Autodestruct != kParticleAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (TransferFunction::IsReading())
    {
        // A stored true only arms an animator that was off. One that has already seen particles
        // keeps that state, so reading its settings back does not make it wait for particles
        // again.
        if (!autodestruct)
            m_Autodestruct = kParticleAutodestructOff;
        else if (m_Autodestruct == kParticleAutodestructOff)
            m_Autodestruct = kParticleAutodestructArmed;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ParticleAnimator);

void ParticleAnimator::InitializeClass() { AddLevelLoadedReseed(&ResetParticleAnimatorRandom); }

void ParticleAnimator::CleanupClass() { RemoveLevelLoadedReseed(&ResetParticleAnimatorRandom); }

bool ParticleAnimator::IsAutodestructPending(const ParticleEmitterInfo& info) const
{
    if (m_Autodestruct == kParticleAutodestructOff || !IsPlayModeActive())
        return false;
    if (m_Autodestruct == kParticleAutodestructHadParticles)
        return true;
    // Armed but no particle seen yet: pending only once the emitter has emitted and stopped, so an
    // emitter that has not started is not destroyed early.
    return info.emittedOnce && !info.emitting;
}

void ParticleAnimator::Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (IsAutodestructPending(info) && m_GameObject != nullptr)
            DestroyObjectDelayed(m_GameObject, -100.0f);
        return;
    }
    // Done before the stop check, so an animator with stopped simulation still records that it had
    // particles.
    if (m_Autodestruct == kParticleAutodestructArmed)
        m_Autodestruct = kParticleAutodestructHadParticles;
    if (m_StopSimulation)
        return;
    // Must precede AnimateParticles, which only ever widens the bounds by the surviving particles.
    info.ResetBounds();
    AnimateParticles(particles, info, deltaTime);
    // Growth compounds over the longest lifetime: maxSize 2, sizeGrow 0.5 and maxEnergy 3 give 2 *
    // 1.5^3 = 6.75. A shrinking particle is largest at birth, so maxSize is enough.
    info.maxParticleSize = m_SizeGrow >= 0.0f ? info.maxSize * std::pow(1.0f + m_SizeGrow, info.maxEnergy) : info.maxSize;
}

void ParticleAnimator::AnimateParticles(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime)
{
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    Vector3f axis;
    // Both axes are brought into the space the particles live in: the local one is turned to world
    // space here, the world one to local space below.
    if (info.useWorldSpace)
        axis = m_WorldRotationAxis + (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis) : m_LocalRotationAxis);
    else
        axis = (transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis) : m_WorldRotationAxis) + m_LocalRotationAxis;
    const Vector3f rotation = axis * deltaTime;
    const Vector3f force = m_Force * deltaTime;
    const Vector3f randomForce = m_RndForce * deltaTime;
    // Damping is the share of velocity kept per unit of time, so the power makes the result
    // independent of step length: 0.25 over a step of 0.5 keeps 0.5.
    const float damping = std::pow(std::fmax(m_Damping, 0.0f), deltaTime);
    const float growth = std::pow(std::fmax(1.0f + m_SizeGrow, 0.0f), deltaTime);
    uint32_t colors[kColorKeyCount];
    // Reversed because the ramp is indexed by remaining energy: a new particle sits near index 4,
    // which holds key 0, and a dying one near index 0, which holds key 4.
    for (int k = 0; k < kColorKeyCount; ++k)
        colors[k] = PackedColor(m_ColorAnimation[kColorKeyCount - 1 - k]);
    XorshiftRandom& random = GetLegacyParticleGenerator(kLegacyAnimatorGenerator);

    size_t count = particles.size();
    for (size_t i = 0; i < count;)
    {
        Particle& p = particles[i];
        p.energy -= deltaTime;
        if (p.energy <= 0.0f)
        {
            // The removal puts another particle at i, so i is not advanced and that particle is
            // still updated in this step.
            particles.RemoveBySwap(i);
            --count;
            continue;
        }
        if (m_DoesAnimateColor)
        {
            float t = p.energy * 4.0f / p.startEnergy;
            // Energy 1.5 of 2 gives t = 3, which is key 1. The cap keeps j at 3 or less, so
            // colors[j + 1] stays inside the array; a NaN or infinite t also ends up at the cap.
            t = t < kLastColorPosition ? t : kLastColorPosition;
            if (!(t >= 0.0f))
                t = 0.0f;
            const int j = int(t);
            const uint32_t w = uint32_t(int((t - float(j)) * 255.0f + 0.5f));
            const uint32_t from = colors[j];
            const uint32_t to = colors[j + 1];
            // Blends two channels per word. Unsigned wrap-around lets a channel fall as well as
            // rise, and the mask drops the spill: red 200 to 100 at w 128 gives 150.
            const uint32_t rb = ((from & 0x00FF00FFu) + ((((to & 0x00FF00FFu) - (from & 0x00FF00FFu)) * w) >> 8)) & 0x00FF00FFu;
            const uint32_t ga = ((from & 0xFF00FF00u) + ((((to >> 8) & 0x00FF00FFu) - ((from & 0xFF00FF00u) >> 8)) * w)) & 0xFF00FF00u;
            p.color = UnpackedColor(rb | ga);
        }
        Vector3f v = p.velocity * damping + force;
        // Drawn even when the random force is zero, so the generator's sequence does not depend on
        // the settings. The first draw drives z and the last x; reordering them changes the motion
        // for a given seed.
        const float r1 = LegacyRandomFloat(random);
        const float r2 = LegacyRandomFloat(random);
        const float r3 = LegacyRandomFloat(random);
        v.x += randomForce.x * (1.0f - 2.0f * r3);
        v.y += randomForce.y * (1.0f - 2.0f * r2);
        v.z += randomForce.z * (1.0f - 2.0f * r1);
        // A small-angle turn: the cross product adds the sideways change for this step's rotation,
        // after damping and forces are applied.
        v = v + Cross(rotation, v);
        p.velocity = v;
        p.position += v * deltaTime;
        p.size *= growth;
        info.Encapsulate(p.position);
        p.rotation += p.angularVelocity * deltaTime;
        ++i;
    }
}

void ParticleAnimator::GetColorAnimation(ColorRGBA out[kColorKeyCount]) const
{
    for (int i = 0; i < kColorKeyCount; ++i)
        out[i] = m_ColorAnimation[i].ToColorRGBA();
}

void ParticleAnimator::SetColorAnimation(const ColorRGBA colors[kColorKeyCount])
{
    for (int i = 0; i < kColorKeyCount; ++i)
        m_ColorAnimation[i] = ColorRGBA32(colors[i]);
}

void RegisterClass_ParticleAnimator()
{
    RegisterClass<ParticleAnimator>({.className = "ParticleAnimator",
                                     .module = "ParticlesLegacy",
                                     .classID = ParticleAnimator::kClassID,
                                     .base = &Component::s_TypeRecord,
                                     .initializeClass = &ParticleAnimator::InitializeClass,
                                     .cleanupClass = &ParticleAnimator::CleanupClass});
}
} // namespace morix
