/*
 * Keeps the object's name in an interned handle and moves it through serialization as an ordinary
 * engine string. SetName and Transfer compare against GetName, which turns a null character
 * pointer into an empty string, so strcmp never receives null from it.
 */
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

#include <cstring>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(NamedObject);

NamedObject::NamedObject(MemoryLabel label) : EditorExtension(label) { m_Name.ClearToEmpty(); }

NamedObject::~NamedObject() { m_Name.Clear(); }

const char* NamedObject::GetName() const { return m_Name.c_str() != nullptr ? m_Name.c_str() : ""; }

void NamedObject::SetName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    // Equal text returns before Assign, so a null name on an unnamed object leaves the handle
    // untouched.
    if (std::strcmp(GetName(), text) == 0)
        return;
    m_Name.Assign(text, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    // The kinds move engine strings; the interned handle is filled from one after reading.
    String name(GetName());
    transfer.Transfer(name, "m_Name", kMetaFlagHiddenPart);
    // The local string starts as the current name, so a read that leaves it alone assigns nothing.
    if (TransferFunction::IsReading() && std::strcmp(name.c_str(), GetName()) != 0)
        m_Name.Assign(name.c_str(), kMemString);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(NamedObject);

void RegisterClass_NamedObject()
{
    RegisterClass<NamedObject>(
        {.className = "NamedObject", .classID = 130, .base = &EditorExtension::s_TypeRecord, .flags = kClassAbstract});
}
MORIX_REGISTER_CORE_CLASS(NamedObject);
} // namespace morix
