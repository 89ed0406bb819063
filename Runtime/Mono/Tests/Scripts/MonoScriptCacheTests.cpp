// The shared script caches: kinds, reference counts through the scripting manager's registry,
// the one cache of every missing class, execution orders, the explanations of unusable kinds
// and the callbacks a new cache runs.
#include "Runtime/Mono/Scripts/MonoScriptCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds a script from a class name alone, so the name may match no class. The awake call is what
// classifies the script; one that is only made stays at kScriptKindNotClassified.
MonoScript* MakeNamedScript(test::TestObjects& objects, const char* className)
{
    MonoScript* script = objects.Make<MonoScript>();
    script->Init(String(), String(className), String(), String("TestScripts.dll"), false);
    script->AwakeFromLoad(kAwakeModeClone);
    return script;
}

// The callbacks are plain function pointers and can't capture a test's locals, so what they record
// is kept at namespace scope.
std::vector<std::string> s_RemoteMethods;
void RecordRemoteMethod(const char* name) { s_RemoteMethods.push_back(name); }

std::vector<MonoScriptCache*> s_CreatedCaches;
// The callback hands the cache over as an untyped pointer. The pointer is recorded without taking
// a reference, so it may be compared but doesn't keep the cache alive.
void RecordCreatedCache(void* cache, intptr_t) { s_CreatedCaches.push_back(static_cast<MonoScriptCache*>(cache)); }

TEST(MonoScriptCache, TwoScriptsShareOneCacheUntilBothLetGo)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    MonoClass* klass = test::ScriptClass("TableDerived");
    MonoScript* first = test::MakeScript(objects, klass);
    MonoScript* second = test::MakeScript(objects, klass);
    MonoScriptCache* cache = first->GetScriptCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(second->GetScriptCache(), cache);
    // The key is the bitwise complement of the class pointer. A null class therefore gives ~0 =
    // -1, the key that missing scripts share.
    EXPECT_EQ(cache->key, ~static_cast<int64_t>(reinterpret_cast<intptr_t>(klass)));
    EXPECT_EQ(MonoScriptCache::GetRefCount(*cache), 3) << "two scripts and the registry";
    objects.Delete(first);
    EXPECT_EQ(MonoScriptCache::GetRefCount(*cache), 2);
    EXPECT_EQ(test::BootManager().FindScriptCache(cache->key), cache) << "the other script still holds it";
    EXPECT_EQ(second->GetScriptClass(), klass);
    // The key is copied out first, because the cache it is read from is gone once the second
    // script is deleted.
    const int64_t key = cache->key;
    objects.Delete(second);
    // The count went from 3 to 2 with the first script. The second deletion leaves just the
    // registry's own reference, and that doesn't keep the entry alive: the lookup finds nothing.
    EXPECT_EQ(test::BootManager().FindScriptCache(key), nullptr) << "the last holder's release destroys it";
}

TEST(MonoScriptCache, MissingScriptsShareOneCacheOfKindSeven)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    MonoScript* first = MakeNamedScript(objects, "NoSuchScript");
    MonoScript* second = MakeNamedScript(objects, "AnotherMissingScript");
    EXPECT_EQ(first->GetScriptKind(), kScriptKindMissing);
    EXPECT_EQ(first->GetScriptClass(), nullptr);
    // The two names differ, but neither resolves to a class, so both scripts end up with the same
    // cache pointer.
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(first->GetScriptCache()->key, -1);
    EXPECT_TRUE(first->GetScriptCache()->methods.empty());
    EXPECT_EQ(first->GetScriptState(), -1) << "the component rules read a missing class as not compiled";
    MonoScript* unawakened = objects.Make<MonoScript>();
    EXPECT_EQ(unawakened->GetScriptKind(), kScriptKindNotClassified);
}

TEST(MonoScriptCache, KindsOfClassesThatCannotServe)
{
    test::ScopedScriptingManager scope;
    // ClosedGeneric is an ordinary class with a generic parent. The table expects that parent to
    // be refused as generic and the class itself to be usable, so the generic check concerns the
    // class asked about and not its ancestors.
    MonoClass* closed = test::ScriptClass("ClosedGeneric");
    struct Case
    {
        MonoClass* klass;
        ScriptCacheKind kind;
    };
    const Case cases[] = {
        {test::ScriptClass("TableDerived"), kScriptKindBehaviour},
        {test::ScriptClass("GameSettings"), kScriptKindScriptableObject},
        {test::ScriptClass("PlainData"), kScriptKindNotScriptClass},
        {test::ScriptClass("AbstractScript"), kScriptKindAbstract},
        {test::ScriptClass("GenericScript`1"), kScriptKindGeneric},
        {g_ScriptingRuntime.mono_class_get_parent(closed), kScriptKindGeneric},
        {closed, kScriptKindBehaviour},
        {nullptr, kScriptKindMissing},
    };
    for (const Case& c : cases)
    {
        // A cache made directly by CreateScriptCache starts with one reference, the caller's, with
        // no share for the registry. The single release at the end of the loop balances it.
        MonoScriptCache* cache = CreateScriptCache(c.klass, nullptr, 0);
        EXPECT_EQ(cache->kind, c.kind) << (c.klass != nullptr ? g_ScriptingRuntime.mono_class_get_name(c.klass) : "null");
        // The method table is filled for usable kinds and stays empty for the others, so emptiness
        // must be the exact opposite of validity.
        EXPECT_EQ(cache->methods.empty(), !IsValidScriptKind(c.kind));
        EXPECT_EQ(MonoScriptCache::GetRefCount(*cache), 1);
        ReleaseScriptCache(cache);
    }
}

TEST(MonoScriptCache, ExecutionOrderFromTheAttributeOnlyWhenNoneIsAsked)
{
    test::ScopedScriptingManager scope;
    MonoClass* ordered = test::ScriptClass("OrderedScript");
    // With 0 passed as the order, the new cache takes -30 from the class's attribute.
    MonoScriptCache* fromAttribute = AcquireScriptCache(ordered, nullptr, 0);
    EXPECT_EQ(fromAttribute->executionOrder, -30);
    EXPECT_EQ(AcquireScriptCache(ordered, nullptr, 0), fromAttribute);
    EXPECT_EQ(fromAttribute->executionOrder, -30) << "0 leaves the registered order";
    // A nonzero order changes the cache that is already registered, so every holder of this
    // pointer sees 100 from here on.
    EXPECT_EQ(AcquireScriptCache(ordered, nullptr, 100), fromAttribute);
    EXPECT_EQ(fromAttribute->executionOrder, 100);
    // AcquireScriptCache was called three times and returned the same pointer each time. Each call
    // took a reference, so three releases are due.
    for (int i = 0; i < 3; ++i)
        ReleaseScriptCache(fromAttribute);
    // An order given at creation wins over the attribute: 7 is kept and -30 ignored.
    MonoScriptCache* given = CreateScriptCache(ordered, nullptr, 7);
    EXPECT_EQ(given->executionOrder, 7);
    ReleaseScriptCache(given);
}

TEST(MonoScriptCache, KindMessagesNameTheClassOrUnknown)
{
    struct Case
    {
        ScriptCacheKind kind;
        const char* className;
        const char* text;
    };
    // An empty class name is printed as 'Unknown'. The missing-script text names no class, and the
    // last two kinds, usable and not yet classified, give an empty message.
    const Case cases[] = {
        {kScriptKindMissing, "Mover", "The referenced script on this Behaviour is missing!"},
        {kScriptKindGeneric, "Mover", "The class named 'Mover' is generic. Generic MonoBehaviours are not supported!"},
        {kScriptKindAbstract, "Mover", "The class named 'Mover' is abstract. The script class can't be abstract!"},
        {kScriptKindAbstract, "", "The class named 'Unknown' is abstract. The script class can't be abstract!"},
        {kScriptKindNotScriptClass, "Game.Data", "The class named 'Game.Data' is not derived from MonoBehaviour or ScriptableObject!"},
        {kScriptKindBehaviour, "Mover", ""},
        {kScriptKindNotClassified, "Mover", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatScriptKindMessage(c.kind, c.className).c_str(), c.text) << c.kind;
    EXPECT_TRUE(IsValidScriptKind(ScriptCacheKind(2)));
    EXPECT_FALSE(IsValidScriptKind(ScriptCacheKind(-1)));
}

TEST(MonoScriptCache, RemoteMethodsAndCreatedCachesAreReported)
{
    test::ScopedScriptingManager scope;
    // The records outlive a single test, so they are emptied before anything is counted.
    s_RemoteMethods.clear();
    s_CreatedCaches.clear();
    // This cache is created and released before a callback is set, to show that creation also
    // works with none installed.
    ReleaseScriptCache(CreateScriptCache(test::ScriptClass("RemoteDerived"), nullptr, 0));
    EXPECT_TRUE(s_RemoteMethods.empty()) << "no callback, no report";

    SetScriptRPCMethodCallback(&RecordRemoteMethod);
    GetEngineCallbacks().scriptClassCached.Register(&RecordCreatedCache);
    MonoScriptCache* cache = CreateScriptCache(test::ScriptClass("RemoteDerived"), nullptr, 0);
    // PlainData is neither a behaviour nor a scriptable object. Its cache is still created and has
    // to be released, but it must not appear among the reported ones.
    MonoScriptCache* unusable = CreateScriptCache(test::ScriptClass("PlainData"), nullptr, 0);
    // Both hooks are global to the process, so they are taken out before the checks; otherwise
    // caches created by later tests would go on being recorded here.
    GetEngineCallbacks().scriptClassCached.Unregister(&RecordCreatedCache);
    SetScriptRPCMethodCallback(nullptr);
    EXPECT_EQ(s_RemoteMethods, (std::vector<std::string>{"Answer", "Receive"})) << "instance methods only, the derived class's first";
    EXPECT_EQ(s_CreatedCaches, std::vector<MonoScriptCache*>{cache}) << "only usable kinds";
    ReleaseScriptCache(cache);
    ReleaseScriptCache(unusable);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
