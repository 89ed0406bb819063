/*
 * Moves the stored record of the connected services through templated field walks, so that reading
 * and writing share one field order. The manager's walk covers its own fields, then descends into
 * the nested service records, which do their own padding. The order and the alignment calls are
 * the data format: moving one shifts what follows it. The getters at the end look the manager up
 * in its slot on each call and keep no copy.
 */
#include "Modules/MorixConnect/MorixConnectSettings.h"

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
template<class TransferFunction>
void CrashReportingSettings::Transfer(TransferFunction& transfer)
{
    // Both URLs come before the flag in the stored form, although the struct declares the flag
    // first; the order of these calls is the one that counts.
    transfer.Transfer(m_EventUrl, "m_EventUrl");
    transfer.Transfer(m_NativeEventUrl, "m_NativeEventUrl");
    transfer.Transfer(m_Enabled, "m_Enabled");
    // Pads the single flag byte to a four-byte boundary, 1 byte of flag and 3 of padding, so that
    // the next record starts aligned.
    transfer.Align();
}

template<class TransferFunction>
void MorixPurchasingSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
}

template<class TransferFunction>
void MorixAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    // The three flags take 3 bytes and this adds 1, so the URL behind them starts on a four-byte
    // boundary.
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Align();
}

template<class TransferFunction>
void MorixAdsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_GameId, "m_GameId");
}

template<class TransferFunction>
void PerformanceReportingSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

MORIX_IMPLEMENT_TYPE_RECORD(MorixConnectSettings);

MorixConnectSettings::MorixConnectSettings(MemoryLabel label) : GlobalGameManager(label) {}

MorixConnectSettings::~MorixConnectSettings() = default;

template<class TransferFunction>
void MorixConnectSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // Settled at compile time: a transfer that just remaps object references does not instantiate
    // the field walk at all.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        // Nothing here refers to objects.
        (void)transfer;
    }
    else
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
        transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
        transfer.Transfer(m_TestInitMode, "m_TestInitMode");
        transfer.Align();
        transfer.Transfer(crashReporting, "CrashReportingSettings");
        transfer.Transfer(purchasing, "MorixPurchasingSettings");
        transfer.Transfer(analytics, "MorixAnalyticsSettings");
        transfer.Transfer(ads, "MorixAdsSettings");
        transfer.Transfer(performanceReporting, "PerformanceReportingSettings");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(MorixConnectSettings);

MorixConnectSettings* GetMorixConnectSettings()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotMorixConnectSettings);
    // The lookup is unchecked, so the type is tested before the cast; an empty slot and a manager
    // of another class both give null.
    if (manager == nullptr || !manager->IsDerivedFrom(MorixConnectSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<MorixConnectSettings*>(manager);
}

const CrashReportingSettings* GetCrashReportingSettings()
{
    const MorixConnectSettings* settings = GetMorixConnectSettings();
    // Points into the manager itself, so the result is valid only as long as that manager is.
    return settings != nullptr ? &settings->crashReporting : nullptr;
}

void RegisterClass_MorixConnectSettings()
{
    RegisterClass<MorixConnectSettings>({.className = "MorixConnectSettings", .classID = 310, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(MorixConnect, MorixConnectSettings);
} // namespace morix
