/*
 * Keeps each opened library in a sorted map from name to handle and sends opens, lookups and
 * unloads through it. Both ways to get a handle end in OpenThroughTable, which asks the loader
 * only when the name has no entry and then stores the result. LoadSymbol and
 * LoadDynamicLibraryFunctions build on that and pass the handle to LookupSymbol. The unload
 * functions give the loader's reference back and drop the entry together, so a handle in the table
 * is still open.
 */
#include "Foundation/Platform/DynamicLibrary.h"

#include <dlfcn.h>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/StaticObjectHolder.h"
#include "Foundation/Strings/Formatting.h"

namespace morix
{
namespace
{
struct DynamicLibraryEntry
{
    String name;
    // One dlopen reference, owned by this entry. Two names for the same library give equal handles
    // but hold a reference each, so each entry needs its own dlclose.
    void* handle;
};

// Kept sorted by name (bytes, then length); one entry per name.
class DynamicLibraryMap
{
public:
    DynamicLibraryMap() : m_Entries(kMemManager) {}

    // Index of the first entry not below the name.
    size_t LowerBound(const String& name) const
    {
        // Everything below low sorts before the name and everything from high on does not. With a,
        // c, e and the name d: middle 1 moves low to 2, then middle 2 moves high to 2, and 2 is
        // the answer. A name past the last entry gives the size, so callers check the index before
        // using it.
        size_t low = 0;
        size_t high = m_Entries.size();
        while (low < high)
        {
            const size_t middle = low + (high - low) / 2;
            if (String::Less(m_Entries[middle].name, name))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // The pointer goes into the array's storage: use it before the next Insert or EraseAt, which
    // may move the entries.
    DynamicLibraryEntry* Find(const String& name)
    {
        const size_t index = LowerBound(name);
        if (index < m_Entries.size() && m_Entries[index].name == name)
            return &m_Entries[index];
        return nullptr;
    }

    void Insert(const String& name, void* handle)
    {
        // Inserting at the lower bound keeps the order the binary search needs. There is no check
        // for a duplicate here: OpenThroughTable has already looked the name up.
        const size_t index = LowerBound(name);
        DynamicLibraryEntry entry{String(name.c_str(), name.length(), kMemManager), handle};
        m_Entries.insert(m_Entries.begin() + index, entry);
    }

    void EraseAt(size_t index) { m_Entries.erase(m_Entries.begin() + index); }
    size_t Size() const { return m_Entries.size(); }
    DynamicLibraryEntry& At(size_t index) { return m_Entries[index]; }

private:
    dynamic_array<DynamicLibraryEntry> m_Entries;
};

// Libraries stay open when the map goes: they are left to the end of the process.
StaticObject<DynamicLibraryMap> g_LibraryMap(kMemManager);

DynamicLibraryMap& GetMap() { return g_LibraryMap.GetOrCreate(); }

// How OpenThroughTable asks the loader; the values are the loader's own mode bits.
enum LoaderOpenMode : int
{
    // Every symbol bound at once, visible to this library only.
    kLoadBindingNow = RTLD_NOW,
    // As kLoadBindingNow, and visible to libraries opened later.
    kLoadBindingNowGlobal = RTLD_NOW | RTLD_GLOBAL,
    // Only a library the process already has; nothing is loaded.
    kFindLoaded = RTLD_LAZY | RTLD_NOLOAD,
};

void* OpenThroughTable(const String& name, LoaderOpenMode mode)
{
    DynamicLibraryMap& map = GetMap();
    // The mode counts only for the open that makes the entry; a name already in the table gives
    // its handle whatever mode is asked for.
    if (DynamicLibraryEntry* entry = map.Find(name))
        return entry->handle;
    void* handle = dlopen(name.c_str(), mode);
    if (handle == nullptr)
        return nullptr;
    map.Insert(name, handle);
    return handle;
}

constexpr int32_t kSymbolErrorLine = 199;
} // namespace

void* LoadDynamicLibrary(const String& name, bool global)
{
    return OpenThroughTable(name, global ? kLoadBindingNowGlobal : kLoadBindingNow);
}

// A library found this way enters the table as well: a successful RTLD_NOLOAD open takes a
// reference, which a later unload gives back.
void* GetLoadedDynamicLibrary(const String& name) { return OpenThroughTable(name, kFindLoaded); }

void UnloadDynamicLibrary(const String& name)
{
    DynamicLibraryMap& map = GetMap();
    const size_t index = map.LowerBound(name);
    while (index < map.Size() && map.At(index).name == name)
    {
        if (map.At(index).handle != nullptr)
            dlclose(map.At(index).handle);
        // The entries behind move down by one, so the same index already stands on the next
        // candidate.
        map.EraseAt(index);
    }
}

void UnloadDynamicLibrary(void* handle)
{
    DynamicLibraryMap& map = GetMap();
    for (size_t i = 0; i < map.Size(); ++i)
    {
        if (map.At(i).handle == handle)
        {
            if (handle != nullptr)
                dlclose(handle);
            map.EraseAt(i);
            return;
        }
    }
}

void* LookupSymbol(void* handle, const String& symbolName)
{
    // Clears an error left by an earlier loader call, so that the text read after dlsym belongs to
    // this lookup.
    dlerror();
    void* address = dlsym(handle, symbolName.c_str());
    const char* error = dlerror();
    if (address == nullptr || error != nullptr)
    {
        const String message = FormatString("Could not load symbol %s : %s\n", symbolName.c_str(), error != nullptr ? error : "");
        PostLogMessage(message.c_str(), 0, "", kSymbolErrorLine, kLogModeError);
    }
    return address;
}

void* LoadSymbol(const String& libraryName, const String& symbolName)
{
    void* handle = LoadDynamicLibrary(libraryName, false);
    // A null handle must not reach dlsym, where glibc takes it as RTLD_DEFAULT and searches the
    // global scope instead of one library.
    if (handle == nullptr)
        return nullptr;
    return LookupSymbol(handle, symbolName);
}

bool LoadDynamicLibraryFunctions(const String& libraryName, const DynamicLibraryFunction* functions)
{
    if (functions == nullptr)
    {
        MORIX_LOG_ERROR("LoadDynamicLibraryFunctions: null function list for %s", libraryName.c_str());
        return false;
    }
    for (const DynamicLibraryFunction* function = functions; function->symbolName != nullptr; ++function)
    {
        // From the second round on this is a table lookup. An empty list never gets here, so it
        // answers true without opening the library.
        void* handle = LoadDynamicLibrary(libraryName, false);
        void* address = handle != nullptr ? LookupSymbol(handle, String(function->symbolName)) : nullptr;
        // An entry without a variable still has its symbol looked up, and a missing one fails the
        // list all the same.
        if (function->function != nullptr)
            *function->function = address;
        if (address == nullptr)
            return false;
    }
    return true;
}

String AppendSharedLibraryExtension(const String& name)
{
    String result(name);
    result.Append(".so", 3);
    return result;
}

size_t GetDynamicLibraryTableSize() { return GetMap().Size(); }
} // namespace morix
