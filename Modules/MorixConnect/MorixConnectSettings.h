#pragma once
// MorixConnectSettings: the project's record of the connected services (game-manager slot 21,
// class 310), loaded with the global managers: the connect client's switches and test
// endpoints, and one record per service (crash reporting, purchasing, analytics, ads,
// performance reporting). Of these the player reads the crash-reporting record
// (CrashReportingSettings: "m_Enabled", "m_EventUrl").
//
// Stored form: "m_Enabled", "m_TestMode", "m_TestEventUrl", "m_TestConfigUrl", "m_TestInitMode",
// then the five records, each under its type name.
//
// Threads: filled on the main thread while the global managers load; read-only afterwards.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
struct CrashReportingSettings
{
    bool m_Enabled = false;
    String m_EventUrl;
    String m_NativeEventUrl;

    static const char* GetTypeString() { return "CrashReportingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MorixPurchasingSettings
{
    bool m_Enabled = false;
    bool m_TestMode = false;

    static const char* GetTypeString() { return "MorixPurchasingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MorixAnalyticsSettings
{
    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    String m_TestEventUrl;
    String m_TestConfigUrl;

    static const char* GetTypeString() { return "MorixAnalyticsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MorixAdsSettings
{
    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    String m_GameId;

    static const char* GetTypeString() { return "MorixAdsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct PerformanceReportingSettings
{
    bool m_Enabled = false;

    static const char* GetTypeString() { return "PerformanceReportingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class MorixConnectSettings : public GlobalGameManager
{
public:
    explicit MorixConnectSettings(MemoryLabel label);
    ~MorixConnectSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    CrashReportingSettings crashReporting;
    MorixPurchasingSettings purchasing;
    MorixAnalyticsSettings analytics;
    MorixAdsSettings ads;
    PerformanceReportingSettings performanceReporting;
    bool m_Enabled = false;
    bool m_TestMode = false;
    String m_TestEventUrl;
    String m_TestConfigUrl;
    int32_t m_TestInitMode = 0;
};

// The manager in slot 21, or null when it is not loaded.
MorixConnectSettings* GetMorixConnectSettings();
// Its crash-reporting record, or null.
const CrashReportingSettings* GetCrashReportingSettings();

// Class 310 (module "Core"), registered with the connect module's classes. Main thread, before
// type indices are assigned.
void RegisterClass_MorixConnectSettings();
} // namespace morix
