#pragma once
// The motion and location sensors on this platform: a desktop has none, so every service
// answers a fixed value. The location service is enabled by the user but never runs (status
// 0, an all-zero last location); the compass reads one all-zero record; the gyroscope is
// absent, reads zero vectors and the identity attitude (0, 0, 0, 1); there are no touches and
// no acceleration events. Requests to start, stop or configure a sensor change nothing.
//
// Threads: main thread; the compass record is made once, under a thread-safe one-time
// initialisation, and kept until the process ends.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// A timestamp, then latitude, longitude, altitude, horizontal and vertical accuracy.
struct LocationRecord
{
    double timestamp = 0.0;
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
};

struct CompassRecord
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    float headingAccuracy = 0.0f;
    Vector3f rawVector;
    double timestamp = 0.0;
};

// The location service's status: 2 is running, which this platform never is.
constexpr int32_t kLocationServiceStopped = 0;
constexpr int32_t kLocationServiceRunning = 2;

bool IsLocationServiceEnabledByUser();
int32_t GetLocationServiceStatus();
LocationRecord GetLastLocation();
void StartLocationUpdates(float desiredAccuracy, float updateDistance);
void StopLocationUpdates();

const CompassRecord& GetCompassRecord();
bool IsCompassEnabled();
void SetCompassEnabled(bool enabled);

bool IsGyroscopeAvailable();
int32_t GetMainGyroscopeIndex();
Vector3f GetGyroscopeRotationRate(int32_t gyroscope);
Vector3f GetGyroscopeRotationRateUnbiased(int32_t gyroscope);
Vector3f GetGyroscopeGravity(int32_t gyroscope);
Vector3f GetGyroscopeUserAcceleration(int32_t gyroscope);
Quaternionf GetGyroscopeAttitude(int32_t gyroscope);
bool IsGyroscopeEnabled(int32_t gyroscope);
void SetGyroscopeEnabled(int32_t gyroscope, bool enabled);
float GetGyroscopeUpdateInterval(int32_t gyroscope);
void SetGyroscopeUpdateInterval(int32_t gyroscope, float interval);
// The further sensor-availability query of the cloud services' device information.
bool IsSensorAvailable();

int32_t GetAccelerationEventCount();
int32_t GetDeviceOrientation();
bool GetCompensateSensors();
void SetCompensateSensors(bool compensate);
bool IsTouchSupported();
bool GetBackButtonLeavesApp();
void SetBackButtonLeavesApp(bool leaves);
} // namespace morix
