// The managed records a 2D collision message carries: the module assembly's Collision2D and
// ContactPoint2D layouts as the runtime's metadata gives them (read by a small C# program,
// Fixtures/ManagedLayout2D.cs, compiled with mcs and run by Debian's mono) against the offsets the
// native side writes at, and the native ContactPoint2D element that is copied into the array.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "Modules/Physics2D/Contacts/ContactQueries.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(CollisionObjects2D, ManagedLayoutsMatchTheOffsetsWrittenAt)
{
    const std::string folder = testing::TempDir() + "managed_layout_2d";
    const std::string program = folder + "/ManagedLayout2D.exe";
    const std::string command = "mkdir -p " + folder + " && mcs -nologo -out:" + program + " " MORIX_PHYSICS2D_FIXTURES
                                "/ManagedLayout2D.cs 2>&1 && MONO_PATH=" MORIX_PHYSICS2D_MANAGED_FOLDER " mono " + program +
                                " " MORIX_PHYSICS2D_MANAGED_FOLDER "/MorixEngine.Physics2DModule.dll 2>&1";
    std::map<std::string, int> offsets;
    std::istringstream in(test::CommandOutput(command));
    std::string name;
    int offset = 0;
    while (in >> name >> offset)
        offsets[name] = offset;

    // Collision2D: after the 16-byte header.
    const std::map<std::string, int> collision = {
        {"Collision2D.m_Collider", 16},       {"Collision2D.m_OtherCollider", 20}, {"Collision2D.m_Rigidbody", 24},
        {"Collision2D.m_OtherRigidbody", 28}, {"Collision2D.m_ReusedContacts", 32}, {"Collision2D.m_RelativeVelocity", 40},
        {"Collision2D.m_Enabled", 48},
    };
    for (const auto& [field, expected] : collision)
        EXPECT_EQ(offsets.count(field) == 1 ? offsets[field] : -1, expected) << field;

    // ContactPoint2D: the managed element and the native one copied into it.
    const std::map<std::string, int> contact = {
        {"ContactPoint2D.m_Point", static_cast<int>(offsetof(ContactPoint2D, point))},
        {"ContactPoint2D.m_Normal", static_cast<int>(offsetof(ContactPoint2D, normal))},
        {"ContactPoint2D.m_RelativeVelocity", static_cast<int>(offsetof(ContactPoint2D, relativeVelocity))},
        {"ContactPoint2D.m_Separation", static_cast<int>(offsetof(ContactPoint2D, separation))},
        {"ContactPoint2D.m_NormalImpulse", static_cast<int>(offsetof(ContactPoint2D, normalImpulse))},
        {"ContactPoint2D.m_TangentImpulse", static_cast<int>(offsetof(ContactPoint2D, tangentImpulse))},
        {"ContactPoint2D.m_Collider", static_cast<int>(offsetof(ContactPoint2D, collider))},
        {"ContactPoint2D.m_OtherCollider", static_cast<int>(offsetof(ContactPoint2D, otherCollider))},
        {"ContactPoint2D.m_Rigidbody", static_cast<int>(offsetof(ContactPoint2D, rigidbody))},
        {"ContactPoint2D.m_OtherRigidbody", static_cast<int>(offsetof(ContactPoint2D, otherRigidbody))},
        {"ContactPoint2D.m_Enabled", static_cast<int>(offsetof(ContactPoint2D, enabled))},
    };
    for (const auto& [field, expected] : contact)
        EXPECT_EQ(offsets.count(field) == 1 ? offsets[field] : -1, expected) << field;
    // The element's layout, by hand: point 0, normal 8, relative velocity 16, separation 24, the
    // impulses 28 and 32, the four instance IDs from 36, enabled 52, 56 bytes.
    EXPECT_EQ(offsets["ContactPoint2D.m_TangentImpulse"], 32);
    EXPECT_EQ(offsets["ContactPoint2D.m_Enabled"], 52);
    EXPECT_EQ(offsets["ContactPoint2D.size"], 56);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
