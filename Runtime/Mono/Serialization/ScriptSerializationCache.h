#pragma once
// The per-class cache of script field command lists. A script class's MonoScriptCache holds
// one ScriptSerializationCache, made on the first serialization request of any kind: it
// builds, in this order, the lists of the binary read {1,0}, binary write {3,0}, type-tree
// build {6,0}, references-only remap {7,1} and tolerant read {5,0}, then lets every
// registered builder add its kinds (at most 9 lists in all). One depth-reported byte runs
// through all these builds, so the depth-limit warning is logged once per cache.
//
// The cache is installed by one compare-and-swap: two threads asking at once may both build
// one; the loser frees its own and both use the installed one. A cache never changes after
// installation, so its lists are read without a lock by any attached thread. A key no list
// answers ({2,0}, the byte-swapped read, among them) gives null: the caller builds a
// temporary list for that one transfer.
//
// Builders are registered and removed on the main thread during module start-up and
// clean-up; they affect only caches made after their registration.

#include <cstdint>

#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

namespace morix
{
struct MonoScriptCache;

constexpr int32_t kScriptSerializationCacheCapacity = 9;

struct ScriptSerializationCache
{
    struct Entry
    {
        ScriptTransferKind key;
        ScriptFieldCommandList list;
    };
    // Handed to the field emitters while the lists are built; nothing records in it yet.
    uint64_t emitterWord = 0;
    int32_t count = 0;
    Entry entries[kScriptSerializationCacheCapacity];
};
// The scripting runtime's other name for it.
using ScriptCommandCache = ScriptSerializationCache;

// A builder adds lists to a new cache (AddTransferKind); depthReported is shared by the builds.
using ScriptSerializationCommandBuilder = void (*)(MonoClass* klass, ScriptSerializationCache& cache, uint8_t& depthReported);

// Null for a null script cache or a key without a list; makes and installs the cache first.
const ScriptFieldCommandList* GetSerializationCommands(MonoScriptCache* scriptCache, ScriptTransferKind key, uint8_t& depthReported);
inline const ScriptFieldCommandList* FindCachedCommandList(MonoScriptCache* scriptCache, ScriptTransferKind key, uint8_t& depthReported)
{
    return GetSerializationCommands(scriptCache, key, depthReported);
}

// Under "Mono", alignment 16; null when the memory cannot be had.
ScriptSerializationCache* CreateScriptSerializationCache(MonoClass* klass, uint8_t& depthReported);
void DestroyScriptSerializationCache(ScriptSerializationCache* cache);

// Builds the key's list with the kind's table into the next entry; a kind without a table,
// or a full cache (logged), adds nothing.
void AddTransferKind(ScriptTransferKind key, MonoClass* klass, ScriptSerializationCache& cache, uint8_t& depthReported);

// Each builder is kept once.
void RegisterSerializationCommandBuilder(ScriptSerializationCommandBuilder builder);
void UnregisterSerializationCommandBuilder(ScriptSerializationCommandBuilder builder);
size_t GetSerializationCommandBuilderCount();
inline void RegisterCommandListBuilder(ScriptSerializationCommandBuilder builder) { RegisterSerializationCommandBuilder(builder); }
inline void UnregisterCommandListBuilder(ScriptSerializationCommandBuilder builder) { UnregisterSerializationCommandBuilder(builder); }

// The serialization cache of a script cache as it stands (null until the first request).
ScriptSerializationCache* PeekScriptSerializationCache(const MonoScriptCache& scriptCache);
// Run by the script cache's last release (the function its releaseSerializationCache holds).
void ReleaseScriptSerializationCache(MonoScriptCache& scriptCache);
} // namespace morix
