#pragma once
// BuiltinResourceTable: names the objects of the built-in resource file that ships with the
// player ("Library/morix default resources": the error shader, the default font, the
// primitive meshes, the default GUI skin textures...) by source file name and class, so that
// engine code can ask for them without holding a reference.
//
// The table loads nothing eagerly. Filling it (Initialize) asks the object store for the
// instance ID of every {file, local identifier} pair, which assigns IDs without reading;
// GetResource reads an object from the file the first time it is asked for. Entries are
// kept sorted by name (strcmp), then an entry without a type before those with one, then by
// persistent class ID, and found by binary search. Classes not registered when the table is
// filled give entries without a type: a lookup by class never finds them.
//
// Use:
//     const TypeRecord* font = FindTypeByName("Font");
//     Object* arial = GetBuiltinResourceTable()->GetResource(font, "Arial.ttf");
//
// Threads: main thread only, as are the start-up entry that creates the one table and the
// clean-up that destroys it.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
// The path every built-in entry lives in, as the table names it.
extern const char* const kBuiltinResourceFileName;

struct BuiltinResourceEntry
{
    // A static string, never copied: the resource's source file name.
    const char* name;
    // The class of the stored object; null when it was not registered when the entry was added.
    const TypeRecord* type;
    // The object's path ID inside the built-in resource file.
    int64_t localIdentifier;
    // What the object store assigned to {file, local identifier}; 0 when there was no store.
    InstanceID instanceID;
};

class BuiltinResourceTable
{
public:
    // Empty and not ready.
    BuiltinResourceTable();
    ~BuiltinResourceTable();
    BuiltinResourceTable(const BuiltinResourceTable&) = delete;
    BuiltinResourceTable& operator=(const BuiltinResourceTable&) = delete;

    // Sets the file name, marks the table ready and adds every built-in row. A second call
    // starts again from an empty table, so rows are never listed twice.
    void Initialize();

    // Adds one entry at its sorted place (after entries equivalent to it). The name must
    // outlive the table. Without an object store the entry gets ID 0 after an error.
    void AddResource(int64_t localIdentifier, const char* name, const TypeRecord* type);

    // The ID of the entry with exactly that name and class (both without a class counts as
    // the same class); 0 when there is none. Loads nothing.
    InstanceID FindInstanceID(const TypeRecord* type, const String& name) const;

    // The object, from memory or read from the built-in file, when it is of the class or
    // derives from it. Otherwise null after the error "The resource <name> could not be
    // loaded from the resource file!". Before the table is ready only "Soft.psd" is looked
    // up; any other name gives null without a message. A null class matches no object.
    Object* GetResource(const TypeRecord* type, const String& name);

    // Deletes every entry's object that is in memory, then empties the table. Ready keeps
    // its value, so later lookups report the error.
    void UnloadAll();

    bool IsReady() const { return m_Ready; }
    const String& GetFileName() const { return m_FileName; }
    const dynamic_array<BuiltinResourceEntry>& GetEntries() const { return m_Entries; }

private:
    dynamic_array<BuiltinResourceEntry> m_Entries;
    String m_FileName;
    bool m_Ready;
};

// The process's table: made by a start-up entry (CreateBuiltinResourceTable) before start-up
// proper and destroyed by its clean-up (DestroyBuiltinResourceTable). Null outside that time.
BuiltinResourceTable* GetBuiltinResourceTable();
void CreateBuiltinResourceTable();
void DestroyBuiltinResourceTable();
// Fills the process's table; graphics initialisation calls it once the managers exist.
void InitializeBuiltinResources();
// The path ID in the built-in resource file of the object of the name and class (a writer of
// scenes that name it, before any table is filled); 0 for none.
int64_t BuiltinResourcePathID(const char* name, const char* className);
} // namespace morix
