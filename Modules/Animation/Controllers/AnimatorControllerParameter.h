#pragma once
// AnimatorControllerParameter: one controller parameter as scripts see it: its name, its type
// (Float, Int, Bool or Trigger; a trigger keeps its default in the bool) and its default value,
// with the controller it belongs to. A default is read and written only through the accessor of
// its type: another type logs an error (no object context) and reads 0 or false, or changes
// nothing. A setter that changes the value tells the users of the parameter's controller
// ("OnDidModifyAnimatorController") when that controller is loaded or can be loaded.
//
// Stored form: "m_Name" (string), "m_Type" (int), "m_DefaultFloat", "m_DefaultInt",
// "m_DefaultBool" (one byte, then alignment to 4), "m_Controller" (PPtr<AnimatorController>).
//
// Threads: main thread (the notification reaches objects).

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
enum AnimatorControllerParameterType : int32_t
{
    kAnimatorParameterFloat = 1,
    kAnimatorParameterInt = 3,
    kAnimatorParameterBool = 4,
    kAnimatorParameterTrigger = 9,
};

// A stored reference to an animator controller, moved as every object reference is.
struct AnimatorControllerReference
{
    static const char* GetTypeString() { return "PPtr<AnimatorController>"; }
    static constexpr size_t kMinimumStoredBytes = 12;

    InstanceID m_InstanceID = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class AnimatorControllerParameter
{
public:
    static const char* GetTypeString() { return "AnimatorControllerParameter"; }

    AnimatorControllerParameter() : m_Name(kMemString) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const String& GetName() const { return m_Name; }
    void SetName(const char* name);
    AnimatorControllerParameterType GetType() const { return m_Type; }
    void SetType(AnimatorControllerParameterType type);

    float GetDefaultFloat() const;
    void SetDefaultFloat(float value);
    int32_t GetDefaultInt() const;
    void SetDefaultInt(int32_t value);
    bool GetDefaultBool() const;
    void SetDefaultBool(bool value);

    // The exchange with the managed record: name, type and the three defaults, unchecked by
    // type; the controller is not exchanged.
    friend void AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter, struct ManagedAnimatorControllerParameter& managed);
    friend void AnimatorControllerParameterFromManaged(const struct ManagedAnimatorControllerParameter& managed, AnimatorControllerParameter& parameter);

    // The controller's instance ID, 0 for none.
    InstanceID GetController() const { return m_Controller.m_InstanceID; }
    void SetController(InstanceID controller) { m_Controller.m_InstanceID = controller; }

private:
    // Tells the controller's users that it changed; nothing for a missing controller.
    void NotifyController() const;

    String m_Name;
    AnimatorControllerParameterType m_Type = kAnimatorParameterFloat;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
    AnimatorControllerReference m_Controller;
};

// The managed AnimatorControllerParameter's fields as they lie after the object header.
struct ManagedAnimatorControllerParameter
{
    MonoString* m_Name;
    int32_t m_Type;
    float m_DefaultFloat;
    int32_t m_DefaultInt;
    // A managed bool: one byte, 1 for true.
    uint8_t m_DefaultBool;
};

// The name goes through a new managed string stored with the collector's write barrier.
void AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter, ManagedAnimatorControllerParameter& managed);
void AnimatorControllerParameterFromManaged(const ManagedAnimatorControllerParameter& managed, AnimatorControllerParameter& parameter);
} // namespace morix
