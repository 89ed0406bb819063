#pragma once
// The identities the cloud services put in what they send: the project's cloud id, the cloud
// user id and the device identifier.
//
// Threads: any thread once the global managers have loaded.

#include "Foundation/Strings/String.h"

namespace morix
{
// "cloudProjectId" of the player settings; empty when they are not loaded.
String GetCloudProjectId();
// The cloud user id; empty while no cloud service keeps one (none does in this build).
String GetCloudUserId();
// "unknown" while user tracking is limited, else the platform's device identifier: the keyed,
// application-specific digest of the machine ID, never the machine ID itself.
String GetCloudDeviceIdentifier();
// No analytics service sets it in this build: tracking is not limited.
void SetLimitUserTracking(bool limited);
bool GetLimitUserTracking();
} // namespace morix
