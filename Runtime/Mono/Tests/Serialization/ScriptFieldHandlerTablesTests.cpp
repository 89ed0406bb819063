/*
 * Checks the per-kind tables that map a managed class to the handlers for its script fields. Each
 * test first brings up a scripting manager, then looks tables up by transfer kind in a registry
 * that outlives any single lookup. The first test compares every built-in table with one expected
 * row list, the second replaces and adds tables and then reloads, and the third adds a row by
 * bringing in a GUI module. Table pointers are fetched again after each reload or module change,
 * because the registry owns the tables and may have replaced them.
 */
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint8_t kKinds[] = {kScriptTransferBinaryRead,    kScriptTransferSwappedBinaryRead, kScriptTransferBinaryWrite,
                              kScriptTransferTypeTreeBuild, kScriptTransferReferenceRemap,    kScriptTransferTypeTreeRead};

// Indexed by row number, so the order must match the kScriptFieldRow constants: index 0 is Int32,
// index 30 is Double.
const char* const kRowClasses[] = {"Int32",      "Boolean",      "Single",         "String",   "Vector3",    "Vector3Int", "Vector2",
                                   "Vector2Int", "Quaternion",   "Color",          "Bounds",   "BoundsInt",  "Byte",       "Int16",
                                   "Int64",      "Char",         "Vector4",        "Rect",     "RectInt",    "Matrix4x4",  "Color32",
                                   "LayerMask",  "PropertyName", "AnimationCurve", "Gradient", "RectOffset", "SByte",      "UInt16",
                                   "UInt32",     "UInt64",       "Double"};

// True for three runs of rows: Int32 to Single, Byte to Char, and SByte onwards. String, right
// after Single, falls outside. The last run has no upper bound, so this holds only for the 31
// common rows; a 32nd row would count as primitive too.
bool IsPrimitiveRow(size_t row)
{
    return row <= kScriptFieldRowSingle || (row >= kScriptFieldRowByte && row <= kScriptFieldRowChar) || row >= kScriptFieldRowSByte;
}

// Every kind's table: the 31 rows in order with their flags, handlers for every row, the
// shared pairs, and the fixed slots.
TEST(ScriptFieldHandlerTables, EveryKindHasTheCommonRows)
{
    test::ScopedScriptingManager manager;
    // A kind without a table gives null, not an empty table.
    EXPECT_EQ(GetScriptFieldHandlerTable(4), nullptr);
    MonoClass* engineObject = GetEngineClass(kEngineClassObject);
    for (uint8_t kind : kKinds)
    {
        SCOPED_TRACE(kind);
        const ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(kind);
        ASSERT_NE(table, nullptr);
        // Fatal on mismatch, since the loop below indexes kRowClasses with the same row number and
        // a longer table would read past its end.
        ASSERT_EQ(table->rows.size(), 31u);
        for (size_t row = 0; row < table->rows.size(); ++row)
        {
            const ScriptFieldHandlerEntry& entry = table->rows[row];
            ASSERT_NE(entry.klass, nullptr) << row;
            EXPECT_STREQ(GetManagedClassName(entry.klass), kRowClasses[row]) << row;
            EXPECT_NE(entry.valueHandler, nullptr) << row;
            EXPECT_NE(entry.arrayElementHandler, nullptr) << row;
            // Comparing the two booleans checks both directions: primitive rows must have the
            // handler and all others must lack it.
            EXPECT_EQ(entry.fixedBufferHandler != nullptr, IsPrimitiveRow(row)) << row;
            EXPECT_EQ(entry.holdsReferences, 0) << row;
            const uint32_t flags = row == kScriptFieldRowBoolean ? 0x100u : row == kScriptFieldRowChar ? 0x2000000u : 0u;
            EXPECT_EQ(entry.metaFlags, flags) << row;
        }
        const auto& rows = table->rows;
        // Each pair has the same element width, one byte and two bytes, so it shares handlers.
        // Only the class and the meta flags tell such rows apart, and a change to Byte's handlers
        // also reaches Boolean.
        for (auto [first, second] :
             {std::pair{kScriptFieldRowBoolean, kScriptFieldRowByte}, std::pair{kScriptFieldRowChar, kScriptFieldRowUInt16}})
        {
            EXPECT_EQ(rows[first].valueHandler, rows[second].valueHandler);
            EXPECT_EQ(rows[first].arrayElementHandler, rows[second].arrayElementHandler);
            EXPECT_EQ(rows[first].fixedBufferHandler, rows[second].fixedBufferHandler);
        }
        EXPECT_NE(table->callbackHandler, nullptr);
        EXPECT_NE(table->arrayFieldHandler, nullptr);
        EXPECT_EQ(table->nestedClassEntry.klass, nullptr);
        EXPECT_NE(table->nestedClassEntry.valueHandler, nullptr);
        EXPECT_EQ(table->objectReferenceEntry.klass, engineObject);
        EXPECT_EQ(table->objectReferenceEntry.holdsReferences, 1);
    }
}

// The tables are rebuilt at each assembly load; a kind another module registered is freed
// with them.
TEST(ScriptFieldHandlerTables, RebuiltAtEachAssemblyLoad)
{
    test::ScopedScriptingManager manager;
    ScriptFieldHandlerTable* stale = NewScriptFieldHandlerTable();
    // The registry takes ownership here, so the test neither deletes these tables nor uses their
    // pointers after the reload.
    SetScriptFieldHandlerTable(kScriptTransferBinaryRead, stale);
    ScriptFieldHandlerTable* json = NewScriptFieldHandlerTable();
    SetScriptFieldHandlerTable(kScriptTransferJsonRead, json);
    ASSERT_EQ(GetScriptFieldHandlerTable(kScriptTransferJsonRead), json);

    ReloadAssemblyState state;
    test::BootManager().EndReloadAssembly(state, AssemblyLoadMask());
    const ScriptFieldHandlerTable* rebuilt = GetScriptFieldHandlerTable(kScriptTransferBinaryRead);
    ASSERT_NE(rebuilt, nullptr);
    // The row count tells the tables apart where an address could not: a new table may be
    // allocated where the freed one was.
    EXPECT_EQ(rebuilt->rows.size(), 31u) << "the stale table, which had no rows, is gone";
    EXPECT_EQ(GetScriptFieldHandlerTable(kScriptTransferJsonRead), nullptr);
}

// Row 32 exists while the GUI module's interface reports its style class; it holds
// references.
TEST(ScriptFieldHandlerTables, GuiStyleRowOnlyWithTheModule)
{
    test::ScopedScriptingManager manager;
    {
        test::ScopedTestGUIModule gui;
        for (uint8_t kind : kKinds)
        {
            const ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(kind);
            // Fatal on mismatch, because the next lines index the extra last row.
            ASSERT_EQ(table->rows.size(), 32u);
            EXPECT_EQ(table->rows[kScriptFieldRowGUIStyle].klass, test::SerializedClass("TestGUIStyle"));
            EXPECT_EQ(table->rows[kScriptFieldRowGUIStyle].holdsReferences, 1);
        }
        // A style field takes the row; under the references-only variant too.
        EXPECT_EQ(test::DumpCommands(test::BuildCommands(test::SerializedClass("StyleHolder"), {kScriptTransferReferenceRemap, 1})),
                  std::vector<std::string>{"style"});
    }
    // The module went out of scope at the brace above, which takes its row away again.
    EXPECT_EQ(GetScriptFieldHandlerTable(kScriptTransferBinaryRead)->rows.size(), 31u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
