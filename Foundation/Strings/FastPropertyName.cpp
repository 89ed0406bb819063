#include "Foundation/Strings/FastPropertyName.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"

namespace morix
{
namespace
{
constexpr const char kPropertyNameNotInterned[] = "<noninit>";

// The names set before the table existed, in the order they were set. Kept after the start-up
// pass, so that a later start-up (after a clean-up) gives them their ids again.
struct PendingPropertyName
{
    FastPropertyName* property;
    const char* name;
};
constinit PendingPropertyName s_PendingPropertyNames[FastPropertyName::kMaxPendingNames] = {};
constinit int s_PendingPropertyNameCount = 0;
// Names that found the queue full: reported at start-up, never written past the queue.
constinit int s_PendingPropertyNameOverflow = 0;
// Set by the first start-up: later names are no load-time statics and are never queued.
constinit bool s_PropertyNameLoadEnded = false;

struct PropertyNameHasher
{
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The tagged id of a built-in name, searched vectors first, then matrices, then textures;
// -1 for a plain name. The tables are constant: no lock.
int32_t FindBuiltinPropertyId(const char* name)
{
    int32_t index = 0;
    if (FindBuiltinVectorParam(name, &index))
        return FastPropertyName::MakeBuiltinVectorId(index);
    if (FindBuiltinMatrixParam(name, &index))
        return FastPropertyName::MakeBuiltinMatrixId(index);
    if (FindBuiltinTextureParam(name, &index))
        return FastPropertyName::MakeBuiltinTextureId(index);
    return FastPropertyName::kInvalidId;
}

// Every interned name, plain and built-in, maps from its text to its id; the array holds the
// plain names by id. The map owns the texts, the array points at them. A hash map: interning runs
// on every thread and is the hot path, while the one walk in name order (the hash search, rare)
// can take the greatest matching name instead.
class PropertyNameTable
{
public:
    PropertyNameTable() : m_PlainNames(kMemDynamicArray) {}
    ~PropertyNameTable()
    {
        for (const auto& entry : m_Ids)
            MORIX_FREE(kMemShader, const_cast<char*>(entry.first.data()));
    }

    int32_t Intern(const char* name)
    {
        {
            ReadSpinLockScope lock(m_Lock);
            const auto found = m_Ids.find(std::string_view(name));
            if (found != m_Ids.end())
                return found->second;
        }
        const int32_t builtinId = FindBuiltinPropertyId(name);

        // The copy and its map node are made before the lock, so the writer holds it for the
        // search and the link only.
        const size_t length = std::strlen(name);
        char* copy = static_cast<char*>(MORIX_MALLOC_ALIGNED(kMemShader, length + 1, 16));
        std::memcpy(copy, name, length + 1);
        IdMap single;
        single.emplace(std::string_view(copy, length), builtinId);
        IdMap::node_type node = single.extract(single.begin());

        int32_t id = builtinId;
        {
            WriteSpinLockScope lock(m_Lock);
            const auto found = m_Ids.find(std::string_view(copy, length));
            if (found != m_Ids.end())
            {
                // Another thread interned it since the search above.
                id = found->second;
            }
            else
            {
                if (builtinId == FastPropertyName::kInvalidId)
                {
                    id = m_NextPlainId++;
                    node.mapped() = id;
                    m_PlainNames.push_back(copy);
                }
                m_Ids.insert(std::move(node));
                copy = nullptr;
            }
        }
        if (copy != nullptr)
            MORIX_FREE(kMemShader, copy);
        return id;
    }

    const char* FindPlain(int32_t id)
    {
        ReadSpinLockScope lock(m_Lock);
        return id >= 0 && static_cast<size_t>(id) < m_PlainNames.size() ? m_PlainNames[static_cast<size_t>(id)] : kPropertyNameNotInterned;
    }

    // Of the names with the hash, the one a walk in strcmp order meets last: the greatest.
    int32_t FindByHash(uint32_t hash)
    {
        ReadSpinLockScope lock(m_Lock);
        int32_t found = FastPropertyName::kInvalidId;
        const char* foundName = nullptr;
        for (const auto& [name, id] : m_Ids)
        {
            if (HashPropertyName(name.data()) != hash)
                continue;
            if (foundName == nullptr || std::strcmp(name.data(), foundName) > 0)
            {
                foundName = name.data();
                found = id;
            }
        }
        return found;
    }

    int32_t GetNextPlainId()
    {
        ReadSpinLockScope lock(m_Lock);
        return m_NextPlainId;
    }

private:
    // Keys view the owned copies, each followed by its terminating zero.
    using IdMap = std::unordered_map<std::string_view, int32_t, PropertyNameHasher, std::equal_to<std::string_view>,
                                     LabelledAllocator<std::pair<const std::string_view, int32_t>, kMemShader>>;

    ReadWriteSpinLock m_Lock;
    IdMap m_Ids;
    dynamic_array<const char*> m_PlainNames;
    int32_t m_NextPlainId = 0;
};

PropertyNameTable* s_PropertyNameTable = nullptr;

RegisterRuntimeInitializeAndCleanup s_PropertyNameTableEntry([](void*) { FastPropertyName::StaticInitialize(); },
                                                             [](void*) { FastPropertyName::StaticCleanup(); },
                                                             kRuntimeInitializeOrderDefault);
} // namespace

void FastPropertyName::SetName(const char* name)
{
    if (name == nullptr || std::strcmp(name, kPropertyNameNotInterned) == 0)
    {
        m_Id = kInvalidId;
        return;
    }
    if (s_PropertyNameTable != nullptr)
    {
        m_Id = s_PropertyNameTable->Intern(name);
        return;
    }
    if (s_PropertyNameLoadEnded)
    {
        m_Id = kInvalidId;
        return;
    }
    if (s_PendingPropertyNameCount == kMaxPendingNames)
    {
        ++s_PendingPropertyNameOverflow;
        return;
    }
    s_PendingPropertyNames[s_PendingPropertyNameCount++] = PendingPropertyName{this, name};
}

const char* FastPropertyName::GetName() const
{
    if (m_Id == kInvalidId)
        return kPropertyNameNotInterned;
    if (IsBuiltinVector())
        return GetBuiltinVectorParamName(GetIndex());
    if (IsBuiltinMatrix())
        return GetBuiltinMatrixParamName(GetIndex());
    if (IsBuiltinTexture())
        return GetBuiltinTextureParamName(GetIndex());
    return s_PropertyNameTable != nullptr ? s_PropertyNameTable->FindPlain(m_Id) : kPropertyNameNotInterned;
}

void FastPropertyName::StaticInitialize()
{
    if (s_PropertyNameTable != nullptr)
        return;
    s_PropertyNameLoadEnded = true;
    s_PropertyNameTable = MORIX_NEW(PropertyNameTable, kMemShader);
    FastPropertyName empty;
    empty.SetName("");
    if (s_PendingPropertyNameOverflow > 0)
        MORIX_LOG_CORE_ERROR("FastPropertyName: %d property names were set before start-up, %d more than the %d the queue holds; "
                             "those stay unresolved",
                             s_PendingPropertyNameCount + s_PendingPropertyNameOverflow, s_PendingPropertyNameOverflow, kMaxPendingNames);
    for (int i = 0; i < s_PendingPropertyNameCount; ++i)
        s_PendingPropertyNames[i].property->SetName(s_PendingPropertyNames[i].name);
}

void FastPropertyName::StaticCleanup()
{
    MORIX_DELETE(s_PropertyNameTable, kMemShader);
    s_PropertyNameTable = nullptr;
}

bool FastPropertyName::IsTableCreated() { return s_PropertyNameTable != nullptr; }

int FastPropertyName::GetPendingCount() { return s_PropertyNameTable != nullptr ? 0 : s_PendingPropertyNameCount; }

int32_t FastPropertyName::GetNextPlainIdForTesting() { return s_PropertyNameTable != nullptr ? s_PropertyNameTable->GetNextPlainId() : 0; }

int32_t ShaderPropertyNameToID(const char* name)
{
    FastPropertyName property;
    property.SetName(name);
    return property.GetId();
}

uint32_t HashPropertyName(const char* name)
{
    if (name == nullptr)
        return 0;
    return ComputeCrc32(name, std::strlen(name)) & 0x0FFFFFFFu;
}

void FindPropertyNameByHash(int32_t& id, uint32_t hash)
{
    id = s_PropertyNameTable != nullptr ? s_PropertyNameTable->FindByHash(hash) : FastPropertyName::kInvalidId;
}
} // namespace morix
