/*
 * Answers each sensor query with a constant and ignores its arguments, so no result depends on the
 * gyroscope index or on an earlier setter call. The compass record is the one object that outlives
 * a call.
 */
#include "Runtime/UserInput/Sensors.h"

#include <mutex>

namespace morix
{
bool IsLocationServiceEnabledByUser() { return true; }
int32_t GetLocationServiceStatus() { return kLocationServiceStopped; }
LocationRecord GetLastLocation() { return LocationRecord(); }
void StartLocationUpdates(float, float) {}
void StopLocationUpdates() {}

const CompassRecord& GetCompassRecord()
{
    static CompassRecord record;
    static std::once_flag once;
    // The struct gives its other fields zero defaults but rawVector none, so only that one is set
    // here. Concurrent first callers wait in call_once until the write is done, and later calls
    // skip it.
    std::call_once(once, [] { record.rawVector = Vector3f(0.0f, 0.0f, 0.0f); });
    return record;
}
bool IsCompassEnabled() { return false; }
void SetCompassEnabled(bool) {}

bool IsGyroscopeAvailable() { return false; }
int32_t GetMainGyroscopeIndex() { return 0; }
Vector3f GetGyroscopeRotationRate(int32_t) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGyroscopeRotationRateUnbiased(int32_t) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGyroscopeGravity(int32_t) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGyroscopeUserAcceleration(int32_t) { return Vector3f(0.0f, 0.0f, 0.0f); }
// W is 1 because an all-zero quaternion describes no rotation and cannot be normalised.
Quaternionf GetGyroscopeAttitude(int32_t) { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
bool IsGyroscopeEnabled(int32_t) { return false; }
void SetGyroscopeEnabled(int32_t, bool) {}
float GetGyroscopeUpdateInterval(int32_t) { return 0.0f; }
void SetGyroscopeUpdateInterval(int32_t, float) {}
bool IsSensorAvailable() { return false; }

int32_t GetAccelerationEventCount() { return 0; }
int32_t GetDeviceOrientation() { return 0; }
bool GetCompensateSensors() { return false; }
void SetCompensateSensors(bool) {}
bool IsTouchSupported() { return false; }
bool GetBackButtonLeavesApp() { return false; }
void SetBackButtonLeavesApp(bool) {}
} // namespace morix
