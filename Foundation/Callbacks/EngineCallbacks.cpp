/*
 * Holds the one process-wide set of callback lists and expands the table in EngineCallbacks.inc
 * twice, once to count the lists at compile time and once to clear them.
 */
#include "Foundation/Callbacks/EngineCallbacks.h"

namespace morix
{
namespace
{
// Constant-initialised: every list is empty before any static initialiser runs.
constinit EngineCallbacks s_EngineCallbacks;

// A single list adds 1 and an array its length, so an array of 3 adds 3. Adding a list to the
// table breaks the assertion below until kListCount follows.
constexpr int CountLists()
{
    int count = 0;
#define MORIX_ENGINE_CALLBACK(name, signature) ++count;
#define MORIX_ENGINE_CALLBACK_ARRAY(name, arrayCount, signature) count += arrayCount;
#include "Foundation/Callbacks/EngineCallbacks.inc"
#undef MORIX_ENGINE_CALLBACK
#undef MORIX_ENGINE_CALLBACK_ARRAY
    return count;
}
static_assert(CountLists() == EngineCallbacks::kListCount, "EngineCallbacks holds the 61 lists of its table and six more");
} // namespace

void EngineCallbacks::ClearAll()
{
// Expanding the same table that declares the members means no list can be left out.
#define MORIX_ENGINE_CALLBACK(name, signature) name.Clear();
#define MORIX_ENGINE_CALLBACK_ARRAY(name, count, signature)                                                                                \
    for (auto& list : name)                                                                                                                \
        list.Clear();
#include "Foundation/Callbacks/EngineCallbacks.inc"
#undef MORIX_ENGINE_CALLBACK
#undef MORIX_ENGINE_CALLBACK_ARRAY
}

EngineCallbacks& GetEngineCallbacks() { return s_EngineCallbacks; }
} // namespace morix
