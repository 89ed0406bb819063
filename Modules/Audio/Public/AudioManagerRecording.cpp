// The audio manager's recording from capture devices: the device list with unique names, the
// name lookup (with the record device GUID as the fallback), and recordings into new clips
// named "Microphone" whose sound is a mono user sound the sound system records into.
#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/UTF8.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

namespace morix
{
namespace
{
void LogRecordingFailure(const char* text, FMOD_RESULT result)
{
    MORIX_LOG_ERROR("%s. result=%d (%s)", text, static_cast<int>(result), FMOD_ErrorString(result));
}

struct RecordFormat
{
    FMOD_CAPS capability;
    FMOD_SOUND_FORMAT format;
    uint32_t bytes;
};
constexpr RecordFormat kRecordFormats[] = {
    {FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM16, 2}, {FMOD_CAPS_OUTPUT_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM8, 1},
    {FMOD_CAPS_OUTPUT_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCM24, 3}, {FMOD_CAPS_OUTPUT_FORMAT_PCM32, FMOD_SOUND_FORMAT_PCM32, 4},
    {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCMFLOAT, 4},
};

RecordFormat RecordFormatOf(FMOD_CAPS caps)
{
    for (const RecordFormat& format : kRecordFormats)
        if ((caps & format.capability) != 0)
            return format;
    return kRecordFormats[0];
}

// The driver's name: its wide name in UTF-8 when it has one, else its narrow name.
String RecordDriverName(FMOD::System& system, int32_t driver)
{
    int16_t wide[256] = {};
    if (system.getRecordDriverInfoW(driver, wide, 255, nullptr) == FMOD_OK && wide[0] != 0)
    {
        size_t units = 0;
        while (units < 255 && wide[units] != 0)
            ++units;
        uint16_t source[256];
        for (size_t i = 0; i < units; ++i)
            source[i] = static_cast<uint16_t>(wide[i]);
        char utf8[256 * 4];
        const uint16_t* from = source;
        uint8_t* to = reinterpret_cast<uint8_t*>(utf8);
        if (EncodeUTF16ToUTF8(&from, source + units, &to, reinterpret_cast<uint8_t*>(utf8) + sizeof(utf8) - 1, kStrictConversion) ==
                kConversionOK &&
            to != reinterpret_cast<uint8_t*>(utf8))
            return String(utf8, static_cast<size_t>(to - reinterpret_cast<uint8_t*>(utf8)));
    }
    char narrow[256] = {};
    if (system.getRecordDriverInfo(driver, narrow, 255, nullptr) != FMOD_OK)
        narrow[0] = '\0';
    return String(narrow);
}
} // namespace

dynamic_array<String> AudioManager::GetRecordDevices()
{
    dynamic_array<String> names(kMemAudio);
    m_RecordDeviceNames.clear();
    int32_t drivers = 0;
    if (m_System == nullptr || m_System->getRecordNumDrivers(&drivers) != FMOD_OK || drivers <= 0)
        return names;
    const auto listed = [this](const String& name) {
        for (const RecordDeviceName& entry : m_RecordDeviceNames)
            if (entry.name == name)
                return true;
        return false;
    };
    for (int32_t driver = 0; driver < drivers; ++driver)
    {
        const String reported = RecordDriverName(*m_System, driver);
        String name = reported;
        for (int32_t k = 1; listed(name); ++k)
        {
            char suffix[16];
            std::snprintf(suffix, sizeof(suffix), " %i", k);
            name = reported;
            name.AppendCString(suffix);
        }
        names.push_back(name);
        m_RecordDeviceNames.push_back({name, driver});
    }
    return names;
}

int32_t AudioManager::GetRecordDeviceIndex(const String& name)
{
    if (m_RecordDeviceNames.empty())
        GetRecordDevices();
    if (m_RecordDeviceNames.empty())
        return -1;
    for (const RecordDeviceName& entry : m_RecordDeviceNames)
        if (entry.name == name)
            return entry.driver;
    int32_t drivers = 0;
    if (m_System == nullptr || m_System->getRecordNumDrivers(&drivers) != FMOD_OK)
        return 0;
    for (int32_t driver = 0; driver < drivers; ++driver)
    {
        char ignored[64];
        FMOD_GUID guid = {};
        if (m_System->getRecordDriverInfo(driver, ignored, sizeof(ignored), &guid) == FMOD_OK &&
            std::memcmp(&guid, &m_RecordDeviceGUID, sizeof(FMOD_GUID)) == 0)
            return driver;
    }
    return 0;
}

InstanceID AudioManager::StartRecording(int32_t deviceIndex, bool loop, int32_t lengthSeconds, int32_t frequency)
{
    if (m_System == nullptr)
        return 0;
    if (lengthSeconds < 1)
    {
        MORIX_LOG_ERROR("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency < 1)
    {
        MORIX_LOG_ERROR("Frequency must be greater than zero (0)");
        return 0;
    }
    AudioClip* clip = static_cast<AudioClip*>(
        ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (clip == nullptr)
        return 0;
    FMOD_CAPS caps = 0;
    if (const FMOD_RESULT result = m_System->getRecordDriverCaps(deviceIndex, &caps, nullptr, nullptr); result != FMOD_OK)
    {
        LogRecordingFailure("Failed to get record driver caps", result);
        Object::Delete(clip);
        return 0;
    }
    const RecordFormat format = RecordFormatOf(caps);
    // The sound's byte length is 32 bits: a longer recording would make a shorter sound than asked.
    const uint64_t bytes = static_cast<uint64_t>(frequency) * format.bytes * static_cast<uint64_t>(lengthSeconds);
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    info.length = static_cast<uint32_t>(bytes);
    info.numchannels = 1;
    info.defaultfrequency = frequency;
    info.format = format.format;
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT created = bytes > UINT32_MAX ? FMOD_ERR_INVALID_PARAM
                                                   : CreateSoundInstance(&instance, nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, nullptr, 0, 0, &info);
    if (created != FMOD_OK || instance == nullptr)
    {
        LogRecordingFailure("Failed to create sound clip for recording", created != FMOD_OK ? created : FMOD_ERR_INTERNAL);
        Object::Delete(clip);
        return 0;
    }
    if (const FMOD_RESULT result = RecordStartForInstance(m_System, deviceIndex, instance, loop); result != FMOD_OK)
    {
        DeleteSoundInstance(instance);
        Object::Delete(clip);
        LogRecordingFailure("Starting Microphone failed", result);
        return 0;
    }
    clip->Reset();
    clip->InitFromSoundInstance(instance);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

bool AudioManager::StopRecording(int32_t deviceIndex)
{
    if (m_System == nullptr)
        return false;
    m_System->recordStop(deviceIndex);
    return true;
}

bool AudioManager::IsRecordingDevice(int32_t deviceIndex)
{
    bool recording = false;
    return m_System != nullptr && m_System->isRecording(deviceIndex, &recording) == FMOD_OK && recording;
}

int32_t AudioManager::GetRecordPosition(int32_t deviceIndex)
{
    uint32_t position = 0;
    if (m_System == nullptr || m_System->getRecordPosition(deviceIndex, &position) != FMOD_OK)
        return 0;
    return static_cast<int32_t>(position);
}

void AudioManager::GetRecordDeviceCaps(int32_t deviceIndex, int32_t* minFrequency, int32_t* maxFrequency)
{
    FMOD_CAPS caps = 0;
    const FMOD_RESULT result = m_System != nullptr ? m_System->getRecordDriverCaps(deviceIndex, &caps, minFrequency, maxFrequency)
                                                   : FMOD_ERR_UNINITIALIZED;
    if (result != FMOD_OK)
        LogRecordingFailure("Failed to get record driver caps", result);
}

void AudioManager::SetRecordDeviceGUID(const FMOD_GUID* device) { m_RecordDeviceGUID = device != nullptr ? *device : FMOD_GUID{}; }
} // namespace morix
