/*
 * Answers identity queries from the loaded player settings, the platform layer and one
 * process-wide tracking flag, which any thread may flip.
 */
#include "Modules/MorixConnect/CloudIdentity.h"

#include <atomic>

#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Platform/Linux/DeviceIdentity.h"

namespace morix
{
namespace
{
std::atomic<bool> s_LimitUserTracking{false};
} // namespace

String GetCloudProjectId()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? settings->cloudProjectId : String();
}

String GetCloudUserId() { return String(); }

// The flag is read on each call, so a change applies from the next call on.
String GetCloudDeviceIdentifier() { return String(GetLimitUserTracking() ? "unknown" : GetDeviceUniqueIdentifier()); }

void SetLimitUserTracking(bool limited) { s_LimitUserTracking.store(limited, std::memory_order_release); }
bool GetLimitUserTracking() { return s_LimitUserTracking.load(std::memory_order_acquire); }
} // namespace morix
