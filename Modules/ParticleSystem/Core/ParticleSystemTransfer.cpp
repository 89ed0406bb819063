// The stored form of ParticleSystem, class version 5: the component's game object, then the
// system's settings with their limits applied after each field in every kind, then the 22
// modules in the stored order. Older data is upgraded by the tolerant read: a plain float delay
// (version 1 and older), a boolean simulation space (version 4 and older), no scaling mode
// (version 1 and older) and a seed that also meant "not automatic" (version 3 and older). A read
// that runs past its data keeps the settings and modules from before it.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
constexpr int kParticleSystemVersion = 5;
} // namespace

template<class TransferFunction>
void ParticleSystem::TransferSettings(TransferFunction& transfer)
{
    ParticleSystemSettings& settings = *m_Settings;
    transfer.Transfer(settings.lengthInSec, "lengthInSec");
    settings.lengthInSec = ParticleSystemSettings::ClampLength(settings.lengthInSec);
    transfer.Transfer(settings.simulationSpeed, "simulationSpeed");
    settings.simulationSpeed = ParticleSystemSettings::ClampSimulationSpeed(settings.simulationSpeed);
    transfer.Transfer(settings.stopAction, "stopAction");
    settings.stopAction = ParticleSystemSettings::ClampStopAction(settings.stopAction);
    transfer.Transfer(settings.looping, "looping");
    transfer.Transfer(settings.prewarm, "prewarm");
    transfer.Transfer(settings.playOnAwake, "playOnAwake");
    transfer.Transfer(settings.useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(settings.autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(settings.useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();

    const bool upgrading = TransferFunction::IsReading();
    if (upgrading && StoredVersionAtMost(transfer, 1))
    {
        // A plain number then: the constant delay of that value.
        float delay = settings.startDelay.scalar;
        transfer.Transfer(delay, "startDelay");
        settings.startDelay.Reset(kMinMaxCurveScalar, delay);
    }
    else
        transfer.Transfer(settings.startDelay, "startDelay");
    settings.ClampStartDelay();
    transfer.Align();

    if (upgrading && StoredVersionAtMost(transfer, 4))
    {
        // A flag then: following the transform meant local space.
        bool followsTransform = settings.moveWithTransform == kParticleSimulationLocal;
        transfer.Transfer(followsTransform, "moveWithTransform");
        settings.moveWithTransform = followsTransform ? kParticleSimulationLocal : kParticleSimulationWorld;
    }
    else
        transfer.Transfer(settings.moveWithTransform, "moveWithTransform");
    settings.moveWithTransform = ParticleSystemSettings::ClampSpace(settings.moveWithTransform);
    transfer.Align();
    transfer.Transfer(settings.moveWithCustomTransform, "moveWithCustomTransform");

    if (upgrading && StoredVersionAtMost(transfer, 1))
        settings.scalingMode = kParticleScalingShape;
    else
        transfer.Transfer(settings.scalingMode, "scalingMode");
    settings.scalingMode = ParticleSystemSettings::ClampSpace(settings.scalingMode);

    int32_t seed = static_cast<int32_t>(settings.randomSeed);
    transfer.Transfer(seed, "randomSeed");
    settings.randomSeed = static_cast<uint32_t>(seed);
    if (upgrading && StoredVersionAtMost(transfer, 3))
        settings.autoRandomSeed = settings.randomSeed == 0;

    m_Modules->Transfer(transfer);
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kParticleSystemVersion);
    if constexpr (!TransferFunction::IsReading())
    {
        TransferSettings(transfer);
        return;
    }
    else
    {
        // What the read may need to put back: the settings and modules as they were.
        const MemoryLabel label = GetMemoryLabel();
        ParticleSystemSettings* settingsBefore = MORIX_NEW(ParticleSystemSettings, kMemTempAlloc, label);
        ParticleSystemModules* modulesBefore = MORIX_NEW(ParticleSystemModules, kMemTempAlloc, label);
        if (settingsBefore != nullptr && modulesBefore != nullptr)
        {
            settingsBefore->CopyFrom(*m_Settings);
            modulesBefore->CopyFrom(*m_Modules);
        }
        const int32_t scalingBefore = m_Settings->scalingMode;
        TransferSettings(transfer);
        if (ReadRanPastItsData(transfer))
        {
            MORIX_LOG_ERROR("ParticleSystem: the stored system ends before its data does; its settings and modules stay as they were");
            if (settingsBefore != nullptr && modulesBefore != nullptr)
            {
                m_Settings->CopyFrom(*settingsBefore);
                m_Modules->CopyFrom(*modulesBefore);
            }
        }
        MORIX_DELETE(settingsBefore, kMemTempAlloc);
        MORIX_DELETE(modulesBefore, kMemTempAlloc);
        ParticleSystemState& state = *m_State;
        state.supportsProcedural = true;
        state.settingsDirty = true;
        if (m_Settings->scalingMode != scalingBefore)
            state.transformDirty = true;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ParticleSystem);
} // namespace morix
