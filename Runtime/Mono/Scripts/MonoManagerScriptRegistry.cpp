// The scripting manager's script list: every script asset it knows, by instance ID, and the
// finds by class and by class name.

#include <algorithm>
#include <cstring>

#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"

namespace morix
{
namespace
{
// The script under the ID: from the instance-ID map, else loaded; null for anything else.
MonoScript* ScriptOfInstanceID(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(MonoScript::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<MonoScript*>(object);
}

bool SameText(const String& text, const char* characters, size_t length)
{
    return text.length() == length && std::memcmp(text.c_str(), characters, length) == 0;
}

template<class Predicate>
MonoScript* FirstScript(const dynamic_array<InstanceID>& scripts, Predicate passes)
{
    // The list may change while a script is loaded: iterate over a copy.
    dynamic_array<InstanceID> identifiers(kMemTempAlloc);
    identifiers.assign(scripts.begin(), scripts.end());
    for (InstanceID instanceID : identifiers)
    {
        MonoScript* script = ScriptOfInstanceID(instanceID);
        if (script != nullptr && passes(*script))
            return script;
    }
    return nullptr;
}
} // namespace

void MonoManager::RegisterScript(const MonoScript* script)
{
    const InstanceID instanceID = script != nullptr ? script->GetInstanceID() : 0;
    InstanceID* position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID);
    if (position != m_Scripts.end() && *position == instanceID)
        return;
    m_Scripts.insert(position, instanceID);
}

MonoScript* MonoManager::FindScriptForClass(MonoClass* klass) const
{
    return FirstScript(m_Scripts, [klass](const MonoScript& script) { return script.GetScriptClass() == klass; });
}

MonoScript* MonoManager::FindScriptByClassName(const char* fullName) const
{
    const char* name = fullName != nullptr ? fullName : "";
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
    {
        const size_t length = std::strlen(name);
        return FirstScript(m_Scripts, [name, length](const MonoScript& script) { return SameText(script.GetScriptClassName(), name, length); });
    }
    const size_t namespaceLength = static_cast<size_t>(dot - name);
    const char* className = dot + 1;
    const size_t classLength = std::strlen(className);
    return FirstScript(m_Scripts, [=](const MonoScript& script) {
        return SameText(script.GetScriptClassName(), className, classLength) && SameText(script.GetNamespace(), name, namespaceLength);
    });
}
} // namespace morix
