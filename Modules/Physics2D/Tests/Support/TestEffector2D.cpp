/*
 * Turns the effector callbacks into a text log and running totals that a test can read; nothing
 * here resets them between calls.
 */
#include "Modules/Physics2D/Tests/Support/TestEffector2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix::test
{
MORIX_IMPLEMENT_TYPE_RECORD(TestEffector2D);

void TestEffector2D::OnContactBegin(const EffectorContact2D& contact)
{
    if (!begins.empty())
        begins += " ";
    // Two begins read as "Box>Ground Box>Crate", with the effector's own side first.
    begins += std::string(contact.selfCollider->GetGameObject().GetName()) + ">" + contact.otherCollider->GetGameObject().GetName();
}

void TestEffector2D::UpdateEffector(float)
{
    // Counted even when there are no contacts. The sum below mixes x and y because the reads
    // matter, not the value.
    ++updates;
    for (const EffectorContact2D& record : GetContacts())
        readSum += record.otherBody->GetPosition().x + record.selfBody->GetPosition().y;
}

void RegisterClass_TestEffector2D()
{
    RegisterClass<TestEffector2D>({.className = "TestEffector2D", .module = "Physics2DTests", .classID = 910071, .base = &Effector2D::s_TypeRecord});
}
} // namespace morix::test

namespace morix
{
using test::RegisterClass_TestEffector2D;
}
MORIX_REGISTER_MODULE_CLASS(Physics2DTests, TestEffector2D);
