#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Lines = std::vector<std::string>;

const ScriptFieldHandlerTable& ReadTable() { return *GetScriptFieldHandlerTable(kScriptTransferBinaryRead); }

// A command of the top level, or of the members of a top-level nested command.
const ScriptFieldCommand* FindCommand(const ScriptFieldCommandList& list, const char* name, const char* inside = nullptr)
{
    const ScriptFieldCommand* first = list.commands.data();
    const ScriptFieldCommand* end = first + list.commands.size();
    for (const ScriptFieldCommand* command = first; command < end; command += 1 + command->subCommandCount)
    {
        if (IsScriptFieldCallback(*command))
            continue;
        if (inside == nullptr && std::string(command->fieldName) == name)
            return command;
        if (inside != nullptr && std::string(command->fieldName) == inside)
        {
            for (const ScriptFieldCommand* member = command + 1; member <= command + command->subCommandCount; ++member)
                if (!IsScriptFieldCallback(*member) && std::string(member->fieldName) == name)
                    return member;
        }
    }
    ADD_FAILURE() << "no command " << name;
    return nullptr;
}

std::vector<std::string> Warnings(const test::LogCapture& capture)
{
    std::vector<std::string> warnings;
    for (const test::CapturedRecord& record : capture.Records())
        if (record.mode == kLogModeWarning)
            warnings.push_back(record.message);
    return warnings;
}

struct ListCase
{
    const char* className;
    ScriptTransferKind kind;
    Lines expected;
};

class ScriptFieldCommandLists : public testing::TestWithParam<ListCase>
{
protected:
    test::ScopedScriptingManager m_Manager;
};

// Which fields take part, in which order, and how nested classes are flattened.
TEST_P(ScriptFieldCommandLists, DumpMatches)
{
    const ListCase& param = GetParam();
    EXPECT_EQ(test::DumpCommands(test::BuildCommands(test::SerializedClass(param.className), param.kind)), param.expected);
}

constexpr ScriptTransferKind kRead{kScriptTransferBinaryRead, 0};
constexpr ScriptTransferKind kReferencesOnly{kScriptTransferReferenceRemap, 1};

INSTANTIATE_TEST_SUITE_P(
    Rules, ScriptFieldCommandLists,
    testing::Values(
        // Public and [SerializeField] fields; not private, protected, internal, static, const,
        // read-only, [NonSerialized], dictionaries, delegates, events or interfaces; a field of
        // its own class only as an engine object reference (Selfish.next is refused).
        ListCase{"FieldRules", kRead, {"publicField", "privateSerialized", "selfish{1}", "  value", "otherRules", "lastPublic"}},
        ListCase{"PrivateVariables", kRead, {"hidden"}},
        // Arrays of arrays, lists of lists, multi-dimensional arrays, core-library and outside
        // serializable classes, abstract, unserializable and interface element classes.
        ListCase{"Exclusions", kRead, {"kept"}},
        ListCase{"DerivedScript", kRead, {"baseValue", "ownValue"}},
        ListCase{"DictionaryDerived", kRead, {"own"}},
        // One callback pair at the top, whatever the base implements; nested classes and
        // structs get their own among their members.
        ListCase{"CallbackDerived",
                 kRead,
                 {"(before)", "value", "nested{3}", "  (before)", "  inner", "  (after)", "point{3}", "  (before)", "  x", "  (after)", "more",
                  "(after)"}},
        ListCase{"Exposed", kRead, {"exposed{1}", "  defaultValue"}},
        ListCase{"NestedFields",
                 kRead,
                 {"nested{3}", "  number", "  name", "  values", "inner{3}", "  a", "  label", "  position", "nestedArray{3}", "  number",
                  "  name", "  values", "after"}},
        ListCase{"BufferHolder", kRead, {"buffers{5}", "  ints", "  bytes", "  longs", "  chars", "  after", "after"}},
        // References only: what can hold an engine object, and the callbacks.
        ListCase{"NumbersOnly", kReferencesOnly, {}},
        ListCase{"RemapShape", kReferencesOnly, {"held{1}", "  target", "objects", "helds{1}", "  target"}},
        ListCase{"CallbackNumbers", kReferencesOnly, {"(before)", "(after)"}},
        ListCase{"ReferenceFields", kReferencesOnly, {"anything", "gameObject", "transform", "script", "objects", "transforms"}}));

TEST(ScriptFieldCommands, RowsDecideHandlersAndFlags)
{
    test::ScopedScriptingManager manager;
    const ScriptFieldHandlerTable& table = ReadTable();
    const ScriptFieldCommandList list = test::BuildCommands(test::SerializedClass("AllKinds"));

    const ScriptFieldCommand* boolean = FindCommand(list, "boolValue");
    const ScriptFieldCommand* byteValue = FindCommand(list, "byteValue");
    ASSERT_TRUE(boolean != nullptr && byteValue != nullptr);
    EXPECT_EQ(boolean->handler, byteValue->handler);
    EXPECT_EQ(boolean->metaFlags, 0x100u);
    EXPECT_EQ(byteValue->metaFlags, 0u);

    const ScriptFieldCommand* character = FindCommand(list, "charValue");
    const ScriptFieldCommand* unsigned16 = FindCommand(list, "uint16Value");
    ASSERT_TRUE(character != nullptr && unsigned16 != nullptr);
    EXPECT_EQ(character->handler, unsigned16->handler);
    EXPECT_EQ(character->metaFlags, 0x2000000u);
    EXPECT_EQ(unsigned16->metaFlags, 0u);
    EXPECT_NE(character->handler, boolean->handler);

    // Arrays and lists run the table's array handler with the row's element handler.
    const ScriptFieldCommand* ints = FindCommand(list, "ints");
    const ScriptFieldCommand* intList = FindCommand(list, "intList");
    ASSERT_TRUE(ints != nullptr && intList != nullptr);
    EXPECT_EQ(ints->handler, table.arrayFieldHandler);
    EXPECT_EQ(intList->handler, table.arrayFieldHandler);
    EXPECT_EQ(ints->elementHandler, table.rows[kScriptFieldRowInt32].arrayElementHandler);
    EXPECT_EQ(intList->elementHandler, ints->elementHandler);
    EXPECT_EQ(intList->valueClass, table.rows[kScriptFieldRowInt32].klass);
    EXPECT_EQ(ints->typeCode, kManagedTypeArray);
    EXPECT_EQ(intList->typeCode, kManagedTypeGenericInstance);

    const ScriptFieldCommand* inners = FindCommand(list, "inners");
    ASSERT_NE(inners, nullptr);
    EXPECT_EQ(inners->elementHandler, table.nestedClassEntry.arrayElementHandler);
    EXPECT_STREQ(inners->elementClassName, "Inner");
    EXPECT_EQ(inners->subCommandCount, 3);
    EXPECT_EQ(FindCommand(list, "inner")->isValueType, 1);
    EXPECT_EQ(FindCommand(list, "nested")->isValueType, 0);
    EXPECT_EQ(FindCommand(list, "reference")->handler, table.objectReferenceEntry.valueHandler);
    EXPECT_EQ(FindCommand(list, "references")->elementHandler, table.objectReferenceEntry.arrayElementHandler);
}

// Enumerations take the row of their underlying type; 64-bit ones get no command and an error.
TEST(ScriptFieldCommands, EnumsTakeTheirUnderlyingType)
{
    test::ScopedScriptingManager manager;
    const ScriptFieldHandlerTable& table = ReadTable();
    test::LogCapture capture;
    const ScriptFieldCommandList list = test::BuildCommands(test::SerializedClass("EnumFields"));
    EXPECT_EQ(test::DumpCommands(list), (Lines{"byteEnum", "intEnum", "ushortEnum", "byteEnums", "after"}));
    EXPECT_EQ(FindCommand(list, "byteEnum")->handler, table.rows[kScriptFieldRowByte].valueHandler);
    EXPECT_EQ(FindCommand(list, "intEnum")->handler, table.rows[kScriptFieldRowInt32].valueHandler);
    EXPECT_EQ(FindCommand(list, "ushortEnum")->handler, table.rows[kScriptFieldRowUInt16].valueHandler);
    EXPECT_EQ(FindCommand(list, "ushortEnum")->metaFlags, 0u) << "a ushort enum is no character";
    EXPECT_EQ(FindCommand(list, "byteEnums")->elementHandler, table.rows[kScriptFieldRowByte].arrayElementHandler);

    std::vector<std::string> errors;
    for (const test::CapturedRecord& record : capture.Records())
        if (record.mode == kLogModeError)
            errors.push_back(record.message);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Unsupported enum type 'Morix.Tests.Serialized.LongEnum' used for field 'longEnum' in class 'EnumFields'",
                          "Unsupported enum type 'Morix.Tests.Serialized.ULongEnum' used for field 'ulongEnum' in class 'EnumFields'"}));
}

// Fields typed as the engine Object or any class derived from it are references; an
// interface is not.
TEST(ScriptFieldCommands, EngineObjectClassesAreReferences)
{
    test::ScopedScriptingManager manager;
    const ScriptFieldHandlerTable& table = ReadTable();
    const ScriptFieldCommandList list = test::BuildCommands(test::SerializedClass("ReferenceFields"));
    EXPECT_EQ(test::DumpCommands(list), (Lines{"anything", "gameObject", "transform", "script", "objects", "transforms"}));
    for (const char* name : {"anything", "gameObject", "transform", "script"})
        EXPECT_EQ(FindCommand(list, name)->handler, table.objectReferenceEntry.valueHandler) << name;
    EXPECT_STREQ(GetManagedClassName(FindCommand(list, "transforms")->valueClass), "Transform");
}

// Fixed buffers inside a nested struct take their element row's fixed-buffer handler and
// flag 0x8000000.
TEST(ScriptFieldCommands, FixedBuffersTakeTheRowsBufferHandler)
{
    test::ScopedScriptingManager manager;
    const ScriptFieldHandlerTable& table = ReadTable();
    const ScriptFieldCommandList list = test::BuildCommands(test::SerializedClass("BufferHolder"));
    const ScriptFieldCommand* ints = FindCommand(list, "ints", "buffers");
    const ScriptFieldCommand* chars = FindCommand(list, "chars", "buffers");
    ASSERT_TRUE(ints != nullptr && chars != nullptr);
    EXPECT_EQ(ints->handler, table.rows[kScriptFieldRowInt32].fixedBufferHandler);
    EXPECT_EQ(ints->metaFlags, 0x8000000u);
    EXPECT_EQ(chars->handler, table.rows[kScriptFieldRowUInt16].fixedBufferHandler);
    EXPECT_EQ(chars->metaFlags, 0x8000000u | 0x2000000u);
}

const char* const kCycleWarning =
    "Serialization depth limit 7 exceeded at 'Morix.Tests.Serialized::CycleB.a'. There may be an object composition cycle in one or more "
    "of your serialized classes.\n\nSerialization hierarchy:\n"
    "8: Morix.Tests.Serialized::CycleB.a\n"
    "7: Morix.Tests.Serialized::CycleA.b\n"
    "6: Morix.Tests.Serialized::CycleB.a\n"
    "5: Morix.Tests.Serialized::CycleA.b\n"
    "4: Morix.Tests.Serialized::CycleB.a\n"
    "3: Morix.Tests.Serialized::CycleA.b\n"
    "2: Morix.Tests.Serialized::CycleB.a\n"
    "1: Morix.Tests.Serialized::CycleA.b\n"
    "0: Morix.Tests.Serialized::CycleHolder.root\n";

// An indirect cycle ends at depth 8: class fields there are refused with one warning, plain
// fields at depth 8 still serialize.
TEST(ScriptFieldCommands, CycleEndsAtDepthEightWithOneWarning)
{
    test::ScopedScriptingManager manager;
    test::LogCapture capture;
    const ScriptFieldCommandList list = test::BuildCommands(test::SerializedClass("CycleHolder"));
    EXPECT_EQ(Warnings(capture), std::vector<std::string>{kCycleWarning});
    EXPECT_EQ(list.depthReported, 1);
    const Lines lines = test::DumpCommands(list);
    ASSERT_FALSE(lines.empty());
    // The last command is CycleB's depthValue at depth 8: 8 levels of nesting below the root field.
    EXPECT_EQ(lines.back(), std::string(16, ' ') + "depthValue");
    // A temporary build starts with its byte clear and warns again.
    capture.Clear();
    test::BuildCommands(test::SerializedClass("CycleHolder"));
    EXPECT_EQ(Warnings(capture).size(), 1u);
}

// Fields reached through a nested class's base have no enclosing field: the hierarchy stops
// at the base.
TEST(ScriptFieldCommands, DepthHierarchyStopsAtABaseClass)
{
    test::ScopedScriptingManager manager;
    test::LogCapture capture;
    test::BuildCommands(test::SerializedClass("InheritedCycleHolder"));
    const std::vector<std::string> warnings = Warnings(capture);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& warning = warnings[0];
    EXPECT_NE(warning.find("8: Morix.Tests.Serialized::CycleA.b\n"), std::string::npos) << warning;
    EXPECT_NE(warning.find("1: Morix.Tests.Serialized::NestedCycleBase.inherited\n"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("0: "), std::string::npos) << warning;
    EXPECT_EQ(warning.find("InheritedCycleHolder"), std::string::npos) << warning;
}

// A list runs its commands in order, nested members once, against their own owners.
TEST(ScriptFieldCommands, RunConsumesNestedMembersOnce)
{
    test::ScopedScriptingManager manager;
    struct Visit
    {
        static void Record(const ScriptFieldCommand& command, ScriptFieldContext& context)
        {
            static_cast<std::vector<std::string>*>(context.transfer)->push_back(command.fieldName);
        }
        static void Nested(const ScriptFieldCommand& command, ScriptFieldContext& context)
        {
            Record(command, context);
            RunNestedScriptFieldCommands(command, context, context.owner);
        }
    };
    ScriptFieldCommandList list;
    const auto add = [&list](const char* name, ScriptFieldHandler handler, int32_t subCommands) {
        ScriptFieldCommand command;
        command.field = reinterpret_cast<MonoClassField*>(1);
        command.fieldName = name;
        command.handler = handler;
        command.subCommandCount = subCommands;
        list.commands.push_back(command);
    };
    add("a", &Visit::Record, 0);
    add("outer", &Visit::Nested, 3);
    add("inner", &Visit::Nested, 1);
    add("deep", &Visit::Record, 0);
    add("b", &Visit::Record, 0);
    add("c", &Visit::Record, 0);
    std::vector<std::string> visited;
    RunScriptFieldCommands(list.commands.data(), static_cast<int32_t>(list.commands.size()), ScriptFieldLocation(), &visited);
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "outer", "inner", "deep", "b", "c"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
