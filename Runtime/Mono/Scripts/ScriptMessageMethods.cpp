/*
 * Fills the method table of a script cache, so that a message can be looked up by slot instead of
 * by name. The slots of s_MessageTable come first, followed by those for the registered messages.
 * The class's instance methods are collected once into a sorted list, each wanted name is searched
 * there, and the method found must pass its position's or message's rule. A refused method leaves
 * a null slot, in most cases with a logged script error. Modules add their positions through
 * RegisterScriptMessageMethod, which has to happen before a cache is built, since building reads
 * the table once and later entries do not reach finished caches.
 */
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"

namespace morix
{
const char* const kScriptCacheSource = "Runtime/Mono/MonoScriptCache";

namespace
{
// What happens to a parameterless method that returns an enumerator, that is, a coroutine: Refuse
// logs an error and leaves the slot null, Drop leaves it null silently, Keep accepts the method.
enum EnumeratorRule : int32_t
{
    kEnumeratorRefuse,
    kEnumeratorDrop,
    kEnumeratorKeep,
};

struct TablePosition
{
    // Null marks a position nobody has filled; the build skips it and its slot stays null.
    const char* name;
    // When set, this check decides alone: neither the no-parameters test nor enumeratorRule is
    // applied.
    ScriptMethodCheck check;
    EnumeratorRule enumeratorRule;
};

constexpr int32_t kFixedPositionCount = kScriptMethodFirstRegistered;

// The fixed positions, then the ones modules register.
TablePosition s_MessageTable[kScriptMessageTableSize] = {
#define MORIX_SCRIPT_METHOD(enumerator, name, check, rule) {name, check, kEnumerator##rule},
#include "Runtime/Mono/Scripts/ScriptMessageTable.inc"
#undef MORIX_SCRIPT_METHOD
};

constexpr int32_t kScriptErrorMode = kLogModeScriptClassError | kLogModeInfo;

InstanceID IdentifierOfManager(const MonoManager* manager) { return manager != nullptr ? manager->GetInstanceID() : 0; }
InstanceID HolderInstanceIDOf(const Object* holder) { return holder != nullptr ? holder->GetInstanceID() : 0; }

// The line is the caller's, so the log entry points at the rule that refused the method and not at
// this helper.
void LogScriptError(const String& message, Object* holder, MonoManager* manager, int32_t line)
{
    PostLogMessage(message.c_str(), 0, kScriptCacheSource, line, static_cast<LogMode>(kScriptErrorMode), HolderInstanceIDOf(holder),
                   IdentifierOfManager(manager));
}

MonoClass* ParameterClass(MonoMethod* method, int32_t index)
{
    MonoType* type = GetManagedMethodParamType(method, index);
    return type != nullptr ? GetClassFromManagedType(type) : nullptr;
}

// One instance method per name: the first collected (the most derived class's, and of those
// the one declared first) wins. Kept sorted by strcmp for the lookups.
struct NamedMethod
{
    // Sorting, removing duplicates and searching all compare this text with strcmp; a different
    // comparison in one of them would break the binary search.
    const char* name;
    MonoMethod* method;
};

void CollectNamedMethods(MonoClass* klass, dynamic_array<NamedMethod>& named)
{
    dynamic_array<MonoMethod*> collected(kMemTempAlloc);
    MonoClass* engineObject = GetEngineClass(kEngineClassObject);
    // Walks from the class towards its bases, so a derived method is collected ahead of the base
    // method it hides. The engine's Object class is the last one read.
    for (MonoClass* current = klass; current != nullptr; current = GetManagedClassParent(current))
    {
        GetManagedClassMethods(current, collected);
        if (current == engineObject)
            break;
    }
    named.reserve(collected.size());
    // Static methods are dropped before duplicates are removed, so a static method cannot hide an
    // inherited instance method of the same name.
    for (MonoMethod* method : collected)
        if (IsManagedInstanceMethod(method))
            named.push_back(NamedMethod{GetManagedMethodName(method), method});
    // The sort must be stable, because std::unique keeps the first of equal names. Derived.Update,
    // Derived.Awake, Base.Update sorts to Awake, Derived.Update, Base.Update, and Base.Update is
    // removed. Parameters play no part: a derived Start(int) displaces a base Start() and is then
    // the one method the rules judge.
    std::stable_sort(named.begin(), named.end(),
                     [](const NamedMethod& a, const NamedMethod& b) { return std::strcmp(a.name, b.name) < 0; });
    named.erase(std::unique(named.begin(), named.end(),
                            [](const NamedMethod& a, const NamedMethod& b) { return std::strcmp(a.name, b.name) == 0; }),
                named.end());
}

MonoMethod* FindNamed(const dynamic_array<NamedMethod>& named, const char* name)
{
    // lower_bound gives the first name not less than the key, which may be another name: with
    // Awake and Update in the list, Start lands on Update. The strcmp below turns that into null.
    const NamedMethod* found = std::lower_bound(named.begin(), named.end(), name,
                                                [](const NamedMethod& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    return found != named.end() && std::strcmp(found->name, name) == 0 ? found->method : nullptr;
}

MonoMethod* ApplyPositionRule(const TablePosition& position, int32_t index, MonoMethod* method, MonoClass* klass, Object* holder,
                              MonoManager* manager, const CorlibClassTable* corlib)
{
    // The check's answer goes into the slot as it is, null included, and the check does its own
    // error reporting.
    if (position.check != nullptr)
        return position.check(method, klass, holder);
    if (GetManagedMethodParamCount(method) > 0)
    {
        LogScriptError(FormatString("Script error (%s): %s() can not take parameters.", GetManagedClassName(klass), position.name), holder,
                       manager, __LINE__);
        return nullptr;
    }
    if (!MethodReturnsEnumerator(method, corlib))
        return method;
    // Positions registered by modules refuse coroutines whatever their entry says; the fixed ones
    // follow their own rule.
    const EnumeratorRule rule = index < kFixedPositionCount ? position.enumeratorRule : kEnumeratorRefuse;
    if (rule == kEnumeratorKeep)
        return method;
    if (rule == kEnumeratorRefuse)
        LogScriptError(FormatString("Script error (%s): %s() can not be a coroutine.", GetManagedClassName(klass), position.name), holder,
                       manager, __LINE__);
    // Reached by both Refuse and Drop; the difference is only the error logged above.
    return nullptr;
}

// A record's size tells the two sorts of parameter type apart: above 0 it is a real engine type,
// and at 0 it is a tag that merely stands for a kind of argument.
bool IsEngineClassType(const TypeRecord* type) { return type != nullptr && type->size > 0; }
bool IsPseudoType(const TypeRecord* type) { return type != nullptr && type->size == 0; }

// Tries the accepted forms in turn: the class the message names, System.Object, the managed side
// of an engine type, the class mapped to a pseudo type, and last the two tags that let any class
// through.
bool MessageParameterAccepts(const MessageId& message, MonoClass* parameter, MonoManager* manager, const CorlibClassTable* corlib)
{
    if (message.scriptParameterTypeName != nullptr)
    {
        MonoClass* named = FindManagedClassInAssembly("MorixEngine.dll", "MorixEngine", message.scriptParameterTypeName);
        if (named != nullptr && named == parameter)
            return true;
    }
    if (parameter != nullptr && corlib != nullptr && parameter == corlib->objectClass)
        return true;
    const TypeRecord* passed = message.parameterType;
    if (IsEngineClassType(passed) && parameter != nullptr)
    {
        const TypeRecord* declared = FindNativeTypeForManagedClass(parameter);
        // The parameter may be declared as a base of what the message passes, since such an
        // argument fits it. A more derived parameter is refused, because the object passed need
        // not be one.
        if (declared != nullptr && passed->IsDerivedFrom(declared))
            return true;
    }
    if (IsPseudoType(passed) && manager != nullptr && parameter != nullptr && manager->FindNativeTypeForClass(parameter) == passed)
        return true;
    // A managed object or a controller's hit: any class here; the argument's class is checked
    // against the parameter's when the message is delivered.
    return passed == &pseudo_types::kMonoObject || passed == &kControllerColliderHitTag;
}

MonoMethod* ApplyMessageRule(const MessageId& message, MonoMethod* method, MonoClass* klass, Object* holder, MonoManager* manager,
                             const CorlibClassTable* corlib)
{
    // This is just a warning; the method still goes through the rules below and can end up in the
    // table.
    if (std::strcmp(message.messageName, "OnLevelWasLoaded") == 0)
    {
        const String warning = FormatString(
            "%s was found on %s\n%s", message.messageName, GetManagedClassName(klass),
            "This message has been deprecated and will be removed in a later version of Morix.\nAdd a delegate to SceneManager.sceneLoaded "
            "instead to get notifications after scene loading has completed");
        PostLogMessage(warning.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeWarning, HolderInstanceIDOf(holder), 0);
    }
    const String prefix = FormatString("Script error: %s\n", message.messageName);
    const char* const suffix = "The message will be ignored.";
    const int32_t count = GetManagedMethodParamCount(method);
    if (count >= 2)
    {
        LogScriptError(FormatString("%sThe message must have 0 or 1 parameters.\n%s", prefix.c_str(), suffix), holder, manager, __LINE__);
        return nullptr;
    }
    // A method without parameters is accepted even when the message carries an argument.
    if (count == 0)
        return method;
    // With one parameter the message must carry something to pass. Returning here also ensures
    // that parameterType is not null where the last error reads its className.
    if (message.parameterType == nullptr)
    {
        LogScriptError(FormatString("%sThe message may not have any parameters.\n%s", prefix.c_str(), suffix), holder, manager, __LINE__);
        return nullptr;
    }
    if (MessageParameterAccepts(message, ParameterClass(method, 0), manager, corlib))
        return method;
    LogScriptError(
        FormatString("%sThis message parameter has to be of type: %s\n%s", prefix.c_str(), message.parameterType->className, suffix),
        holder, manager, __LINE__);
    return nullptr;
}

// The check with the expected classes' names given apart from the classes, so that a class
// the core module lacks is still named.
bool CheckParametersNamed(MonoMethod* method, MonoClass* klass, MonoClass* const* expected, const char* const* names, int32_t count,
                          Object* holder, MonoManager* manager)
{
    const char* className = GetManagedClassName(klass);
    const char* methodName = GetManagedMethodName(method);
    const int32_t parameters = GetManagedMethodParamCount(method);
    // Must come before the loop: once the counts are equal, k stays inside the expected array.
    if (parameters != count)
    {
        const String first = FormatString("Script error (%s): %s.\n", className, methodName);
        LogScriptError(
            FormatString("%sThe function must have exactly %i parameters.\n%s", first.c_str(), count, "The function will be ignored."),
            holder, manager, __LINE__);
        return false;
    }
    const CorlibClassTable* corlib = GetCorlibClassTable();
    bool fits = true;
    for (int32_t k = 0; k < parameters && fits; ++k)
    {
        // A missing expected class fits nothing, and the runtime is never asked about it.
        if (expected[k] == nullptr)
        {
            fits = false;
            break;
        }
        MonoClass* parameter = ParameterClass(method, k);
        // A System.Object parameter takes any argument, so it fits without a subclass test.
        if (parameter != nullptr && corlib != nullptr && parameter == corlib->objectClass)
            continue;
        // The expected class is tested against the parameter's class, not the reverse, so a method
        // may declare a base of the class it will receive.
        fits = parameter != nullptr && IsManagedSubclassOf(expected[k], parameter);
    }
    if (fits)
        return true;
    String message = FormatString("Script error(%s): %s.\n", className, methodName);
    message.AppendCString("The function parameters have to be of type: ");
    // Joins the expected names, so two render textures read "RenderTexture and RenderTexture".
    for (int32_t k = 0; k < count; ++k)
    {
        if (k > 0)
            message.AppendCString(" and ");
        message.AppendCString(names[k]);
    }
    message.AppendCString(".\nThe function will be ignored.");
    LogScriptError(message, holder, manager, __LINE__);
    return false;
}

// An expected engine class by its table entry, with the name the table gives it.
struct ExpectedEngineClass
{
    // Null when the engine class table has no such class. The check then refuses the method, and
    // name still lets the error say what was expected.
    MonoClass* klass;
    const char* name;
};

ExpectedEngineClass EngineParameter(ManagedClassTableEntry entry, const char* name)
{
    return ExpectedEngineClass{GetEngineClass(entry), name};
}

MonoMethod* CheckAgainst(MonoMethod* method, MonoClass* klass, Object* holder, const ExpectedEngineClass* expected, int32_t count)
{
    // Room for four entries, so count must not exceed 4; the checks below pass 1 or 2.
    MonoClass* classes[4] = {};
    const char* names[4] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        classes[i] = expected[i].klass;
        names[i] = expected[i].klass != nullptr ? GetManagedClassName(expected[i].klass) : expected[i].name;
    }
    // Turns the yes or no into the form a table position needs: the method itself, or null for an
    // empty slot.
    return CheckParametersNamed(method, klass, classes, names, count, holder, GetMonoManagerInstance()) ? method : nullptr;
}
} // namespace

// A position outside the table gives a pair of nulls, the same answer as for an unfilled position.
ScriptMessageTableEntry GetScriptMessageTableEntry(int32_t position)
{
    if (position < 0 || position >= kScriptMessageTableSize)
        return ScriptMessageTableEntry{nullptr, nullptr};
    return ScriptMessageTableEntry{s_MessageTable[position].name, s_MessageTable[position].check};
}

// Only positions after the fixed ones can be set; others are logged and ignored. Registering a
// position again replaces its entry. The name is kept as a pointer, so the text must outlive the
// table. With a null check the method must take no parameters and must not be a coroutine.
void RegisterScriptMessageMethod(int32_t position, ScriptMethodCheck check, const char* name)
{
    if (position < kFixedPositionCount || position >= kScriptMessageTableSize)
    {
        MORIX_LOG_ERROR("Script message method position %d cannot be registered", position);
        return;
    }
    s_MessageTable[position] = TablePosition{name, check, kEnumeratorRefuse};
}

void BuildScriptMethodCache(MonoScriptCache& cache, MonoClass* klass, Object* holder)
{
    const dynamic_array<MessageId*>& messages = GetRegisteredMessages();
    const size_t messageCount = messages.size();
    // Emptied first so that the resize sets every slot to null; entries from an earlier build
    // would otherwise survive where the class has no method.
    cache.methods.clear();
    cache.methods.resize_initialized(kScriptMessageTableSize + messageCount, nullptr);

    dynamic_array<NamedMethod> named(kMemTempAlloc);
    CollectNamedMethods(klass, named);
    MonoManager* manager = GetMonoManagerInstance();
    const CorlibClassTable* corlib = GetCorlibClassTable();

    for (int32_t position = 0; position < kScriptMessageTableSize; ++position)
    {
        const TablePosition& entry = s_MessageTable[position];
        if (entry.name == nullptr)
            continue;
        // A name that is not found leaves the null from the resize, so a reader of the table
        // cannot tell a missing method from a refused one.
        if (MonoMethod* method = FindNamed(named, entry.name))
            cache.methods[static_cast<size_t>(position)] = ApplyPositionRule(entry, position, method, klass, holder, manager, corlib);
    }
    for (size_t i = 0; i < messageCount; ++i)
    {
        const MessageId* message = GetMessageByIndex(static_cast<int>(i));
        // A message not meant for scripts keeps its slot, which stays null. The slot can therefore
        // be computed from the message index alone: message 3 is at kScriptMethodFirstMessage + 3,
        // whatever was skipped before it.
        if (message == nullptr || !HasAnyFlag(message->options, kMessageForScripts))
            continue;
        if (MonoMethod* method = FindNamed(named, message->messageName))
            cache.methods[kScriptMethodFirstMessage + i] = ApplyMessageRule(*message, method, klass, holder, manager, corlib);
    }
}

bool CheckMethodParameters(MonoMethod* method, MonoClass* klass, MonoClass* const* expected, int32_t count, Object* holder,
                           MonoManager* manager)
{
    dynamic_array<const char*> names(kMemTempAlloc);
    // The clamp keeps a negative count from becoming a huge size in the cast; -1 gives an empty
    // array.
    names.resize_initialized(static_cast<size_t>(std::max(count, 0)), nullptr);
    // A missing expected class appears as "null" in the error text; the check itself refuses the
    // method in that case.
    for (int32_t i = 0; i < count; ++i)
        names[static_cast<size_t>(i)] = expected[i] != nullptr ? GetManagedClassName(expected[i]) : "null";
    return CheckParametersNamed(method, klass, expected, names.data(), count, holder, manager);
}

// This form and the three after it put their classes into a local array in parameter order, so the
// order of the arguments is the order the method must declare.
bool CheckMethodParameters1(MonoMethod* method, MonoClass* klass, MonoClass* first, Object* holder, MonoManager* manager)
{
    MonoClass* const expected[] = {first};
    return CheckMethodParameters(method, klass, expected, 1, holder, manager);
}

bool CheckMethodParameters2(MonoMethod* method, MonoClass* klass, MonoClass* first, MonoClass* second, Object* holder, MonoManager* manager)
{
    MonoClass* const expected[] = {first, second};
    return CheckMethodParameters(method, klass, expected, 2, holder, manager);
}

bool CheckMethodParameters3(MonoMethod* method, MonoClass* klass, MonoClass* first, MonoClass* second, MonoClass* third, Object* holder,
                            MonoManager* manager)
{
    MonoClass* const expected[] = {first, second, third};
    return CheckMethodParameters(method, klass, expected, 3, holder, manager);
}

bool CheckMethodParameters4(MonoMethod* method, MonoClass* klass, MonoClass* first, MonoClass* second, MonoClass* third, MonoClass* fourth,
                            Object* holder, MonoManager* manager)
{
    MonoClass* const expected[] = {first, second, third, fourth};
    return CheckMethodParameters(method, klass, expected, 4, holder, manager);
}

MonoMethod* CheckOnRenderImageMethod(MonoMethod* method, MonoClass* klass, Object* holder)
{
    const ExpectedEngineClass renderTexture = EngineParameter(kEngineClassRenderTexture, "RenderTexture");
    const ExpectedEngineClass expected[] = {renderTexture, renderTexture};
    return CheckAgainst(method, klass, holder, expected, 2);
}

MonoMethod* CheckOnSerializeNetworkViewMethod(MonoMethod* method, MonoClass* klass, Object* holder)
{
    const ExpectedEngineClass expected[] = {EngineParameter(kEngineClassBitStream, "BitStream"),
                                            EngineParameter(kEngineClassNetworkMessageInfo, "NetworkMessageInfo")};
    // The second parameter is optional. A method with one parameter is checked against BitStream
    // alone; any other count is checked against both, so with 0 or 3 parameters the error asks for
    // exactly 2.
    return CheckAgainst(method, klass, holder, expected, GetManagedMethodParamCount(method) == 1 ? 1 : 2);
}

MonoMethod* CheckOnNetworkInstantiateMethod(MonoMethod* method, MonoClass* klass, Object* holder)
{
    const ExpectedEngineClass expected[] = {EngineParameter(kEngineClassNetworkMessageInfo, "NetworkMessageInfo")};
    return CheckAgainst(method, klass, holder, expected, 1);
}

MonoMethod* CheckOnAudioFilterReadMethod(MonoMethod* method, MonoClass* klass, Object* holder)
{
    const CorlibClassTable* corlib = GetCorlibClassTable();
    // These classes come from the core library table, not the engine's. Without that table both
    // are null, the method is refused, and the error uses the names written here.
    const ExpectedEngineClass expected[] = {{corlib != nullptr ? corlib->floatArrayClass : nullptr, "Single[]"},
                                            {corlib != nullptr ? corlib->int32Class : nullptr, "Int32"}};
    return CheckAgainst(method, klass, holder, expected, 2);
}

// Without the method, the table or its IEnumerator class the answer is false, so the method counts
// as an ordinary one.
bool MethodReturnsEnumerator(MonoMethod* method, const CorlibClassTable* corlib)
{
    if (method == nullptr || corlib == nullptr || corlib->ienumeratorClass == nullptr)
        return false;
    MonoType* returnType = GetManagedMethodReturnType(method);
    // The declared return type must be IEnumerator itself; a method declared to return a class
    // that implements it is not treated as a coroutine.
    return returnType != nullptr && GetClassFromManagedType(returnType) == corlib->ienumeratorClass;
}

// Fetches the table on each call; the build uses the other overload with the table it fetched
// once.
bool MethodReturnsEnumerator(MonoMethod* method) { return MethodReturnsEnumerator(method, GetCorlibClassTable()); }

// For callers with a finished text. The line logged is the one in this function, not the caller's,
// so the message itself has to say what failed.
void LogScriptCacheError(const char* message, Object* holder)
{
    PostLogMessage(message, 0, kScriptCacheSource, __LINE__, static_cast<LogMode>(kScriptErrorMode), HolderInstanceIDOf(holder),
                   IdentifierOfManager(GetMonoManagerInstance()));
}
} // namespace morix
