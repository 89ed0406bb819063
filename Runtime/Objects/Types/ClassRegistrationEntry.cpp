/*
 * Keeps the process-wide list of class registration entries, which each constructor extends at the
 * front.
 */
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"

#include <cstring>

namespace morix
{
namespace
{
// Constant-initialised, so entries made by earlier static initialisers are never lost.
constinit const ClassRegistrationEntry* s_FirstEntry = nullptr;
} // namespace

ClassRegistrationEntry::ClassRegistrationEntry(const char* className, RegisterFunction registerClass, const char* moduleName)
    : m_ClassName(className)
    , m_RegisterClass(registerClass)
    , m_ModuleName(moduleName)
    , m_Next(s_FirstEntry)
{
    // The initialiser list has already saved the old head in m_Next: making A and then B gives B,
    // A.
    s_FirstEntry = this;
}

const ClassRegistrationEntry* ClassRegistrationEntry::GetFirst() { return s_FirstEntry; }

// Compares characters, since equal module names may lie at different addresses.
bool ClassRegistrationEntry::IsCoreModuleClass() const { return std::strcmp(m_ModuleName, kCoreModule) == 0; }

const ClassRegistrationEntry* ClassRegistrationEntry::Find(const char* className)
{
    // Newest first, so of two entries with one name the later made is found.
    for (const ClassRegistrationEntry* entry = s_FirstEntry; entry != nullptr; entry = entry->m_Next)
    {
        if (std::strcmp(entry->m_ClassName, className) == 0)
            return entry;
    }
    return nullptr;
}
} // namespace morix
