// The avoiding agents' velocity planner against a NumPy float32 model written from its rules (the
// agent's frame, discs, sliced capsules and box bands, walls, the sample evaluation, the ring
// pattern and its refinement passes): random scenes choose the same velocity after the same
// number of candidates. The model without the sideways nudge of the first centre, and the model
// with lists of 100 entries, each fail the scenes they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Crowd/Tests/Support/VelocityPlannerModel.h"
#include "Modules/AI/Crowd/VelocityPlanner.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

// Driver run after the planner model. The first line is read by position ("capacity" N "side" S),
// and each later line is a keyword with its numbers. Planner state carries over from line to line,
// so an agent line has to come before its obstacles and the sample line last. Only a sample line
// prints an answer, which keeps the output at one line per scene.
const char* const kPlannerMain = R"PY(
def main():
    lines = open(sys.argv[1]).read().split("\n")
    head = lines[0].split()
    planner = Planner(int(head[1]), float(head[3]))
    out = []
    for line in lines[1:]:
        w = line.split()
        if not w:
            continue
        k, v = w[0], [f32(x) for x in w[1:]]
        if k == "agent":
            planner.prepare(v[0:3], v[3:7], v[7], v[8])
        elif k == "circle":
            planner.add_circle(v[0:3], v[3:6], v[6], v[7])
        elif k == "capsule":
            planner.add_capsule(v[0:3], v[3:6], v[6:9], v[9:12])
        elif k == "box":
            planner.add_box(v[0:3], v[3:6], v[6:9], v[9:12], v[12:15], v[15:18])
        elif k == "wall":
            planner.add_wall(v[0:3], v[3:6])
        elif k == "sample":
            preset = v[6:13]
            o, count = planner.sample(vec(v[0:3]), vec(v[3:6]), preset, v[13], v[14])
            out.append("%.9g %.9g %.9g %d" % (o[0], o[1], o[2], count))
    print("\n".join(out))


main()
)PY";

// The driver has to come second: its last line calls main() at once, and by then Planner, vec, f32
// and sys must exist.
const std::string kPlannerModel = std::string(test::kVelocityPlannerModel) + kPlannerMain;

// Nine significant digits bring a float back exactly, so the model starts from the same values as
// the planner. The space before each number lets the result follow a keyword or another list
// directly.
std::string Floats(std::initializer_list<float> values)
{
    std::string out;
    char buffer[32];
    for (float v : values)
    {
        std::snprintf(buffer, sizeof(buffer), " %.9g", double(v));
        out += buffer;
    }
    return out;
}

std::string Floats(const Vector3f& v) { return Floats({v.x, v.y, v.z}); }

// Four normal draws scaled to length 1 give a rotation with no preferred direction.
Quaternionf RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    Quaternionf q(normal(random), normal(random), normal(random), normal(random));
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The scenes and this planner's answers, one "ox oy oz count" line per scene.
struct PlannerScenes
{
    // Holds the scenes without the model's head line; the test puts that in front, so one set of
    // scenes can run with several capacities and nudges.
    std::string input;
    std::vector<Vector3f> velocities;
    std::vector<int> counts;
    std::vector<int> crowded; // scenes with more than 100 circles
};

// Gives each scene to the planner and writes the same numbers as text, in the same order, because
// full lists keep what came first. One planner serves all scenes, so a list that Prepare failed to
// empty would show up as a mismatch in the next scene.
PlannerScenes MakeScenes(int sceneCount)
{
    PlannerScenes scenes;
    std::mt19937 random(463);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), sym(-1.0f, 1.0f);
    CrowdSimulation crowd;
    EXPECT_TRUE(crowd.Init(1));
    // The manager's five presets: preset 0 with (divisions, rings, depth) replaced.
    AvoidancePreset presets[kAvoidancePresetCount];
    // Row 0 is skipped by the loop below: preset 0 stays as the crowd gives it.
    const uint8_t integers[kAvoidancePresetCount][3] = {{7, 2, 2}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < kAvoidancePresetCount; ++i)
    {
        presets[i] = crowd.GetAvoidancePreset(0);
        if (i > 0)
        {
            presets[i].sampleDivisions = integers[i][0];
            presets[i].sampleRings = integers[i][1];
            presets[i].refinementDepth = integers[i][2];
        }
    }
    VelocityPlanner planner;
    planner.Reset();
    for (int s = 0; s < sceneCount; ++s)
    {
        const Vector3f position(20.0f * sym(random), 2.0f * sym(random), 20.0f * sym(random));
        // Even scenes keep the surface level, odd ones tilt it, so both the plain and the rotated
        // frame are covered.
        const Quaternionf rotation = s % 2 == 0 ? Quaternionf(0, 0, 0, 1) : RandomRotation(random);
        const float radius = 0.2f + 0.8f * unit(random), height = 1.0f + 1.5f * unit(random);
        planner.Prepare(position, rotation, radius, height);
        scenes.input += "agent" + Floats(position) + Floats({rotation.x, rotation.y, rotation.z, rotation.w, radius, height}) + "\n";
        // Local offsets around the agent, taken to the world through its surface rotation.
        auto world = [&](const Vector3f& local) { return position + rotation * local; };
        auto around = [&](float reach, float low, float high) {
            return Vector3f(reach * sym(random), low + (high - low) * unit(random), reach * sym(random));
        };
        auto speed = [&](float top) { return rotation * Vector3f(top * sym(random), 0.2f * sym(random), top * sym(random)); };
        // The remainders 5 of 23 and 7 of 29 are the scenes given no speed or no horizon further
        // down. They answer without looking at a circle, so the list length could not change them.
        // Scene 304, for example, has remainder 13 of 97 but 5 of 23 and is left out.
        const bool crowded = s % 97 == 13 && s % 23 != 5 && s % 29 != 7; // and not one of the early answers
        // 110 circles overfill a list of 104. The planner keeps circles 0 to 103, so four of the
        // close ones enter; a list of 100 holds none of them.
        const int circles = crowded ? 110 : int(random() % 9);
        for (int i = 0; i < circles; ++i)
        {
            // In crowded scenes the first 100 stand far off and the last ten close round the agent.
            const float turn = 0.6f * float(i - 100);
            // The far circles start more than 42 units away, beyond reach within the longest
            // horizon of 3, and only use up places. The close ones that still fit stand 1.2 away
            // at 0, 0.6, 1.2 and 1.8 radians, and the desired heading of 0.9 below points into
            // their middle.
            const Vector3f local =
                crowded ? (i < 100 ? Vector3f(30.0f + float(i), 0, 30.0f) : Vector3f(1.2f * std::cos(turn), 0, 1.2f * std::sin(turn)))
                        : around(5.0f, -0.5f, 0.5f);
            const Vector3f p = world(local), v = speed(2.0f);
            // The weight is 0, 0.5 or 1: none, half or all of the other's velocity enters the
            // relative velocity.
            const float r = 0.2f + 0.8f * unit(random), w = 0.5f * float(random() % 3);
            planner.AddCircle(p, v, r, w);
            scenes.input += "circle" + Floats(p) + Floats(v) + Floats({r, w}) + "\n";
        }
        if (crowded)
            scenes.crowded.push_back(s);
        // Crowded scenes hold nothing else, and head into the close circles.
        for (int i = crowded ? 0 : int(random() % 3); i > 0; --i)
        {
            const Vector3f centre = world(around(4.0f, -1.5f, 3.5f));
            const float r = 0.2f + 0.8f * unit(random);
            const Vector3f extents(r, r + 2.0f * unit(random), r);
            // Half of the capsules stay upright on the agent's surface. The others tilt, and a
            // quarter of those point down, so both signs of the axis occur. The y part is at least
            // 0.3 before scaling, which keeps the division away from zero.
            Vector3f axis(0, 1, 0);
            if (random() % 2 == 0)
            {
                axis = Vector3f(sym(random), 0.3f + unit(random), sym(random));
                axis = axis / Magnitude(axis);
                if (random() % 4 == 0)
                    axis = -axis;
            }
            axis = rotation * axis;
            const Vector3f v = speed(1.5f);
            planner.AddCapsuleObstacle(centre, extents, axis, v);
            scenes.input += "capsule" + Floats(centre) + Floats(extents) + Floats(axis) + Floats(v) + "\n";
        }
        for (int i = crowded ? 0 : int(random() % 3); i > 0; --i)
        {
            const Vector3f centre = world(around(4.0f, -1.0f, 3.0f));
            const Vector3f extents(0.3f + 1.7f * unit(random), 0.3f + 1.7f * unit(random), 0.3f + 1.7f * unit(random));
            // Half of the boxes only turn about the surface's up axis, the rest lie at random. The
            // first kind is not of unit length, hence the scaling below.
            const Quaternionf box = random() % 2 == 0 ? rotation * Quaternionf(0, std::sin(sym(random)), 0, 1) : RandomRotation(random);
            const float length = std::sqrt(box.x * box.x + box.y * box.y + box.z * box.z + box.w * box.w);
            const Quaternionf q(box.x / length, box.y / length, box.z / length, box.w / length);
            const Vector3f x = q * Vector3f(1, 0, 0), y = q * Vector3f(0, 1, 0), z = q * Vector3f(0, 0, 1);
            const Vector3f v = speed(1.5f);
            planner.AddBoxObstacle(centre, extents, x, y, z, v);
            scenes.input += "box" + Floats(centre) + Floats(extents) + Floats(x) + Floats(y) + Floats(z) + Floats(v) + "\n";
        }
        for (int i = crowded ? 0 : int(random() % 9); i > 0; --i)
        {
            Vector3f a = around(4.0f, -0.2f, 0.2f), b = around(4.0f, -0.2f, 0.2f);
            if (random() % 5 == 0)
            {
                // A wall passing within 0.05 of the agent, on either side.
                const float offset = 0.049f * sym(random);
                // The distance stays under 0.05, so AddWallSegment takes its touching branch. An
                // offset of -0.04 is moved to 0.025, while one of 0.04 is already clear and stays.
                a = Vector3f(-2.0f, 0, offset);
                b = Vector3f(2.0f, 0, offset);
            }
            planner.AddWallSegment(world(a), world(b));
            scenes.input += "wall" + Floats(world(a)) + Floats(world(b)) + "\n";
        }
        // One scene in 23 has no speed and one in 29 a horizon under the planner's limit of
        // 0.00001, so the early answers are compared as well.
        const float maxSpeed = s % 23 == 5 ? 0.0f : (crowded ? 3.5f : 4.0f * unit(random));
        const float horizon = s % 29 == 7 ? 0.000005f : 0.2f + 2.8f * unit(random);
        const Vector3f velocity = speed(2.0f);
        const Vector3f desired = crowded ? rotation * Vector3f(3.0f * std::cos(0.9f), 0, 3.0f * std::sin(0.9f)) : speed(3.0f);
        const AvoidancePreset& preset = presets[random() % kAvoidancePresetCount];
        Vector3f out;
        scenes.counts.push_back(planner.SampleVelocity(out, velocity, desired, preset, radius, height, maxSpeed, horizon));
        scenes.velocities.push_back(out);
        scenes.input +=
            "sample" + Floats(velocity) + Floats(desired) +
            Floats({preset.velocityBias, preset.desiredVelocityWeight, preset.currentVelocityWeight, preset.impactTimeWeight,
                    float(preset.sampleDivisions), float(preset.sampleRings), float(preset.refinementDepth), maxSpeed, horizon}) +
            "\n";
    }
    return scenes;
}

// The scenes whose velocity (within 1e-5 of its size) or candidate count differs from the model's.
std::vector<int> Mismatches(const PlannerScenes& scenes, const std::string& model, bool print)
{
    std::istringstream in(model);
    std::vector<int> differ;
    for (size_t s = 0; s < scenes.velocities.size(); ++s)
    {
        float x = 0, y = 0, z = 0;
        int count = -1;
        if (!(in >> x >> y >> z >> count))
        {
            ADD_FAILURE() << "the model answered " << s << " scenes";
            break;
        }
        const Vector3f& ours = scenes.velocities[s];
        const float tolerance = 1e-5f * std::fmax(1.0f, Magnitude(ours));
        // The count is compared exactly: it shows a candidate wrongly kept or dropped at the speed
        // limit even when the chosen velocity agrees.
        if (std::fabs(ours.x - x) > tolerance || std::fabs(ours.y - y) > tolerance || std::fabs(ours.z - z) > tolerance ||
            count != scenes.counts[s])
        {
            differ.push_back(int(s));
            if (print && differ.size() <= 5)
                std::printf("scene %zu: ours (%.7g %.7g %.7g) %d, model (%.7g %.7g %.7g) %d\n", s, double(ours.x), double(ours.y),
                            double(ours.z), scenes.counts[s], double(x), double(y), double(z), count);
        }
    }
    return differ;
}

// The same scenes go through the model three times, with only the head line changed. The first run
// uses the planner's own capacity and nudge and must agree everywhere; the other two must
// disagree, which proves that the scenes are sensitive to both values.
TEST(VelocityPlannerModel, RandomScenesChooseTheModelsVelocity)
{
    const PlannerScenes scenes = MakeScenes(5000);
    const std::string model = test::RunPythonReference(kPlannerModel, "capacity 104 side 0.04\n" + scenes.input);
    ASSERT_FALSE(model.empty());
    const std::vector<int> differ = Mismatches(scenes, model, true);
    EXPECT_TRUE(differ.empty()) << differ.size() << " of 5000 scenes differ";
    int sampled = 0;
    for (int count : scenes.counts)
        sampled += count > 0;
    // Early answers have a count of 0 and would agree without testing the sampling, so enough
    // scenes have to get past them.
    EXPECT_GT(sampled, 3500) << "most scenes sample";

    const std::string unbiased = test::RunPythonReference(kPlannerModel, "capacity 104 side 0\n" + scenes.input);
    EXPECT_GT(Mismatches(scenes, unbiased, false).size(), 1000u) << "without the sideways nudge most choices move";
    // Four close circles are missing from the model's list here, so each crowded scene has to come
    // out differently.
    const std::vector<int> short100 =
        Mismatches(scenes, test::RunPythonReference(kPlannerModel, "capacity 100 side 0.04\n" + scenes.input), false);
    for (int s : scenes.crowded)
        EXPECT_NE(std::find(short100.begin(), short100.end(), s), short100.end()) << "crowded scene " << s << " with 100 entries";
}
} // namespace MORIX_TEST_LOCAL
