/*
 * Checks the exchange of one animator parameter between its engine object and the managed record
 * on the real script runtime. The field offsets are compared first, because the record is then
 * laid straight over a managed object's memory. The parameter is next written to that object, some
 * fields are changed there, and the record is read into a fresh parameter.
 */
#include "Modules/Animation/Controllers/AnimatorControllerParameter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The managed record lies as the native one, and a parameter crosses both ways whole (its
// defaults unchecked by type, the controller left out).
TEST(AnimatorControllerParameterExchange, AParameterCrossesToTheManagedRecordAndBack)
{
    MonoImage* module = test::BootManager().GetAssemblyImage(test::kAnimationModuleSlot);
    MonoClass* klass = GetManagedClassFromName(module, "MorixEngine", "AnimatorControllerParameter");
    ASSERT_NE(klass, nullptr);
    const auto offset = [&](const char* name) {
        MonoClassField* field = GetManagedClassField(klass, name);
        EXPECT_NE(field, nullptr) << name;
        // The runtime counts a field's offset from the start of the object, whose header takes 16
        // bytes; the native record starts after it, so a field at 16 is at 0 here.
        return field != nullptr ? size_t(GetManagedFieldOffset(field) - 16) : 0;
    };
    EXPECT_EQ(offset("m_Name"), offsetof(ManagedAnimatorControllerParameter, m_Name));
    EXPECT_EQ(offset("m_Type"), offsetof(ManagedAnimatorControllerParameter, m_Type));
    EXPECT_EQ(offset("m_DefaultFloat"), offsetof(ManagedAnimatorControllerParameter, m_DefaultFloat));
    EXPECT_EQ(offset("m_DefaultInt"), offsetof(ManagedAnimatorControllerParameter, m_DefaultInt));
    EXPECT_EQ(offset("m_DefaultBool"), offsetof(ManagedAnimatorControllerParameter, m_DefaultBool));

    AnimatorControllerParameter parameter;
    parameter.SetName("Jump");
    parameter.SetType(kAnimatorParameterTrigger);
    parameter.SetDefaultBool(true);
    parameter.SetController(77);
    MonoObject* object = NewManagedObject(klass);
    ASSERT_NE(object, nullptr);
    // A view into the object itself: what the exchange writes lands in the managed fields.
    auto& managed = *reinterpret_cast<ManagedAnimatorControllerParameter*>(reinterpret_cast<char*>(object) + 16);
    AnimatorControllerParameterToManaged(parameter, managed);
    EXPECT_EQ(ManagedStringToEngineString(managed.m_Name), String("Jump"));
    EXPECT_EQ(managed.m_Type, 9);
    EXPECT_EQ(managed.m_DefaultBool, 1);

    managed.m_Type = kAnimatorParameterFloat;
    managed.m_DefaultFloat = 2.5f;
    managed.m_DefaultInt = -3;
    AnimatorControllerParameter back;
    AnimatorControllerParameterFromManaged(managed, back);
    EXPECT_STREQ(back.GetName().c_str(), "Jump");
    EXPECT_EQ(back.GetType(), kAnimatorParameterFloat);
    EXPECT_EQ(back.GetDefaultFloat(), 2.5f);
    // The type crossed as float, so -3 and true arriving as well shows that the defaults are
    // copied whatever the type. Each getter is asked under its own type.
    back.SetType(kAnimatorParameterInt);
    EXPECT_EQ(back.GetDefaultInt(), -3);
    back.SetType(kAnimatorParameterBool);
    EXPECT_TRUE(back.GetDefaultBool());
    // The 77 set on the source has no place in the record.
    EXPECT_EQ(back.GetController(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
