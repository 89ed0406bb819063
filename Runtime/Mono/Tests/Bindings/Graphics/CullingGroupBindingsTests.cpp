// MorixEngine.CullingGroup from C# scripts (CullingGroupScripts.cs) on the real runtime: a
// script's group hears a sphere leave the view when its camera turns and its band change with
// distance, the refusals' messages, the argument checks, Dispose inside the event handler, and
// a disposed group throwing from every call but Dispose.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/CullingGroupManager.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Fixture for the script-held culling group. Calls after Make name no group, so the script class
// keeps it, together with its record of events, from one call to the next. Tests move spheres or
// the camera, run a cull, then compare the text the script returns.
class CullingGroupBindingsTest : public test::ObjectModelBindingTest
{
protected:
    // Runs before the base class is torn down, so the scripts can still be called to let go of the
    // group that would otherwise pass to the next test.
    ~CullingGroupBindingsTest() override { Group("Forget"); }

    // The cast relies on the component having been added under Camera's own type record. The
    // camera belongs to its game object, so the reference dies with that object.
    Camera& MakeCamera()
    {
        GameObject* gameObject = Make("Camera");
        return *static_cast<Camera*>(AddComponent(*gameObject, Camera::GetStaticTypeRecord()));
    }
    // Plain values travel as addresses and managed objects as pointers. The text that comes back
    // is "returned" for a call without a result, or "Type|message" when the script met an
    // exception.
    template<class... Arguments>
    static std::string Group(const char* method, Arguments... arguments)
    {
        return ScriptOf("CullingGroupScripts", method, arguments...);
    }
    static void SetSphere(int32_t index, float x, float y, float z, float radius) { Group("SetSphere", &index, &x, &y, &z, &radius); }
    // Builds a managed float array of exactly the listed length. The elements are plain values, so
    // they are written straight through their addresses.
    static MonoArray* Floats(std::initializer_list<float> values)
    {
        MonoArray* array = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), values.size());
        int32_t i = 0;
        for (float value : values)
            *static_cast<float*>(ManagedArrayElementAddress(array, i++, sizeof(float))) = value;
        return array;
    }
    // The results are dropped on purpose: what the tests look at are the events sent to groups
    // while the camera culls.
    static void Cull(Camera& camera)
    {
        CullResults results;
        camera.Cull(results);
    }
};

// The default camera at the origin looks down +z.
TEST_F(CullingGroupBindingsTest, AScriptHearsASphereLeaveTheViewAndChangeBand)
{
    Camera& camera = MakeCamera();
    int32_t count = 2;
    // Two distances make three bands: 0 nearer than 10, 1 between 10 and 20, 2 beyond 20.
    ASSERT_EQ(Group("Make", M(&camera), &count, Floats({10.0f, 20.0f})), "returned");
    SetSphere(0, 0.0f, 0.0f, 15.0f, 0.0f);
    SetSphere(1, 0.0f, 0.0f, 5.0f, 0.0f);
    Cull(camera);
    // Each entry reads index, visibility before and after, band before and after. Sphere 0 at
    // distance 15 goes from band 0 to 1; sphere 1 at distance 5 stays in band 0 and is reported
    // for its visibility alone.
    EXPECT_EQ(Group("Events"), "0:->v 0>1, 1:->v 0>0");
    EXPECT_EQ(Group("States"), "v1 v0");
    // The assignment yields count itself, so one expression stores 1 and passes its address. From
    // here on count no longer holds the number of spheres.
    EXPECT_EQ(Group("Visible", &(count = 1)), "0");

    // Sphere 0 moves past the last finite band (invisible though in view); the camera turns
    // away from sphere 1.
    SetSphere(0, 0.0f, 0.0f, 25.0f, 0.0f);
    // With w last, (0, 1, 0, 0) is a half turn about y, so the camera looks down -z. Turning does
    // not alter distances, which is why sphere 1 loses its visibility but keeps band 0.
    camera.GetGameObject().QueryTransform()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    Cull(camera);
    EXPECT_EQ(Group("Events"), "0:v>- 1>2, 1:v>- 0>0");
    Cull(camera);
    // An empty answer also shows that reading the events clears the script's record; otherwise the
    // two entries above would come back.
    EXPECT_EQ(Group("Events"), "") << "nothing changed";

    // Back towards +z: the visible one comes first though it has the higher index.
    SetSphere(0, 0.0f, 0.0f, -15.0f, 0.0f);
    camera.GetGameObject().QueryTransform()->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    Cull(camera);
    // Sphere 0, at distance 15 behind the camera, is still reported: a band change from 2 to 1 is
    // enough without any change of visibility.
    EXPECT_EQ(Group("Events"), "1:->v 0>0, 0:->- 2>1");
}

// Two kinds of failure are kept apart: a refusal logs one message and returns normally, while an
// argument check throws and logs nothing. All cases share one group and run in order, so "disable"
// must stand between the two "enabled" rows.
TEST_F(CullingGroupBindingsTest, TheRefusalsLogAndTheArgumentChecksThrow)
{
    Camera& camera = MakeCamera();
    int32_t count = 3;
    ASSERT_EQ(Group("Make", M(&camera), &count, static_cast<MonoArray*>(nullptr)), "returned");
    struct Case
    {
        const char* call;
        const char* outcome;
        const char* message; // the one record logged, or null
    };
    // The limits are tested from both sides: 127 distances pass and 128 do not, and equal
    // neighbours count as sorted.
    const Case cases[] = {
        {"distances127", "returned", nullptr},
        {"distances128", "returned", "CullingGroup only supports a maximum of 127 bounding distances."},
        {"unsorted", "returned", "CullingGroup bounding distances must be sorted in ascending order."},
        {"equal", "returned", nullptr},
        {"countAboveArray", "returned", "Bounding sphere count must be less or equal to the bounding sphere array."},
        {"eraseOutOfBounds", "returned", "CullingGroup index is out of bounds"},
        {"queryEmpty", "0", nullptr},
        {"queryNegative", "System.IndexOutOfRangeException|firstIndex must not be negative.", nullptr},
        {"indexNegative", "System.IndexOutOfRangeException|Sphere index is out of range.", nullptr},
        {"indexPastCount", "System.IndexOutOfRangeException|Sphere index is out of range.", nullptr},
        {"enabled", "True", nullptr},
        {"disable", "returned", nullptr},
        {"enabled", "False", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // A fresh capture for each case keeps one call's message from being counted against the
        // next.
        test::LogCapture log;
        EXPECT_EQ(Group("Call", S(c.call)), c.outcome);
        if (c.message != nullptr)
        {
            // Fatal, because the next line reads the first record.
            ASSERT_EQ(log.Records().size(), 1u);
            EXPECT_EQ(log.Records()[0].message, c.message);
        }
        else
            EXPECT_TRUE(log.Records().empty());
    }
}

TEST_F(CullingGroupBindingsTest, DisposingInsideTheHandlerEndsTheGroupsEvents)
{
    Camera& camera = MakeCamera();
    int32_t count = 2;
    ASSERT_EQ(Group("Make", M(&camera), &count, static_cast<MonoArray*>(nullptr)), "returned");
    SetSphere(0, 0.0f, 0.0f, 5.0f, 1.0f);
    SetSphere(1, 0.0f, 0.0f, 6.0f, 1.0f);
    Group("DisposeOnNextEvent");
    // Counted after Make, so the number includes this group and must drop by exactly one once the
    // handler has disposed it.
    const size_t groups = GetCullingGroupManagerPtr()->GetGroups().size();
    Cull(camera);
    // The first event disposes; the rest of this call still reaches the handler, the second
    // send does not happen.
    EXPECT_EQ(Group("Events"), "0:->v 0>0, System.NullReferenceException|GetRef, 1:->v 0>0");
    EXPECT_EQ(GetCullingGroupManagerPtr()->GetGroups().size(), groups - 1);
    // The spheres are still in front of the camera, but the group has left the manager, so a
    // second cull has nobody to tell.
    Cull(camera);
    EXPECT_EQ(Group("Events"), "");
}

// The outcomes are joined in the order the script makes its calls, so adding or moving a call
// there means changing the expected text at the same place.
TEST_F(CullingGroupBindingsTest, ADisposedGroupThrowsGetRefFromEveryCallButDispose)
{
    Camera& camera = MakeCamera();
    int32_t count = 1;
    ASSERT_EQ(Group("Make", M(&camera), &count, static_cast<MonoArray*>(nullptr)), "returned");
    const std::string getRef = "System.NullReferenceException|GetRef";
    // Two entries are not GetRef: the negative firstIndex and the bad sphere index are rejected by
    // checks that run before the native group is looked up, so they win even on a disposed group.
    const std::string expected = "returned; " + getRef + "; " + getRef + "; " + getRef + "; " + getRef + "; " + getRef + "; " + getRef +
                                 "; " + getRef + "; " + getRef + "; System.IndexOutOfRangeException|firstIndex must not be negative.; " +
                                 getRef + "; System.IndexOutOfRangeException|Sphere index is out of range.; " + getRef + "; " + getRef +
                                 "; " + getRef;
    EXPECT_EQ(Group("CallsAfterDispose"), expected);
}

TEST_F(CullingGroupBindingsTest, TheTargetCameraReadsBackAndADestroyedOneIsNone)
{
    Camera& camera = MakeCamera();
    int32_t count = 1;
    ASSERT_EQ(Group("Make", M(&camera), &count, static_cast<MonoArray*>(nullptr)), "returned");
    // The newest group stands last in the manager's list, so back() is the one Make has just
    // added.
    const CullingGroup& group = *GetCullingGroupManagerPtr()->GetGroups().back();
    // The group's target is compared as an instance ID, not as a pointer.
    EXPECT_EQ(group.GetTargetCamera(), camera.GetInstanceID());
    // Destroying the game object takes its camera component along, so the camera reference must
    // not be used after this line.
    DestroyObjectImmediate(&camera.GetGameObject());
    EXPECT_EQ(group.GetTargetCamera(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
