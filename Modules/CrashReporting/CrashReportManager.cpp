#include "Modules/CrashReporting/CrashReportManager.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Modules/CrashReporting/ExceptionReporter.h"
#include "Modules/MorixConnect/MorixConnectSettings.h"
#include "Modules/MorixConnect/PlayerSession.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(CrashReportManager);

CrashReportManager::CrashReportManager(MemoryLabel label) : GlobalGameManager(label)
{
    GetSessionStateHooks().Register(&SessionHook, this);
}

CrashReportManager::~CrashReportManager()
{
    GetSessionStateHooks().Unregister(&SessionHook, this);
    DestroyReporter();
}

template<class TransferFunction>
void CrashReportManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CrashReportManager);

void CrashReportManager::SessionHook(void* manager, int32_t state, uint64_t sessionId)
{
    static_cast<CrashReportManager*>(manager)->OnSessionStateChanged(state, sessionId);
}

void CrashReportManager::DestroyReporter()
{
    MORIX_DELETE(m_Reporter, kMemCloudService);
    m_Reporter = nullptr;
}

void CrashReportManager::OnSessionStateChanged(int32_t state, uint64_t sessionId)
{
    switch (state)
    {
        case kSessionStarted:
        {
            // A reporter stopped earlier in this session stays, disabled.
            if (m_Reporter != nullptr)
                return;
            const PlayerSettings* settings = GetPlayerSettingsIfPresent();
            const CrashReportingSettings* crashReporting = GetCrashReportingSettings();
            if (settings == nullptr || settings->cloudProjectId.empty() || crashReporting == nullptr || !crashReporting->m_Enabled)
                return;
            m_Reporter = MORIX_NEW(ExceptionReporter, kMemCloudService, crashReporting->m_EventUrl, settings->cloudProjectId, sessionId);
            return;
        }
        case kSessionPaused:
            if (m_Reporter != nullptr)
                m_Reporter->FlushPendingCounts();
            return;
        case kSessionStopped: DestroyReporter(); return;
        default: return;
    }
}

CrashReportManager* GetCrashReportManager()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotCrashReportManager);
    if (manager == nullptr || !manager->IsDerivedFrom(CrashReportManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<CrashReportManager*>(manager);
}

void RegisterClass_CrashReportManager()
{
    RegisterClass<CrashReportManager>(
        {.className = "CrashReportManager", .module = "CrashReporting", .classID = 304, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(CrashReporting, CrashReportManager);
} // namespace morix
