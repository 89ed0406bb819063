#pragma once
// The order values of the start-up registry, in one list. Initialise functions run by
// ascending order and clean-up functions by descending order, so a low value means "made
// first, torn down last". Entries of equal order run in no defined order among themselves.

#include <cstdint>

namespace morix
{
enum RuntimeInitializeOrder : int32_t
{
    // Clean-ups that delete a thread-local slot and create it anew: they run after every
    // other clean-up, so that each thread reads the slot's fresh value afterwards.
    kRuntimeInitializeOrderThreadLocalSlots = -1000000,
    // The change dispatchers other systems register with from their own start-up entries.
    kRuntimeInitializeOrderDispatchers = -2,
    // Lists and tables the default entries fill: the registered-message list, the
    // common-name index.
    kRuntimeInitializeOrderRegistries = -1,
    // Everything else: singletons, managers, pools, module entries.
    kRuntimeInitializeOrderDefault = 0,
    // Entries that use what the default entries made (classes registered into the object
    // registry).
    kRuntimeInitializeOrderAfterDefault = 1,
};
} // namespace morix
