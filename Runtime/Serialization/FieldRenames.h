#pragma once
// Old field names: a field renamed since data was written is still found by the tolerant
// read (and the JSON read) under the names it had. A table maps (class or struct type name,
// current field name) to the set of old names, all compared with strcmp; the old names of a
// set are kept in ascending byte order.
//
// The global table is created at start-up and filled by the classes' InitializeClass
// callbacks (TypeRegistry::RunInitializeClass); it keeps the name pointers it is given.
// A table made for one transfer (attached with TypeTreeReadTransfer::SetRenameTable) copies
// the names it receives and frees them when destroyed.
//
// The engine's renames live in one table of rows keyed by class or struct name;
// RegisterBuiltinFieldRenames (name) registers the rows of that name, and each class calls it
// from its InitializeClass (a class owning a struct type registers the struct's rows too).
//
// Threads: registration belongs to the main thread at start-up; lookups then run on any
// thread without a lock.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class TypeRegistry;

// The old names of one (type, current name) pair, in ascending byte order.
struct FieldRenameSet
{
    dynamic_array<const char*> oldNames;

    explicit FieldRenameSet(MemoryLabel label) : oldNames(label) {}
    bool Contains(const char* name) const;
};

class FieldRenameTable
{
public:
    // copyNames: a per-transfer table owns copies of the names; the global one does not.
    explicit FieldRenameTable(bool copyNames, MemoryLabel label = kMemSerialization);
    ~FieldRenameTable();
    FieldRenameTable(const FieldRenameTable&) = delete;
    FieldRenameTable& operator=(const FieldRenameTable&) = delete;

    // Adds oldName to the set of (typeName, currentName); an old name already there is not
    // added again. Null names are refused.
    void Register(const char* typeName, const char* oldName, const char* currentName);
    // The set of (typeName, currentName), or null.
    const FieldRenameSet* Find(const char* typeName, const char* currentName) const;
    // Whether any current field name of typeName has old names.
    bool HasType(const char* typeName) const;
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        const char* typeName;
        const char* currentName;
        FieldRenameSet* renames;
    };

    const char* Keep(const char* name);
    size_t LowerBound(const char* typeName, const char* currentName) const;

    MemoryLabel m_Label;
    bool m_CopyNames;
    dynamic_array<Entry> m_Entries; // ordered by (type name, current name)
    dynamic_array<char*> m_Copies;
};

// The global table; null outside its lifetime.
FieldRenameTable* GetGlobalFieldRenames();
void CreateGlobalFieldRenames();
void DestroyGlobalFieldRenames();

// Registrations into the global table (created on first use when start-up has not run).
void RegisterFieldRename(const char* className, const char* oldName, const char* currentName);
void RegisterFieldRename(const TypeRecord* type, const char* oldName, const char* currentName);
// Under the name of every non-abstract class in the named class's descendant range; false
// when no class has that name.
bool RegisterFieldRenameForDerivedClasses(const char* className, const char* oldName, const char* currentName);
// The same over the classes of a given registry.
bool RegisterFieldRenameForDerivedClasses(const TypeRegistry& registry, const char* className, const char* oldName,
                                          const char* currentName);
// The set of old names, or null (also for a null table).
const FieldRenameSet* FindFieldRenames(const FieldRenameTable* table, const char* typeName, const char* currentName);
// Whether the table holds old names for any field of the type (false for a null table).
bool FieldRenamesHaveType(const FieldRenameTable* table, const char* typeName);

// The engine's rows for one class or struct name; the number of rows registered.
size_t RegisterBuiltinFieldRenames(const char* typeName);

// One row of the engine's rename table.
struct BuiltinFieldRename
{
    const char* typeName;
    const char* oldName;
    const char* currentName;
    // Registered under every non-abstract class derived from typeName.
    bool forDerivedClasses;
};
// The whole table, for inspection.
const BuiltinFieldRename* GetBuiltinFieldRenames(size_t& count);
} // namespace morix
