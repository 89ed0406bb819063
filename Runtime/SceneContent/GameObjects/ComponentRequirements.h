#pragma once
// The three relations between native component classes that adding and removing components
// obey: the classes a class requires on the same game object, the classes whose instances
// forbid adding a class, and the classes of which a game object may hold several instances.
//
// The relations come from fixed tables of class names, resolved through the type registry
// when the tables are built, on the first query (never at start-up): a pair naming a class
// the build does not register contributes nothing. Requirements and conflicts are expanded
// over every class derived from the requiring (or conflicting) class, so a class inherits its
// bases' rules; the other side of a conflict is not expanded (the add check tests existing
// components for derivation from it), and membership of the multiple-allowed set is exact.
// Classes registered after the first query are not covered.
//
// Sets are sorted by record address without duplicates; queries are binary searches.
//
// Threads: main thread only; the lazy build is not locked.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
// One static requirement: the class needs an instance of the required class.
struct ComponentRequirementPair
{
    const char* className;
    const char* requiredClassName;
};

struct ComponentRequirementPairs
{
    const ComponentRequirementPair* pairs;
    size_t count;
};

using ComponentClassSet = dynamic_array<const TypeRecord*>;

ComponentRequirementPairs GetComponentRequirementPairs();

// The classes stored for exactly this class (not its bases); an empty set for a class without
// an entry or a null type. The set stays valid until the tables are cleaned up.
const ComponentClassSet& GetRequiredComponentClasses(const TypeRecord* type);
const ComponentClassSet& GetConflictingComponentClasses(const TypeRecord* type);
// Exact membership: a class derived from a member is not a member.
bool IsMultipleComponentAllowed(const TypeRecord* type);

// Whether the set holds the record (binary search by address).
bool ComponentClassSetContains(const ComponentClassSet& set, const TypeRecord* type);

// The process's tables are made empty by a start-up entry (order 0) and freed by its
// clean-up; these run them directly, for tests that need a fresh build over their classes.
void InitializeComponentRequirementTables();
void CleanupComponentRequirementTables();
} // namespace morix
