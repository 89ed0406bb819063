// C# scripts on the real runtime drive the 2D physics entries (Managed/Tests/Physics2DTestScripts):
// the exceptions scripts expect, table by table, and the query forms against the same native
// query called from here on the same scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/Records/Physics2DModuleClasses.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class Physics2DScripts : public test::Physics2DSceneTest
{
protected:
    // A static method of the test scripts answering text, called with the boot manager in its
    // slot.
    std::string Call(const char* method)
    {
        MonoImage* image = test::BootManager().GetAssemblyImage(test::kPhysics2DTestScriptsSlot);
        EXPECT_NE(image, nullptr);
        if (image == nullptr)
            return {};
        MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(image, "", "Physics2DScriptTests");
        MonoMethod* found = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, 0) : nullptr;
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return {};
        MonoObject* exception = nullptr;
        MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(found, nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return exception == nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
    }

    static std::map<std::string, std::string> Rows(const std::string& text)
    {
        std::map<std::string, std::string> rows;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
        {
            const size_t colon = line.find(": ");
            if (colon != std::string::npos)
                rows[line.substr(0, colon)] = line.substr(colon + 2);
        }
        return rows;
    }

    test::ScopedScriptingManager manager;
};

TEST_F(Physics2DScripts, EntriesRaiseWhatScriptsExpect)
{
    test::LogCapture log;
    const std::map<std::string, std::string> rows = Rows(Call("ExceptionRows"));
    const std::map<std::string, std::string> expected = {
        {"get_density destroyed", "NullReferenceException ''"},
        {"set_density destroyed", "NullReferenceException ''"},
        {"IsTouching null first", "ArgumentNullException collider1"},
        {"IsTouching null second", "ArgumentNullException collider2"},
        {"IsTouching destroyed second", "False"},
        {"IsTouchingLayers null", "ArgumentNullException collider"},
        {"GetIgnoreCollision null", "False"},
        {"IgnoreCollision null second", "ArgumentNullException collider2"},
        // The wrapper is tested before the argument.
        {"body IsTouching null on destroyed body", "NullReferenceException ''"},
        {"collider IsTouching null", "ArgumentNullException collider"},
        {"sharedMaterial null", "null"},
        {"sharedMaterial set", "bouncy"},
        {"sharedMaterial destroyed", "null"},
        {"Create_Internal null name", "''"},
        {"GetPath -1", "ArgumentException 'Path -1 does not exist; negative path index is invalid.'"},
        {"GetPath 2 of 2", "ArgumentException 'Path 2 does not exist.'"},
        {"SetPath -1", "ArgumentException 'Path -1 does not exist; negative path index is invalid.'"},
        {"pathCount -1", "ArgumentException 'Path count -1 is invalid; it cannot be negative.'"},
        // The refused primitives change nothing; six sides make one path of six.
        {"CreatePrimitive 2 sides", "unchanged"},
        {"CreatePrimitive scale (1, 0)", "unchanged"},
        {"CreatePrimitive scale (-1, 1)", "unchanged"},
        {"CreatePrimitive 6 sides", "1 paths 6 points"},
        {"composite pathCount", "0"},
        {"composite pointCount", "0"},
        {"composite GetPathPointCount 0", "ArgumentException 'Path 0 does not exist.'"},
        {"composite GetPath -1", "ArgumentException 'Path -1 does not exist; negative path index is invalid.'"},
        {"OverlapCollider null results", "ArgumentNullException results"},
        {"OverlapCollider null collider", "ArgumentNullException collider"},
        {"OverlapCollider destroyed empty", "0"},
        {"OverlapCollider destroyed", "NullReferenceException ''"},
        {"GetColliderColliderContacts null second", "ArgumentNullException collider2"},
        {"GetAttachedColliders null", "ArgumentNullException results"},
        {"GetAttachedColliders empty on destroyed", "0"},
        {"GetColliderFromInstanceID 0", "null"},
        {"GetColliderFromInstanceID live", "True"},
    };
    for (const auto& [row, outcome] : expected)
    {
        const auto found = rows.find(row);
        EXPECT_EQ(found != rows.end() ? found->second : "(missing)", outcome) << row;
    }
    EXPECT_TRUE(log.Contains("Cannot create a 2D polygon primitive collider with less than two sides."));
    EXPECT_TRUE(log.Contains("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero."));
}

// The same ray from here on the same five boxes: the caller's array keeps the two nearest.
TEST_F(Physics2DScripts, RayFormsAnswerAsTheNativeQuery)
{
    const std::string text = Call("RayForms");
    // Unit boxes centred at 2, 4, 6, 8, 10: the ray enters each half a unit before its centre.
    const auto distancesAfter = [&](const std::string& prefix) {
        std::vector<std::pair<std::string, double>> hits;
        const size_t at = text.find(prefix);
        if (at == std::string::npos)
            return hits;
        std::istringstream line(text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size()));
        int count = 0;
        line >> count;
        for (std::string hit; line >> hit;)
            hits.emplace_back(hit.substr(0, hit.find('@')), std::stod(hit.substr(hit.find('@') + 1)));
        EXPECT_EQ(static_cast<size_t>(count), hits.size()) << prefix;
        return hits;
    };
    const auto expectHits = [&](const std::string& prefix, int count) {
        const auto hits = distancesAfter(prefix);
        ASSERT_EQ(hits.size(), static_cast<size_t>(count)) << prefix << "\n" << text;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(hits[i].first, "box" + std::to_string(i)) << prefix;
            EXPECT_NEAR(hits[i].second, 2.0 * (i + 1) - 0.5, 1e-5) << prefix;
        }
    };
    expectHits("nonalloc ", 2);
    expectHits("all ", 5);
    // The same query called from here on the boxes the script left.
    QueryFilter2D filter = QueryFilter2D::MakeDefault();
    filter.includeTriggers = true;
    dynamic_array<RaycastHit2D> native(kMemTempAlloc);
    PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), filter, nullptr, false, native, 100.0f);
    const auto scripted = distancesAfter("all ");
    ASSERT_EQ(native.size(), scripted.size());
    for (size_t i = 0; i < native.size(); ++i)
    {
        EXPECT_EQ(native[i].collider->GetGameObject().GetName(), scripted[i].first) << i;
        EXPECT_EQ(native[i].distance, static_cast<float>(scripted[i].second)) << i;
    }
    for (const RaycastHit2D& hit : native)
        DestroyObjectImmediate(&hit.collider->GetGameObject());
    EXPECT_NE(text.find("nonalloc null 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("single box0@1.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("miss 7.5,0.25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("all miss 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("overlap miss 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("area 2\n"), std::string::npos) << text;
    // Unit boxes at 2, 4, 6, 8, 10: a circle of 0.5 at 4.2 reaches box 1 alone, one of 1.2 at 5 spans
    // 3.8 to 6.2 (boxes 1 and 2), one at (0, 5) nothing, and box 4 on layer 2 only with every layer.
    EXPECT_NE(text.find("circle box1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("circle miss True\n"), std::string::npos) << text;
    EXPECT_NE(text.find("circle all 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("circle nonalloc 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("circle ignored 0 1\n"), std::string::npos) << text;
    // Sweeps along +x: a 0.25 circle over 5 reaches the boxes at 2 and 4 (faces at 1.5, 3.5) and
    // not the one at 6 (5.5 > 5.25); endless box and capsule sweeps meet all five; the line to 5
    // crosses two. A 2 x 0.5 box at 4 holds box 1 alone, a 2.5 x 0.5 capsule at 6 box 2 alone, the
    // area from 3 to 4.8 box 1, the point at 6 box 2.
    EXPECT_NE(text.find("sweeps 2 5 5 box0 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("overlaps 1 1 box1 1\n"), std::string::npos) << text;
    // From box 0 a ray along +x meets the four others; its sweep meets none while the colliders
    // of its body are skipped (the body-less boxes share the ground body) and the four when they
    // are not; nothing overlaps it, box 1 is 1 away (faces at 2.5 and 3.5); layer 9's mask 5
    // (layers 0 and 2) reads back, and layer 2 is then not ignored.
    EXPECT_NE(text.find("collider 4 0 4 0 1.0 5 False\n"), std::string::npos) << text;
}
// A unit box body turned a quarter turn at the origin and a unit wall at 3: world x is the
// body's -y and its x is world y; with velocity (1, 0) and no spin every point moves at (1, 0);
// the sweep along +x meets the wall, whose face (at 2.5) is 2 from the body's (at 0.5); nothing overlaps or
// touches; a unit impulse up, half a unit right of the centre, on the unit mass gives 1 up and
// an angular impulse of 0.5 over the inertia 1/6: 3 rad/s, 171.9 degrees a second.
TEST_F(Physics2DScripts, BodyFormsAnswerTheirClosedForms)
{
    const std::string text = Call("BodyForms");
    EXPECT_NE(text.find("vectors 0,-1 0,1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("velocities 1,0 1,0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("body 1 wall 2.0 0 False False False\n"), std::string::npos) << text;
    EXPECT_NE(text.find("impulse 1.00 171.9\n"), std::string::npos) << text;
    // A regular hexagon scaled 2 about (1, -3): six corners whose mean is the offset, all as far
    // from it; two sides are refused and leave the six.
    EXPECT_NE(text.find("primitive 6 1,-3 0 6\n"), std::string::npos) << text;
}
// Two unit boxes overlapping face to face touch at the two ends of the shared edge: two contact
// points for the floor, for the pair and for the body, one collider each way.
TEST_F(Physics2DScripts, ContactFormsAnswerTheTouchingPair)
{
    const std::string text = Call("ContactForms");
    EXPECT_NE(text.find("contacts 2 1 crate 2 2 1 floor\n"), std::string::npos) << text;
}
// The module class record finds its three classes and two methods in the module assembly.
TEST_F(Physics2DScripts, TheModuleClassRecordFindsItsTypesAndMethods)
{
    const Physics2DModuleClasses* classes = GetPhysics2DModuleClasses();
    ASSERT_NE(classes, nullptr);
    EXPECT_NE(classes->collision2D, nullptr);
    EXPECT_NE(classes->contactPoint2D, nullptr);
    EXPECT_NE(classes->raycast, nullptr);
    EXPECT_NE(classes->getRayIntersectionAll, nullptr);
    EXPECT_NE(classes->raycastHit2D, nullptr);
}
// A script on the joint's game object hears the break with the managed joint.
TEST_F(Physics2DScripts, OnJointBreak2DReachesTheScriptWithTheManagedJoint)
{
    test::TakeScriptLog();
    test::TestObjects scripts;
    GameObject* gameObject = MakeGameObject("Hanging", Vector3f(1.0f, 2.0f, 0.0f));
    AddRigidbody(*gameObject);
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kPhysics2DTestScriptsSlot);
    MonoClass* script = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "", "JointBreakLogScript") : nullptr;
    ASSERT_NE(script, nullptr);
    test::AddScriptComponent(scripts, gameObject, script);
    FixedJoint2D* joint = static_cast<FixedJoint2D*>(AddComponent(*gameObject, FixedJoint2D::GetStaticTypeRecord()));
    RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "");
    joint->SetBreakForce(0.0f);
    RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "Hanging.OnJointBreak2D(FixedJoint2D own=True breakForce=0)");
}
// Every writable property of every component class, of the global settings and of a material,
// written from a script with a value inside its range, reads back as written, but for the listed
// ones, whose native setters store something else by rule.
TEST_F(Physics2DScripts, EveryPropertyReadsBackWhatTheScriptWrote)
{
    test::LogCapture log;
    const std::string text = Call("PropertyRoundTrips");
    // Written in declaration order, base classes after: the body's auto mass is on before its
    // mass is written, the slider's automatic angle before its angle.
    const std::string expected =
        // Refused under automatic mass (a warning).
        "Rigidbody2D:Rigidbody2D.mass 0.75 -> 1\n"
        // Sizes clamp to 0.0001.
        "BoxCollider2D:BoxCollider2D.size (0.25,-0.5) -> (0.25,0.0001)\n"
        // Density is refused on a body without automatic mass (a warning).
        "BoxCollider2D:Collider2D.density 0.75 -> 1\n"
        "CircleCollider2D:Collider2D.density 0.75 -> 1\n"
        // Circles, capsules, edges and composites cannot be composited (a warning).
        "CircleCollider2D:Collider2D.usedByComposite True -> False\n"
        "CapsuleCollider2D:CapsuleCollider2D.size (0.25,-0.5) -> (0.25,0.0001)\n"
        "CapsuleCollider2D:Collider2D.density 0.75 -> 1\n"
        "CapsuleCollider2D:Collider2D.usedByComposite True -> False\n"
        "EdgeCollider2D:Collider2D.density 0.75 -> 1\n"
        "EdgeCollider2D:Collider2D.usedByComposite True -> False\n"
        "PolygonCollider2D:Collider2D.density 0.75 -> 1\n"
        "CompositeCollider2D:Collider2D.density 0.75 -> 1\n"
        "CompositeCollider2D:Collider2D.usedByComposite True -> False\n"
        // An automatic angle is taken from the bodies.
        "SliderJoint2D:SliderJoint2D.angle 0.75 -> 0\n"
        "checked 226\n";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(log.Contains("Mass cannot be set on the rigid-body when it is using auto-mass."));
}
// A 2 x 1 box at the origin merged into a composite is one outline of its four corners
// (+-1, +-0.5); the public path forms answer what the composite holds, a short array takes the
// first points in order, and an index past the paths raises.
TEST_F(Physics2DScripts, CompositePathFormsReadTheMergedOutline)
{
    const std::string text = Call("CompositePaths");
    std::istringstream in(text);
    std::string word;
    int paths = 0, points = 0;
    InstanceID id = 0;
    in >> word >> paths >> points >> word >> id;
    EXPECT_EQ(paths, 1) << text;
    EXPECT_EQ(points, 4) << text;
    const auto copied = [&](const char* prefix) {
        std::vector<Vector2f> read;
        const size_t at = text.find(std::string("\n") + prefix + " ");
        if (at == std::string::npos)
            return read;
        std::istringstream line(text.substr(at + 2 + std::strlen(prefix), text.find('\n', at + 1) - at - 2 - std::strlen(prefix)));
        int count = 0;
        line >> count;
        for (std::string point; line >> point;)
            read.emplace_back(std::stof(point.substr(0, point.find(','))), std::stof(point.substr(point.find(',') + 1)));
        EXPECT_EQ(static_cast<size_t>(count), read.size()) << prefix;
        return read;
    };
    const std::vector<Vector2f> whole = copied("whole");
    const std::vector<Vector2f> first = copied("short");
    ASSERT_EQ(whole.size(), 4u) << text;
    ASSERT_EQ(first.size(), 2u) << text;
    Object* object = InstanceIDToObject(id, false);
    ASSERT_TRUE(object != nullptr && object->IsDerivedFrom(CompositeCollider2D::GetStaticTypeRecord())) << text;
    auto* composite = static_cast<CompositeCollider2D*>(object);
    ASSERT_EQ(composite->GetPathCount(), 1);
    Vector2f native[4];
    ASSERT_EQ(composite->GetPath(0, native, 4), 4);
    for (size_t i = 0; i < whole.size(); ++i)
    {
        EXPECT_NEAR(whole[i].x, native[i].x, 5e-4) << i;
        EXPECT_NEAR(whole[i].y, native[i].y, 5e-4) << i;
        EXPECT_NEAR(std::fabs(whole[i].x), 1.0, 5e-4) << i;
        EXPECT_NEAR(std::fabs(whole[i].y), 0.5, 5e-4) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(whole[i].x == whole[j].x && whole[i].y == whole[j].y) << "corners " << j << " and " << i << " repeat";
    }
    EXPECT_EQ(first[0].x, whole[0].x);
    EXPECT_EQ(first[0].y, whole[0].y);
    EXPECT_EQ(first[1].x, whole[1].x);
    EXPECT_EQ(first[1].y, whole[1].y);
    EXPECT_NE(text.find("past the paths ArgumentException 'Path 1 does not exist.'\n"), std::string::npos) << text;
    DestroyObjectImmediate(&composite->GetGameObject());
}
// A script casting down each frame onto a unit box whose top is at 0.5, from 6.5, 6, 5.5, ...
TEST_F(Physics2DScripts, AScriptCastsDownOntoABoxEachFrame)
{
    test::TakeScriptLog();
    test::TestObjects scripts;
    GameObject* box = MakeGameObject("Box");
    AddComponent(*box, BoxCollider2D::GetStaticTypeRecord());
    GameObject* caster = MakeGameObject("Caster", Vector3f(0.0f, 7.0f, 0.0f));
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kPhysics2DTestScriptsSlot);
    MonoClass* script = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "", "RayDownScript") : nullptr;
    ASSERT_NE(script, nullptr);
    test::AddScriptComponent(scripts, caster, script);
    for (int frame = 0; frame < 4; ++frame)
    {
        RunFrame();
        const std::string logged = test::TakeScriptLog();
        // From 7 - 0.5 (frame + 1) down to the top at 0.5.
        const double expected = 7.0 - 0.5 * (frame + 1) - 0.5;
        ASSERT_FALSE(logged.empty() || logged == "miss") << frame;
        EXPECT_NEAR(std::stod(logged), expected, 1e-5) << frame;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
