/*
 * Serializes a controller parameter, guards its defaults by type and copies it to and from the
 * managed record. The setters share one path: test the type where a default is involved, leave if
 * the value is unchanged, store, then call NotifyController, which finds the controller by
 * instance ID and messages its users. Transfer and AnimatorControllerParameterFromManaged write
 * the fields directly, so they neither test types nor notify. The three defaults are separate
 * fields, and the type only decides which of them the accessors open.
 */
#include "Modules/Animation/Controllers/AnimatorControllerParameter.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Records/AnimationMessages.h"

namespace morix
{
namespace
{
// The bool getter and setter both ask here, so they cannot disagree on which types they accept.
bool IsBoolKind(AnimatorControllerParameterType type) { return type == kAnimatorParameterBool || type == kAnimatorParameterTrigger; }
} // namespace

template<class TransferFunction>
void AnimatorControllerReference::Transfer(TransferFunction& transfer)
{
    TransferObjectReference(transfer, m_InstanceID, RuntimeAnimatorController::GetStaticTypeRecord());
}

template<class TransferFunction>
void AnimatorControllerParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    // The enumeration travels as a plain int32_t, and only a read casts the number back into
    // m_Type. A number outside the enumeration matches none of the accessors' type tests.
    int32_t type = m_Type;
    transfer.Transfer(type, "m_Type");
    if constexpr (TransferFunction::IsReading())
        m_Type = static_cast<AnimatorControllerParameterType>(type);
    transfer.Transfer(m_DefaultFloat, "m_DefaultFloat");
    transfer.Transfer(m_DefaultInt, "m_DefaultInt");
    transfer.Transfer(m_DefaultBool, "m_DefaultBool");
    // The bool takes one byte, so the stream is brought back to a 4-byte boundary before the
    // reference. The order of these calls is the stored layout; moving one changes the format.
    transfer.Align();
    transfer.Transfer(m_Controller, "m_Controller");
}

#define MORIX_INSTANTIATE_PARAMETER_TRANSFER(context, Kind, Declaration, Entry)                                                            \
    template void AnimatorControllerReference::Transfer(Kind&);                                                                            \
    template void AnimatorControllerParameter::Transfer(Kind&);
// The template bodies exist only in this source file, so each transfer kind needs its
// instantiation here for other files to link against.
MORIX_TRANSFER_KINDS(MORIX_INSTANTIATE_PARAMETER_TRANSFER, )
#undef MORIX_INSTANTIATE_PARAMETER_TRANSFER

void AnimatorControllerParameter::SetName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    // Null has become an empty string by now, as strcmp may not be given null. Passing the
    // parameter's own c_str() also ends here, before the assignment.
    if (std::strcmp(m_Name.c_str(), text) == 0)
        return;
    m_Name = text;
    NotifyController();
}

void AnimatorControllerParameter::SetType(AnimatorControllerParameterType type)
{
    if (m_Type == type)
        return;
    // The defaults stay as they are: a Float holding 0.5 that is turned into an Int and back reads
    // 0.5 again.
    m_Type = type;
    NotifyController();
}

float AnimatorControllerParameter::GetDefaultFloat() const
{
    if (m_Type != kAnimatorParameterFloat)
    {
        MORIX_LOG_ERROR("Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
        return 0.0f;
    }
    return m_DefaultFloat;
}

void AnimatorControllerParameter::SetDefaultFloat(float value)
{
    if (m_Type != kAnimatorParameterFloat)
    {
        MORIX_LOG_ERROR("Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
        return;
    }
    // An exact comparison: -0.0f over 0.0f counts as unchanged, while a NaN equals nothing, itself
    // included, so setting one stores and notifies on every call.
    if (m_DefaultFloat == value)
        return;
    m_DefaultFloat = value;
    NotifyController();
}

int32_t AnimatorControllerParameter::GetDefaultInt() const
{
    if (m_Type != kAnimatorParameterInt)
    {
        MORIX_LOG_ERROR("Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
        return 0;
    }
    return m_DefaultInt;
}

void AnimatorControllerParameter::SetDefaultInt(int32_t value)
{
    // The type test precedes the comparison, so a call for the wrong type logs even when the value
    // would not change.
    if (m_Type != kAnimatorParameterInt)
    {
        MORIX_LOG_ERROR("Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
        return;
    }
    if (m_DefaultInt == value)
        return;
    m_DefaultInt = value;
    NotifyController();
}

bool AnimatorControllerParameter::GetDefaultBool() const
{
    if (!IsBoolKind(m_Type))
    {
        MORIX_LOG_ERROR("Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or "
                        "AnimatorControllerParameterTypeTrigger");
        return false;
    }
    return m_DefaultBool;
}

void AnimatorControllerParameter::SetDefaultBool(bool value)
{
    if (!IsBoolKind(m_Type))
    {
        MORIX_LOG_ERROR("Can't set DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or "
                        "AnimatorControllerParameterTypeTrigger");
        return;
    }
    if (m_DefaultBool == value)
        return;
    m_DefaultBool = value;
    NotifyController();
}

void AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter, ManagedAnimatorControllerParameter& managed)
{
    MonoString* name = NewManagedStringWithLength(parameter.m_Name.c_str(), static_cast<uint32_t>(parameter.m_Name.length()));
    // The record is managed memory: a plain assignment would hide the new reference from a
    // generational collector, which could then free or move the string unnoticed.
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&managed.m_Name, reinterpret_cast<MonoObject*>(name));
    managed.m_Type = parameter.m_Type;
    managed.m_DefaultFloat = parameter.m_DefaultFloat;
    managed.m_DefaultInt = parameter.m_DefaultInt;
    managed.m_DefaultBool = parameter.m_DefaultBool ? 1 : 0;
}

void AnimatorControllerParameterFromManaged(const ManagedAnimatorControllerParameter& managed, AnimatorControllerParameter& parameter)
{
    parameter.m_Name = ManagedStringToEngineString(managed.m_Name);
    parameter.m_Type = static_cast<AnimatorControllerParameterType>(managed.m_Type);
    parameter.m_DefaultFloat = managed.m_DefaultFloat;
    parameter.m_DefaultInt = managed.m_DefaultInt;
    // Any nonzero byte counts as true, while the opposite direction writes exactly 1 or 0.
    parameter.m_DefaultBool = managed.m_DefaultBool != 0;
}

void AnimatorControllerParameter::NotifyController() const
{
    if (m_Controller.m_InstanceID == 0)
        return;
    Object* object = DereferenceInstanceID(m_Controller.m_InstanceID);
    // The ID may resolve to nothing or to an object of another class. This test has to come before
    // the static_cast, which checks nothing at run time.
    if (object == nullptr || !object->IsDerivedFrom(RuntimeAnimatorController::GetStaticTypeRecord()))
        return;
    static_cast<RuntimeAnimatorController*>(object)->NotifyUsers(kOnDidModifyAnimatorControllerMessage);
}
} // namespace morix
