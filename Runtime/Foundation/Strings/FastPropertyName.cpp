/*
 * Turns property names into small integer ids through one mutex-guarded table, and ids back into
 * names. SetName interns at once when the table exists; before the first start-up it queues the
 * object, and StaticInitialize gives the queued objects their ids. StaticCleanup deletes the
 * table, and a later StaticInitialize replays the queue. The table pointer itself has no lock, so
 * start-up and clean-up must not overlap with other uses.
 */
#include "Runtime/Foundation/Strings/FastPropertyName.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Hashing/CRC32.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/LabelledAllocator.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Threads/Mutex.h"

namespace morix
{
namespace
{
constexpr const char* kNotInterned = "<noninit>";

// The names set before the table existed, in the order they were set. Kept after the start-up
// pass, so that a later start-up (after a clean-up) gives them their ids again.
struct PendingName
{
    // Both pointers are kept as given: the object and the text must still exist at every
    // StaticInitialize that builds a table.
    FastPropertyName* property;
    const char* name;
};
constinit PendingName s_Pending[FastPropertyName::kMaxPendingNames] = {};
constinit int s_PendingCount = 0;
// Set by the first start-up: later names are no load-time statics and are never queued.
constinit bool s_LoadEnded = false;

class PropertyNameTable
{
public:
    PropertyNameTable() : m_Names(kMemShader) {}
    ~PropertyNameTable()
    {
        for (char* name : m_Names)
            MORIX_FREE(kMemShader, name);
    }

    int32_t Intern(const char* name)
    {
        MutexLock lock(m_Mutex);
        const auto found = m_Ids.find(std::string_view(name));
        if (found != m_Ids.end())
            return found->second;
        const size_t length = std::strlen(name);
        char* copy = static_cast<char*>(MORIX_MALLOC(kMemShader, length + 1));
        std::memcpy(copy, name, length + 1);
        // The id is the name's index in m_Names, so ids run from 0 without gaps and Find is a
        // plain array access.
        const int32_t id = static_cast<int32_t>(m_Names.size());
        m_Names.push_back(copy);
        // The key views the heap copy, not the caller's text; the copy stays put when m_Names
        // grows, since only the pointers move.
        m_Ids.emplace(std::string_view(copy, length), id);
        return id;
    }

    // Hashes every name on each call, as no hash is stored. When several names share the hash, the
    // greatest in strcmp order wins, so the choice does not depend on the order of interning.
    int32_t FindByHash(uint32_t hash)
    {
        MutexLock lock(m_Mutex);
        int32_t found = FastPropertyName::kInvalidId;
        for (size_t index = 0; index < m_Names.size(); ++index)
        {
            const char* name = m_Names[index];
            if (HashPropertyName(name) != hash)
                continue;
            if (found == FastPropertyName::kInvalidId || std::strcmp(name, m_Names[static_cast<size_t>(found)]) > 0)
                found = static_cast<int32_t>(index);
        }
        return found;
    }

    const char* Find(int32_t id)
    {
        MutexLock lock(m_Mutex);
        return id >= 0 && static_cast<size_t>(id) < m_Names.size() ? m_Names[static_cast<size_t>(id)] : nullptr;
    }

private:
    using IdMap = std::unordered_map<std::string_view, int32_t, std::hash<std::string_view>, std::equal_to<std::string_view>,
                                     LabelledAllocator<std::pair<const std::string_view, int32_t>, kMemShader>>;
    Mutex m_Mutex;
    dynamic_array<char*> m_Names;
    IdMap m_Ids;
};

PropertyNameTable* s_Table = nullptr;

RegisterRuntimeInitializeAndCleanup s_TableEntry([](void*) { FastPropertyName::StaticInitialize(); },
                                                 [](void*) { FastPropertyName::StaticCleanup(); }, kRuntimeInitializeOrderDefault);
} // namespace

void FastPropertyName::SetName(const char* name)
{
    m_Id = kInvalidId;
    // The placeholder that GetName answers counts as no name, so passing on an unresolved name
    // does not intern "<noninit>".
    if (name == nullptr || std::strcmp(name, kNotInterned) == 0)
        return;
    if (s_Table != nullptr)
    {
        m_Id = s_Table->Intern(name);
        return;
    }
    if (s_LoadEnded)
        return;
    if (s_PendingCount == kMaxPendingNames)
    {
        MORIX_LOG_ERROR("FastPropertyName: more than %d property names set before start-up; \"%s\" stays unresolved", kMaxPendingNames, name);
        return;
    }
    s_Pending[s_PendingCount++] = PendingName{this, name};
}

const char* FastPropertyName::GetName() const
{
    const char* name = s_Table != nullptr ? s_Table->Find(m_Id) : nullptr;
    return name != nullptr ? name : kNotInterned;
}

void FastPropertyName::StaticInitialize()
{
    if (s_Table != nullptr)
        return;
    s_LoadEnded = true;
    s_Table = MORIX_NEW(PropertyNameTable, kMemShader);
    // The empty name takes id 0 before any queued one. With "_A", "_B", "_A" queued, the ids are
    // 1, 2 and 1, and the same again after a clean-up.
    s_Table->Intern("");
    for (int i = 0; i < s_PendingCount; ++i)
        s_Pending[i].property->m_Id = s_Table->Intern(s_Pending[i].name);
}

void FastPropertyName::StaticCleanup()
{
    MORIX_DELETE(s_Table, kMemShader);
    s_Table = nullptr;
}

uint32_t HashPropertyName(const char* name)
{
    if (name == nullptr)
        return 0;
    // Keeps the low 28 bits: a CRC of 0xF2345678 becomes 0x02345678. FindByHash compares these cut
    // values, so a hash to look up must be cut the same way.
    return ComputeCrc32(name, std::strlen(name)) & 0x0FFFFFFFu;
}

void FindPropertyNameByHash(int32_t& id, uint32_t hash)
{
    id = s_Table != nullptr ? s_Table->FindByHash(hash) : FastPropertyName::kInvalidId;
}

bool FastPropertyName::IsTableCreated() { return s_Table != nullptr; }

// The queue is kept while the table exists, but none of it is waiting then.
int FastPropertyName::GetPendingCount() { return s_Table != nullptr ? 0 : s_PendingCount; }
} // namespace morix
