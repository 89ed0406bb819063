/*
 * Asks the director manager which callback record belongs to each of several managed test classes,
 * then reads that record's method slots. The manager's callback table is cleared at both ends, so
 * the indices compared here come from this test's own lookups and none is left behind.
 */
#include "Runtime/Director/PlayableScriptCallbacks.h"

#include <gtest/gtest.h>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Over the real runtime: the closed generic step maps to its non-generic base, whose one
// override is found and the generic step's is not; the behaviour base's own methods never count.
TEST(PlayableScriptCallbacks, RealClassesMapToTheirConcreteBase)
{
    test::ScopedScriptingManager scope;
    DirectorManager* manager = GetDirectorManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(GetPlayableScriptServices(), nullptr) << "the scripting runtime installs the record";
    manager->ClearScriptCallbacks();

    MonoClass* closed = test::TestClass("CallbackClosedBehaviour");
    MonoClass* base = test::TestClass("CallbackBaseBehaviour");
    ASSERT_NE(closed, nullptr);
    // The generic step is reached as the parent of the class that closes it. The assertion
    // matters: with an ordinary parent, the lookup would not exercise the mapping to a base at
    // all.
    MonoClass* generic = GetManagedClassParent(closed);
    ASSERT_TRUE(IsManagedClassInflated(generic));

    const int16_t index = manager->GetScriptCallbacksIndex(generic);
    ASSERT_NE(index, kNoScriptCallbacks);
    EXPECT_EQ(manager->GetScriptCallbacksIndex(base), index) << "only the concrete base is mapped";
    const PlayableScriptCallbacks* record = manager->GetScriptCallbacks(index);
    EXPECT_NE(record->methods[kPlayableCallbackOnGraphStop], nullptr);
    EXPECT_EQ(record->methods[kPlayableCallbackPrepareFrame], nullptr) << "declared by the generic step below the key class";
    EXPECT_EQ(record->methods[kPlayableCallbackOnGraphStart], nullptr) << "PlayableBehaviour's own";

    // This is the same inheritance chain entered one step lower: being concrete, the class is not
    // folded into the base's record.
    EXPECT_NE(manager->GetScriptCallbacksIndex(closed), index) << "a concrete class is its own key";
    EXPECT_EQ(manager->GetScriptCallbacksIndex(test::TestClass("CallbackFreeBehaviour")), kNoScriptCallbacks);
    manager->ClearScriptCallbacks();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
