/*
 * Reports the game object's position, velocity and orientation to the sound engine, and connects
 * the object's filter units to the manager's effects channel group. Activation records the
 * starting position, registers with the manager, connects the filters and sends the first
 * attributes. From then on either Update or FixedUpdate, chosen by the velocity mode, sends them
 * again, with m_LastPosition carrying the position from one call to the next. A component added
 * while the listener is active triggers another pass over the filters. Separately, the listener
 * stores a list of values keyed by extension and property.
 */
#include "Modules/Audio/Public/AudioListener.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioListener);

namespace
{
// The listener's failures name its own file and the lines its callers know them by.
constexpr const char* kListenerReportFile = "Modules/Audio/Public/AudioListener";
constexpr int kListenerRemoveLine = 172;
constexpr int kListenerAddLine = 173;

// A failure is logged and not returned, so the caller carries on: addDSP is still tried after a
// failed remove.
void LogListenerCallError(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", kListenerReportFile, line, call, FMOD_ErrorString(result));
}

FMOD_VECTOR ToFMOD(const Vector3f& v) { return {v.x, v.y, v.z}; }

// Scales a vector to length 1, so (0, 0, 4) becomes (0, 0, 1). A length of 1e-5 or less gives the
// zero vector, which avoids dividing by a value at or near zero.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

void HandleListenerDidAddComponent(Object* receiver, int, const MessageData&)
{
    // A listener that is not active needs nothing here, because AddToManager connects all filters
    // itself. For an active one the whole set is reconnected, not just the new component.
    AudioListener& listener = *static_cast<AudioListener*>(receiver);
    if (listener.IsAddedToManager())
        listener.ApplyFilters();
}
} // namespace

AudioListener::AudioListener(MemoryLabel label)
    : AudioBehaviour(label)
    , m_LastPosition(0.0f, 0.0f, 0.0f)
    , m_Velocity(0.0f, 0.0f, 0.0f)
    , m_WorldToLocal(Matrix4x4f::Identity())
    , m_ExtensionProperties(kMemDynamicArray)
{
}

AudioListener::~AudioListener()
{
    m_ExtensionProperties.clear();
    m_ExtensionProperties.shrink_to_fit();
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    AudioBehaviour::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioListener);

void AudioListener::Reset()
{
    AudioBehaviour::Reset();
    m_ExtensionProperties.clear();
    m_ExtensionProperties.shrink_to_fit();
}

AudioListener* GetActiveAudioListener()
{
    // The downcast is unchecked: it relies on the active listener having been registered by
    // AddToManager, which passes an AudioListener.
    AudioFrameMember* member = GetAudioManager().GetActiveListener();
    return member != nullptr ? static_cast<AudioListener*>(member) : nullptr;
}

void AudioListener::ResolveVelocityUpdateMode()
{
    // The answer overwrites the automatic setting, so the choice is made once and then kept.
    // Update and FixedUpdate both resolve first, since either may run before the other.
    if (m_VelocityUpdateMode == kAudioVelocityUpdateAuto)
        m_VelocityUpdateMode = static_cast<AudioVelocityUpdateMode>(AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr()));
}

void AudioListener::Update()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == kAudioVelocityUpdateDynamic)
        UpdateAttributes();
}

void AudioListener::FixedUpdate()
{
    ResolveVelocityUpdateMode();
    // Only the step that matches the mode may send attributes. If both did, the second would
    // measure from the position the first had just stored and report too small a velocity.
    if (m_VelocityUpdateMode == kAudioVelocityUpdateFixed)
        UpdateAttributes();
}

void AudioListener::AddToManager()
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryTransform() : nullptr;
    // Starting from the current position makes the first velocity zero. Otherwise it would be
    // measured from the origin, or from where the listener stood when it was last active, and
    // could be heard as a Doppler jump.
    if (transform != nullptr)
        m_LastPosition = transform->GetPosition();
    GetAudioManager().AddListener(*this);
    ApplyFilters();
    UpdateAttributes();
}

void AudioListener::RemoveFromManager() { GetAudioManager().RemoveListener(*this); }

void AudioListener::UpdateAttributes()
{
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager the factor is 1, so the velocity equals the plain displacement:
    // moving from x = 2 to x = 5 gives 3.
    const float inverseDelta = time != nullptr ? InverseDeltaTime(time->GetActiveTime().deltaTime) : 1.0f;
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    const Vector3f forward = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    GetAudioManager().Set3DListenerAttributes(ToFMOD(position), ToFMOD(m_Velocity), ToFMOD(up), ToFMOD(forward));
    // Must follow the velocity calculation, which needs the previous position.
    m_LastPosition = position;
    // The listener's low-pass keeps its own cutoff: no distance plays into it.
    if (AudioLowPassFilter* lowPass = gameObject->QueryComponent<AudioLowPassFilter>())
        lowPass->SetDSPCutoff(lowPass->GetCutoffFrequency());
}

void AudioListener::ApplyFilters()
{
    AudioManager& manager = GetAudioManager();
    FMOD::ChannelGroup* effects = manager.GetChannelGroupFXIgnoreVolume();
    GameObject* gameObject = GetGameObjectPtr();
    // With audio disabled this returns before the loop, so no filter is asked to create a unit.
    if (gameObject == nullptr || manager.IsAudioDisabled())
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        // Passing true creates missing units, so a disabled filter is connected too; its unit is
        // simply bypassed until the component is enabled.
        FMOD::DSP* dsp = GetFilterComponentDSP(*component, true);
        if (dsp == nullptr)
            continue;
        // Only script filters carry user data; a built-in filter's unit has none.
        void* userData = nullptr;
        dsp->getUserData(&userData);
        if (userData != nullptr)
        {
            AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
            // A script filter has a single unit, which cannot serve two owners. If a source is
            // already playing through it, the unit stays connected there and is skipped here.
            if (filter->m_PlayingSource != nullptr)
            {
                MORIX_LOG_WARNING_OBJECT(
                    GetInstanceID(),
                    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
                    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
                    "AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to this.");
                continue;
            }
            filter->m_OwnerListener = this;
        }
        // Detaching first lets this method run repeatedly, as it does after each added component,
        // without connecting a unit twice. With no effects group the unit is left detached.
        LogListenerCallError(dsp->remove(), kListenerRemoveLine, "dsp->remove()");
        if (effects != nullptr)
            LogListenerCallError(effects->addDSP(dsp, nullptr), kListenerAddLine,
                                 "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    if (GameObject* gameObject = GetGameObjectPtr())
        ReleaseFilterDSPsOf(*gameObject);
}

int32_t AudioListener::GetNumExtensionPropertiesForThisExtension(int32_t extension) const
{
    int32_t count = 0;
    for (const ExtensionProperty& entry : m_ExtensionProperties)
        count += entry.extension == extension ? 1 : 0;
    return count;
}

int32_t AudioListener::ReadExtensionName(int32_t index) const
{
    // The index runs over the entries of all extensions together, not those of one extension. An
    // index outside the list gives 0 here and in the two readers below.
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].extension : 0;
}

int32_t AudioListener::ReadExtensionPropertyName(int32_t index) const
{
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].property : 0;
}

float AudioListener::ReadExtensionPropertyValue(int32_t index) const
{
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].value : 0.0f;
}

bool AudioListener::ReadExtensionProperty(int32_t extension, int32_t property, float& value) const
{
    for (const ExtensionProperty& entry : m_ExtensionProperties)
        if (entry.extension == extension && entry.property == property)
        {
            value = entry.value;
            return true;
        }
    // On a miss value is left untouched, so the caller must check the result or set a default
    // beforehand.
    return false;
}

void AudioListener::WriteExtensionProperty(int32_t extension, int32_t property, float value)
{
    // Overwriting a matching entry keeps one entry per extension and property pair; the lookup
    // above returns the first match and would not see a later duplicate.
    for (ExtensionProperty& entry : m_ExtensionProperties)
        if (entry.extension == extension && entry.property == property)
        {
            entry.value = value;
            return;
        }
    m_ExtensionProperties.push_back(ExtensionProperty{extension, property, value});
}

void AudioListener::ClearExtensionProperties(int32_t extension)
{
    // Each match is replaced by the last entry, which is then dropped, so order is not kept:
    // clearing A from A, B, A, C leaves C, B. Walking backwards means the entry moved in has
    // already been checked. An empty list ends the loop at once.
    for (size_t i = m_ExtensionProperties.size(); i-- > 0;)
        if (m_ExtensionProperties[i].extension == extension)
        {
            m_ExtensionProperties[i] = m_ExtensionProperties.back();
            m_ExtensionProperties.pop_back();
        }
}

void AudioListener::InitializeClass()
{
    // Registered for the Component base type, so a new component of any kind reaches the handler,
    // script behaviours with audio filters included.
    GetMessageHandlerTable().RegisterHandler(&AudioListener::s_TypeRecord, kOnDidAddComponentMessage, &HandleListenerDidAddComponent,
                                             &Component::s_TypeRecord);
}

void RegisterClass_AudioListener()
{
    RegisterClass<AudioListener>({.className = "AudioListener",
                                  .module = "Audio",
                                  .classID = 81,
                                  .base = &AudioBehaviour::s_TypeRecord,
                                  .initializeClass = &AudioListener::InitializeClass});
}
} // namespace morix
