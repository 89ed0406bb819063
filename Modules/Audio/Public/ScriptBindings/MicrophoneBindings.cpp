// The internal calls of MorixEngine.Microphone: a device name resolves to its record driver
// (-1, no devices: the neutral answer at once); a recording answers its clip's wrapper.
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
namespace
{
int32_t DeviceIndexOf(MonoString* deviceName)
{
    const String name = ConvertManagedStringArgument(deviceName);
    // The index is looked up again on each call and never kept here, so a name follows the
    // manager's current device list.
    return GetAudioManager().GetRecordDeviceIndex(name);
}
} // namespace

MonoObject* Microphone_Start(MonoString* deviceName, uint8_t loop, int32_t lengthSec, int32_t frequency)
{
    const int32_t device = DeviceIndexOf(deviceName);
    if (device == -1)
        return nullptr;
    return WrapperOf(GetAudioManager().StartRecording(device, loop != 0, lengthSec, frequency));
}

void Microphone_End(MonoString* deviceName)
{
    const int32_t device = DeviceIndexOf(deviceName);
    if (device != -1)
        GetAudioManager().StopRecording(device);
}

bool Microphone_IsRecording(MonoString* deviceName)
{
    const int32_t device = DeviceIndexOf(deviceName);
    // The comparison comes first, so the manager is never asked about index -1.
    return device != -1 && GetAudioManager().IsRecordingDevice(device);
}

int32_t Microphone_GetPosition(MonoString* deviceName)
{
    const int32_t device = DeviceIndexOf(deviceName);
    // Zero stands for a missing device but is also an ordinary position, so a script has to ask
    // IsRecording to tell the two apart.
    return device != -1 ? GetAudioManager().GetRecordPosition(device) : 0;
}

void Microphone_GetDeviceCaps(MonoString* deviceName, int32_t* minFreq, int32_t* maxFreq)
{
    const int32_t device = DeviceIndexOf(deviceName);
    // Without a device neither output is written, so both keep the values the caller put there
    // before the call.
    if (device != -1)
        GetAudioManager().GetRecordDeviceCaps(device, minFreq, maxFreq);
}

MonoArray* Microphone_get_devices() { return NewManagedStringArray(GetAudioManager().GetRecordDevices()); }
} // namespace morix::audio_bindings
