#include "Runtime/Mono/Runtime/ManagedCallArgs.h"

#include <cstring>

#include "Foundation/Logging/Log.h"

#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
ManagedCallArgs::ManagedCallArgs() : m_Count(0), m_Overflowed(false)
{
    for (void*& argument : m_Arguments)
        argument = nullptr;
}

ManagedCallArgs::ManagedCallArgs(const ManagedCallArgs& other) : ManagedCallArgs() { CopyFrom(other); }

ManagedCallArgs& ManagedCallArgs::operator=(const ManagedCallArgs& other)
{
    if (&other != this)
        CopyFrom(other);
    return *this;
}

void ManagedCallArgs::CopyFrom(const ManagedCallArgs& other)
{
    m_Count = 0;
    m_Overflowed = other.m_Overflowed;
    for (int32_t i = 0; i < other.m_Count; ++i)
    {
        const Tag tag = other.GetTag(i);
        switch (tag)
        {
            case kTagString:
            case kTagObject:
            case kTagStruct:
            case kTagArray:
            case kTagOutRef: AddPointer(tag, other.m_Arguments[i]); break;
            case kTagBool: AddBool(other.GetBool(i)); break;
            default: AddValue(tag, &other.m_Values[i], sizeof(uint64_t)); break;
        }
    }
}

bool ManagedCallArgs::HasRoom()
{
    if (m_Count < kMaxArguments)
        return true;
    if (!m_Overflowed)
        MORIX_LOG_ERROR("A managed call takes at most %d arguments: the call is not made", kMaxArguments);
    m_Overflowed = true;
    return false;
}

void ManagedCallArgs::AddValue(Tag tag, const void* value, uint32_t size)
{
    if (!HasRoom())
        return;
    m_Values[m_Count] = 0;
    std::memcpy(&m_Values[m_Count], value, size);
    m_Arguments[m_Count] = &m_Values[m_Count];
    m_Tags[m_Count] = tag;
    ++m_Count;
}

void ManagedCallArgs::AddPointer(Tag tag, void* pointer)
{
    if (!HasRoom())
        return;
    m_Arguments[m_Count] = pointer;
    m_Tags[m_Count] = tag;
    ++m_Count;
}

void ManagedCallArgs::AddBool(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    AddValue(kTagBool, &byte, sizeof(byte));
}
void ManagedCallArgs::AddInt(int32_t value) { AddValue(kTagInt, &value, sizeof(value)); }
void ManagedCallArgs::AddFloat(float value) { AddValue(kTagFloat, &value, sizeof(value)); }
void ManagedCallArgs::AddDouble(double value) { AddValue(kTagDouble, &value, sizeof(value)); }
void ManagedCallArgs::AddString(const char* text) { AddPointer(kTagString, NewManagedString(text)); }
void ManagedCallArgs::AddManagedString(MonoString* managedString) { AddPointer(kTagString, managedString); }
void ManagedCallArgs::AddObject(MonoObject* object) { AddPointer(kTagObject, object); }
void ManagedCallArgs::AddNullObject() { AddPointer(kTagObject, nullptr); }
void ManagedCallArgs::AddStruct(void* value) { AddPointer(kTagStruct, value); }
void ManagedCallArgs::AddArray(MonoArray* array) { AddPointer(kTagArray, array); }
void ManagedCallArgs::AddEnum(int32_t value) { AddValue(kTagEnum, &value, sizeof(value)); }
void ManagedCallArgs::AddInt64(int64_t value) { AddValue(kTagInt64, &value, sizeof(value)); }
void ManagedCallArgs::AddIntPtr(intptr_t value) { AddValue(kTagIntPtr, &value, sizeof(value)); }
void ManagedCallArgs::AddUInt64(uint64_t value) { AddValue(kTagUInt64, &value, sizeof(value)); }
void ManagedCallArgs::AddOutRef(void* variable) { AddPointer(kTagOutRef, variable); }

bool ManagedCallArgs::GetBool(int32_t index) const
{
    return static_cast<const uint8_t*>(static_cast<const void*>(&m_Values[index]))[0] == 1;
}

uint32_t ManagedCallArgs::GetUInt32(int32_t index) const
{
    uint32_t value;
    std::memcpy(&value, &m_Values[index], sizeof(value));
    return value;
}

float ManagedCallArgs::GetFloat(int32_t index) const
{
    float value;
    std::memcpy(&value, &m_Values[index], sizeof(value));
    return value;
}

double ManagedCallArgs::GetDouble(int32_t index) const
{
    double value;
    std::memcpy(&value, &m_Values[index], sizeof(value));
    return value;
}

void* ManagedCallArgs::GetPointer(int32_t index) const
{
    void* value;
    std::memcpy(&value, &m_Values[index], sizeof(value));
    return value;
}

void ManagedCallArgs::ClampToParamCount(MonoMethod* method)
{
    const int32_t parameterCount = GetManagedMethodParamCount(method);
    if (parameterCount < m_Count)
        m_Count = parameterCount;
}

bool ManagedCallArgs::MatchesSignature(MonoMethod* method) const
{
    if (m_Count != GetManagedMethodParamCount(method))
        return false;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        MonoType* parameterType = GetManagedMethodParamType(method, i);
        if (parameterType == nullptr)
            return true;
        if (GetTag(i) != kTagObject || m_Arguments[i] == nullptr)
            continue;
        MonoClass* argumentClass = GetClassOfManagedObject(static_cast<MonoObject*>(m_Arguments[i]));
        if (!IsManagedSubclassOfNoInterfaces(argumentClass, GetClassFromManagedType(parameterType)))
            return false;
    }
    return true;
}
} // namespace morix
