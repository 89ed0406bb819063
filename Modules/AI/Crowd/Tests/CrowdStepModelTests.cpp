// One crowd update of phases 3 to 5 (steering with braking and separation, planning, the step
// within the acceleration limit, the collision push with agents and obstacles, the surface move)
// against a NumPy float32 model written from their rules, on a flat floor of one polygon: fed the
// crowd's state before each update (and the neighbour lists and walls that update collected), it
// predicts the state after it. Crowds amplify rounding, so each update is checked on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Crowd/Tests/Support/VelocityPlannerModel.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using test::GridTileShape;

// Compares the crowd's update with a Python model of the same phases, value by value. StepFloor
// builds the floor and writes the model's text input: Header once, then a Block for each checked
// update, made from the state Capture saved before it. Record appends what that update produced.
// At the end of a scene RunPythonReference feeds the whole text to kStepModel, and Differences
// sets its answer against the recorded floats. Capture has to precede Update, Block and Record
// follow it, and the handles must be in slot order, because the model answers by rising slot.
const char* const kStepMain = R"PY(


AUTO_BRAKING, AVOIDANCE = 4, 1  # the update flag bits
SEPARATION = f32(0.7)


def length3(v):
    return np.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])


def weight_of(own, other):
    return HALF if own == other else (ONE if other > own else ZERO)


def step_towards(v, target, max_step):
    dv = target - v
    ll = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]
    if ll <= max_step * max_step:
        return target.copy()
    return v + dv * (max_step / np.sqrt(ll))


def convex_penetration(hull, p, r):
    count = len(hull)
    g = vec([0, 0])
    for h in hull:
        g = g + h
    g = g / f32(count)
    gp = p - g

    def cross(a, b):
        return a[0] * b[1] - a[1] * b[0]

    for i in range(count):
        j = count - 1 if i == 0 else i - 1
        a, b = hull[j] - g, hull[i] - g
        if not (cross(a, gp) <= ZERO and cross(b, gp) >= ZERO):
            continue
        e = hull[i] - hull[j]
        w = p - hull[j]
        ee = e[0] * e[0] + e[1] * e[1]
        t = (e[0] * w[0] + e[1] * w[1]) / ee if ee != ZERO else ZERO
        if ee == ZERO or t <= ZERO:
            d = hull[j] - p
        elif t >= ONE:
            d = hull[i] - p
        else:
            d = hull[j] + e * t - p
        dist = d[0] * d[0] + d[1] * d[1]
        if cross(e, w) < ZERO:
            return np.sqrt(dist) + r
        if dist >= r * r:
            return ZERO
        return r - np.sqrt(dist)
    return ZERO


def capsule_penetration(planner, c, e, a, r, height):
    # The capsule's cut by the band 0 .. height, then the distance from the origin.
    planner.height = height
    points, w = planner.slice_capsule(c, e, a)
    if not points:
        return ZERO
    p0 = points[0]
    p1 = points[1] if len(points) == 2 else points[0]
    d = p1 - p0
    ll = np.sqrt(d[0] * d[0] + d[1] * d[1])
    if ll > f32(0.00001):
        d = d / ll
    t = (ZERO - p0[0]) * d[0] + (ZERO - p0[1]) * d[1]
    t = t if t > ZERO else ZERO
    t = t if t < ll else ll
    q = p0 + d * t
    f = np.sqrt(q[0] * q[0] + q[1] * q[1]) - w - r
    return ZERO if f > ZERO else -f


def box_corners(c, e, axes):
    out = []
    for k in range(8):
        s = [e[0] if k & 1 else -e[0], e[1] if k & 2 else -e[1], e[2] if k & 4 else -e[2]]
        out.append(c + axes[0] * s[0] + axes[1] * s[1] + axes[2] * s[2])
    return out


class Agent:
    pass


def update(dt, horizon, presets, agents, obstacles, planner):
    order = sorted(agents)
    # Phase 3: steering against the positions at the start of the phase.
    seen3 = {s: (agents[s].p.copy(), agents[s].priority) for s in order}
    for s in order:
        a = agents[s]
        a.arriving = False
        to = a.target - a.p
        has_corner = to[0] * to[0] + to[2] * to[2] >= f32(0.0001)
        remaining = length3(to)
        direction = vec([0, 0, 0])
        ll = length3(to)
        if ll > ZERO:
            direction = to / ll
        speed = a.max_speed
        if a.stopping > remaining and has_corner:
            speed = ZERO
        if a.flags & AUTO_BRAKING:
            sp = length3(a.v)
            stp = dt * sp
            two = TWO * a.r
            d1 = remaining if remaining < two else two
            dstep = remaining if remaining < stp else stp
            if (stp + f32(0.0001) > d1 and two > d1) or (stp > two and stp > dstep):
                speed = ZERO
                a.p = a.target.copy()
                a.v = vec([0, 0, 0])
                a.walls = []
                a.arriving = True
            elif two > d1 and two * sp > a.max_speed * d1:
                speed = sp - sp * sp * dt / (TWO * d1)
                a.walls = []
                a.arriving = True
        a.desired_speed = speed
        dv = direction * speed
        rng = f32(2.5) * a.r
        push = vec([0, 0, 0])
        count = ZERO
        for kind, o in a.neighbours:
            if kind != 0 or o == s:
                continue
            op, opri = seen3[o]
            diff = a.p - op
            dsq = diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]
            if dsq < f32(0.00001) or dsq > rng * rng:
                continue
            dist = np.sqrt(dsq)
            ratio = dist / rng
            k2 = TWO * weight_of(a.priority, opri)
            count += ONE
            push = push + diff * (k2 * SEPARATION * (ONE - ratio * ratio) / dist)
        if count > f32(0.0001):
            dv = dv + push / count
            lsq = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]
            if lsq > speed * speed:
                dv = dv * (speed * speed / lsq)
        a.dv = dv
    # Phase 4: planning against the agents as steering left them, then the step.
    seen4 = {s: (agents[s].p.copy(), agents[s].v.copy()) for s in order}
    # The step's motion is measured from here: an arrival's snap is not part of it.
    start = {s: agents[s].p.copy() for s in order}
    for s in order:
        a = agents[s]
        if not (a.flags & AVOIDANCE):
            a.nv = a.dv.copy()
            continue
        planner.prepare(a.p, (0, 0, 0, 1), a.r, a.h)
        for kind, o in a.neighbours:
            if kind == 0:
                other = agents[o]
                w = weight_of(a.priority, other.priority)
                if not other.neighbours or (0, s) not in other.neighbours:
                    w = ONE
                op, ov = seen4[o]
                h = op[1] - a.p[1]
                if h > a.h or h < -other.h:
                    continue
                planner.add_circle(op, ov, other.r, w)
            else:
                ob = obstacles[o]
                if ob["shape"] == 1:
                    planner.add_capsule(ob["p"], ob["e"], ob["y"], ob["v"])
                elif ob["shape"] == 2:
                    planner.add_box(ob["p"], ob["e"], ob["x"], ob["y"], ob["z"], ob["v"])
        for wa, wb in a.walls:
            planner.add_wall(wa, wb)
        out, _ = planner.sample(a.v, a.dv, presets[a.avoid], a.desired_speed, horizon)
        a.nv = out
    for s in order:
        a = agents[s]
        a.p = a.p + a.v * dt
        max_step = a.max_accel * dt
        if a.arriving:
            if a.dv[0] * a.dv[0] + a.dv[1] * a.dv[1] + a.dv[2] * a.dv[2] > a.v[0] * a.v[0] + a.v[1] * a.v[1] + a.v[2] * a.v[2]:
                a.v = step_towards(a.v, a.dv, max_step)
                a.dv = a.v.copy()
                a.nv = a.v.copy()
            else:
                a.v = a.dv.copy()
                a.nv = a.dv.copy()
        else:
            a.v = step_towards(a.v, a.nv, max_step)
    # The collision push: four passes, each from the positions at its start.
    for _ in range(4):
        moved = {}
        for s in order:
            a = agents[s]
            disp = vec([0, 0, 0])
            w = ZERO
            for kind, o in a.neighbours:
                if kind == 0:
                    other = agents[o]
                    diff = a.p - other.p
                    ir = a.r + other.r
                    if diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2] > ir * ir:
                        continue
                    dist = length3(diff)
                    if dist < f32(0.0001):
                        d = a.dv
                        diff = vec([-d[2], 0, d[0]]) if o < s else vec([d[2], 0, -d[0]])
                        pen = f32(0.01)
                    else:
                        pen = (ir - dist) * weight_of(a.priority, other.priority) * SEPARATION / dist
                    disp = disp + diff * pen
                    w += ONE
                else:
                    ob = obstacles[o]
                    rel = ob["p"] - a.p
                    if ob["shape"] == 1:
                        pen = capsule_penetration(planner, rel, ob["e"], ob["y"], a.r, a.h)
                    elif ob["shape"] == 2:
                        corners = box_corners(rel, ob["e"], (ob["x"], ob["y"], ob["z"]))
                        hull = planner.box_hull(corners, ZERO, a.h)
                        pen = convex_penetration(hull, vec([0, 0]), a.r) if len(hull) >= 3 else ZERO
                    else:
                        continue
                    if pen > ZERO:
                        away = a.p - ob["p"]
                        ll = length3(away)
                        direction = away / ll if ll > f32(0.0001) else vec([1, 0, 0])
                        disp = disp + direction * pen * SEPARATION
                        w += ONE
            if w > f32(0.0001):
                disp = disp / w
            moved[s] = disp
        for s in order:
            agents[s].p = agents[s].p + moved[s]
    # Phase 5 on the flat floor: the surface height is 0; phase 6 measures the step.
    for s in order:
        a = agents[s]
        a.p = vec([a.p[0], 0, a.p[2]])
        a.measured = (a.p - start[s]) / dt


def main():
    lines = open(sys.argv[1]).read().split("\n")
    planner = Planner(104, 0.04)
    presets = {}
    obstacles = {}
    agents = {}
    out = []
    dt = horizon = None
    for line in lines:
        w = line.split()
        if not w:
            continue
        k = w[0]
        if k == "preset":
            presets[int(w[1])] = [f32(x) for x in w[2:]]
        elif k == "step":
            dt, horizon = f32(w[1]), f32(w[2])
            agents = {}
        elif k == "obstacle":
            v = [f32(x) for x in w[3:]]
            obstacles[int(w[1])] = {"shape": int(w[2]), "p": vec(v[0:3]), "v": vec(v[3:6]), "e": vec(v[6:9]),
                                    "x": vec(v[9:12]), "y": vec(v[12:15]), "z": vec(v[15:18])}
        elif k == "agent":
            a = Agent()
            s = int(w[1])
            v = [f32(x) for x in w[2:16]]
            a.p, a.v, a.target = vec(v[0:3]), vec(v[3:6]), vec(v[6:9])
            a.r, a.h, a.max_speed, a.max_accel, a.stopping = v[9], v[10], v[11], v[12], v[13]
            a.priority, a.flags, a.avoid = int(w[16]), int(w[17]), int(w[18])
            a.neighbours = []
            a.walls = []
            agents[s] = a
        elif k == "neighbours":
            agents[int(w[1])].neighbours = [(int(w[i]), int(w[i + 1])) for i in range(2, len(w), 2)]
        elif k == "wall":
            v = [f32(x) for x in w[2:]]
            agents[int(w[1])].walls.append((vec(v[0:3]), vec(v[3:6])))
        elif k == "end":
            update(dt, horizon, presets, agents, obstacles, planner)
            for s in sorted(agents):
                a = agents[s]
                out.append(" ".join("%.9g" % x for x in list(a.p) + list(a.v) + list(a.dv) + list(a.nv) + list(a.measured) + [a.desired_speed]))
    print("\n".join(out))


main()
)PY";

// The planner model goes first: kStepMain takes f32, vec, the constants ZERO to TWO and Planner
// from it, and calls main() on its last line, when all of them have to exist.
const std::string kStepModel = std::string(test::kVelocityPlannerModel) + kStepMain;

constexpr float kStep = 1.0f / 60.0f;

// Nine significant digits bring a float back to the same bits, so the model starts from exactly
// the crowd's numbers. Each value brings its own leading blank, which lets the callers join lists
// without a separator.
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

// A floor of one 20 x 20 polygon on y = 0.
struct StepFloor
{
    // One polygon has no inner corners, so each path is a straight line to its target. The model
    // depends on that: it steers directly at the target and puts every agent back to y = 0 after
    // the step.
    StepFloor()
    {
        GridTileShape shape;
        shape.divisions = 1;
        shape.cells = 40;
        // A surface of its own whose tiles are that large.
        const int surface = test.mesh.AddSurface(9, test::GridSettings(shape), Vector3f::zero, Quaternionf::identity());
        EXPECT_NE(test.AddGrid(shape, surface), 0u);
        EXPECT_TRUE(crowd.Init(32));
        EXPECT_TRUE(crowd.InitQueries(&test.mesh, nullptr, 4096));
        // Divisions, rings and refinement depth of a preset. The loop starts at 1 and copies the
        // weights of preset 0, which stays as Init left it, so presets 1 to 4 vary the sampling
        // pattern alone.
        const uint8_t integers[kAvoidancePresetCount][3] = {{7, 2, 2}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 1; i < kAvoidancePresetCount; ++i)
        {
            AvoidancePreset preset = crowd.GetAvoidancePreset(0);
            preset.sampleDivisions = integers[i][0];
            preset.sampleRings = integers[i][1];
            preset.refinementDepth = integers[i][2];
            crowd.SetAvoidancePreset(i, preset);
        }
    }
    // The axes are the world's turned by the given angle about y, and they stay at right angles
    // and unit length; a turn of 0 gives the world axes. The size holds half extents, which the
    // model adds to and subtracts from the centre to get the corners.
    CrowdHandle AddBox(const Vector3f& at, const Vector3f& velocity, const Vector3f& size, float turn)
    {
        const CrowdHandle handle = crowd.AddObstacle();
        EXPECT_NE(handle, 0u);
        crowd.SetObstacleMotion(handle, at, velocity);
        crowd.SetObstacleBox(handle, size, Vector3f(std::cos(turn), 0, -std::sin(turn)), Vector3f(0, 1, 0),
                             Vector3f(std::sin(turn), 0, std::cos(turn)));
        obstacles.push_back(handle);
        return handle;
    }
    // The y axis is the one the model takes as the capsule's own, so the identity axes make it
    // stand upright.
    CrowdHandle AddCapsule(const Vector3f& at, const Vector3f& size)
    {
        const CrowdHandle handle = crowd.AddObstacle();
        EXPECT_NE(handle, 0u);
        crowd.SetObstacleMotion(handle, at, Vector3f::zero);
        crowd.SetObstacleCapsule(handle, size, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        obstacles.push_back(handle);
        return handle;
    }
    // The presets, the obstacles and, before each update, every agent's state; after it the
    // neighbour lists and walls the update used. Agents are listed by slot.
    std::string Header() const
    {
        // Written once before the first update and kept by the model for all blocks, so presets
        // and obstacles must stay as they are during a run. The box with a velocity is no
        // exception: its position line is not repeated.
        std::string text;
        for (int i = 0; i < kAvoidancePresetCount; ++i)
        {
            // The counts are sent as floats because the model reads a preset's fields alike, by
            // position.
            const AvoidancePreset& p = crowd.GetAvoidancePreset(i);
            text += "preset " + std::to_string(i) +
                    Floats({p.velocityBias, p.desiredVelocityWeight, p.currentVelocityWeight, p.impactTimeWeight, float(p.sampleDivisions),
                            float(p.sampleRings), float(p.refinementDepth)}) +
                    "\n";
        }
        for (CrowdHandle handle : obstacles)
        {
            const CrowdObstacle& o = *crowd.GetObstacle(handle);
            text += "obstacle " + std::to_string(CrowdHandleIndex(handle)) + " " + std::to_string(o.shape) + Floats(o.position) +
                    Floats(o.velocity) + Floats(o.size) + Floats(o.axisX) + Floats(o.axisY) + Floats(o.axisZ) + "\n";
        }
        return text;
    }
    // The two values the model needs from before the update and that the update then overwrites;
    // the rest is read afterwards.
    struct Before
    {
        Vector3f position, velocity;
    };
    std::vector<Before> Capture() const
    {
        std::vector<Before> out;
        for (CrowdHandle handle : handles)
            out.push_back({crowd.GetAgent(handle)->position, crowd.GetAgent(handle)->velocity});
        return out;
    }
    // before[i] belongs to handles[i], so the capture must come from the same, unchanged handle
    // list. The step line makes the model drop its agents and start a new set, and the end line
    // makes it compute.
    std::string Block(const std::vector<Before>& before) const
    {
        std::string text = "step" + Floats({kStep, crowd.avoidancePredictionTime}) + "\n";
        for (size_t i = 0; i < handles.size(); ++i)
        {
            // Reading this after the update gives the target that the update itself steered to:
            // its path passes can install a new goal before steering begins. Neighbours and walls
            // are likewise the ones it worked with.
            const CrowdAgent& a = *crowd.GetAgent(handles[i]);
            const std::string slot = std::to_string(CrowdHandleIndex(handles[i]));
            const CrowdAgentParams& p = a.params;
            // Fields are found by position: after the slot come fourteen floats, three vectors and
            // five parameters, then priority, flags and preset as whole numbers. An added or moved
            // field needs the same change in the model's parser.
            text += "agent " + slot + Floats(before[i].position) + Floats(before[i].velocity) + Floats(a.corridor.GetTarget()) +
                    Floats({p.radius, p.height, p.maxSpeed, p.maxAcceleration, p.stoppingDistance}) + " " + std::to_string(p.priority) +
                    " " + std::to_string(p.updateFlags) + " " + std::to_string(p.obstacleAvoidanceType) + "\n";
            // Kind 0 is an agent and 1 an obstacle. The list keeps its order since the model adds
            // up the pushes in that order, and rounding in float32 depends on it. An agent without
            // neighbours still gets its line, with no pairs.
            text += "neighbours " + slot;
            for (int k = 0; k < a.neighbourCount; ++k)
                text += (CrowdHandleKindOf(a.neighbours[k].handle) == kCrowdAgent ? " 0 " : " 1 ") +
                        std::to_string(CrowdHandleIndex(a.neighbours[k].handle));
            text += "\n";
            for (int k = 0; k < a.boundary.segmentCount; ++k)
                text += "wall " + slot + Floats(a.boundary.segments[k].a) + Floats(a.boundary.segments[k].b) + "\n";
        }
        return text + "end\n";
    }
    // After the update: position, velocity, desired velocity, new velocity, measured velocity and
    // desired speed of each agent.
    void Record(std::vector<float>& out) const
    {
        // Five vectors and a speed make 16 floats an agent, in the order of the model's output
        // line. Differences relies on that 16 to name agent and entry.
        for (CrowdHandle handle : handles)
        {
            const CrowdAgent& a = *crowd.GetAgent(handle);
            for (const Vector3f& v : {a.position, a.velocity, a.desiredVelocity, a.newVelocity, a.measuredVelocity})
                out.insert(out.end(), {v.x, v.y, v.z});
            out.push_back(a.desiredSpeed);
        }
    }
    bool AllWalking() const
    {
        // The model only knows agents that walk to a target, so a single one in another state
        // rules the update out.
        for (CrowdHandle handle : handles)
            if (crowd.GetAgent(handle)->state != kAgentWalking)
                return false;
        return true;
    }
    // Destroyed after the crowd, being declared first, since the crowd was given a pointer to its
    // mesh.
    test::TestMesh test;
    CrowdSimulation crowd;
    std::vector<CrowdHandle> handles;
    std::vector<CrowdHandle> obstacles;
};

// The values that differ from the model's by more than 1e-5 (relative beyond 1), with the first
// few printed.
int Differences(const std::vector<float>& ours, const std::string& model, const char* name)
{
    std::istringstream in(model);
    int differ = 0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        float value = 0.0f;
        // A model that stops early is reported once and the count is raised by one, so a short
        // answer cannot pass as equal.
        if (!(in >> value))
        {
            ADD_FAILURE() << name << " answered " << i << " of " << ours.size() << " values";
            return differ + 1;
        }
        // Absolute below 1 and relative above: at 0.01 the allowed gap is 1e-5, at 16 it is
        // 1.6e-4.
        const float tolerance = 1e-5f * std::fmax(1.0f, std::fabs(value));
        // Negated so that a NaN among the crowd's values counts as a difference, as every ordered
        // comparison with NaN is false.
        if (!(std::fabs(ours[i] - value) <= tolerance))
        {
            // The agent number runs on over the updates: with 20 agents, value 725 gives agent 45,
            // entry 5, which is index 5 of the third recorded update.
            if (++differ <= 5)
                std::printf("%s: value %zu (agent %zu, entry %zu) ours %.9g, model %.9g\n", name, i, i / 16, i % 16, double(ours[i]),
                            double(value));
        }
    }
    return differ;
}

// 20 agents of mixed priorities, flags and presets walk between random points round a box, a
// turned box and a capsule, and get new goals when they arrive: 300 updates, each predicted from
// the state before it. In the second scene they start packed together, overlapping, so that the
// push sorts them out by priority.
TEST(CrowdStepModel, EachUpdatePredictedFromTheStateBeforeIt)
{
    for (const bool packed : {false, true})
    {
        StepFloor floor;
        floor.AddBox(Vector3f(10, 0.5f, 10), Vector3f::zero, Vector3f(1.0f, 1.0f, 0.6f), 0.0f);
        floor.AddBox(Vector3f(6, 0.5f, 13), Vector3f(0.3f, 0, -0.2f), Vector3f(0.8f, 1.0f, 0.5f), 0.7f);
        floor.AddCapsule(Vector3f(14, 1.0f, 7), Vector3f(0.6f, 1.0f, 0.6f));
        std::mt19937 random(packed ? 4621 : 462);
        std::uniform_real_distribution<float> spot(3.0f, 17.0f), unit(0.0f, 1.0f);
        // Both flags together come up for two of the four draws. The open scene also has agents
        // that brake without avoidance, where the model takes the desired velocity as it is; in
        // the packed scene all agents avoid.
        const uint8_t flagChoices[4] = {kAvoidance | kAutoBraking, kAvoidance | kAutoBraking, kAvoidance,
                                        packed ? kAvoidance : kAutoBraking};
        for (int i = 0; i < 20; ++i)
        {
            CrowdAgentParams params;
            params.radius = 0.3f + 0.3f * unit(random);
            params.height = 1.5f + unit(random);
            params.maxSpeed = 1.5f + 2.0f * unit(random);
            params.maxAcceleration = 6.0f + 4.0f * unit(random);
            // Every fifth agent has a stopping distance of 0.4, which exercises the branch where
            // the desired speed drops to 0 before the goal is reached.
            params.stoppingDistance = i % 5 == 4 ? 0.4f : 0.0f;
            // Priorities 40 to 42 bring out all weights: 0.5 among equals, 1 for the lower of two
            // and 0 for the higher. With no other contact, two equal agents 0.1 into each other
            // move 0.1 * 0.5 * 0.7 = 0.035 each in a push pass; otherwise the lower one moves 0.07
            // and the higher stays.
            params.priority = uint8_t(40 + random() % 3);
            params.updateFlags = flagChoices[random() % 4];
            params.obstacleAvoidanceType = uint8_t(random() % kAvoidancePresetCount);
            // The packed start is a grid of 5 by 4 with 0.45 between neighbours. Radii are at
            // least 0.3, so two neighbours need 0.6 or more and overlap from the start by 0.15 at
            // least.
            const Vector3f at =
                packed ? Vector3f(8.0f + 0.45f * float(i % 5), 0, 4.0f + 0.45f * float(i / 5)) : Vector3f(spot(random), 0, spot(random));
            floor.handles.push_back(floor.crowd.AddAgent(at, 0xFFFFFFFFu, -1, params));
            ASSERT_NE(floor.handles.back(), 0u);
            ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles.back(), Vector3f(spot(random), 0, spot(random))));
        }
        // The first update installs the paths (and pushes the packed agents apart).
        std::string input = floor.Header();
        std::vector<float> ours;
        int checked = 0, arrivals = 0;
        for (int step = 0; step < 300; ++step)
        {
            // Agents at their goals and still get new ones (installed by the update's path requests).
            for (CrowdHandle handle : floor.handles)
            {
                const CrowdAgent& agent = *floor.crowd.GetAgent(handle);
                if (agent.remainingDistance < 0.05f && Magnitude(agent.velocity) < 0.01f)
                {
                    ++arrivals;
                    ASSERT_TRUE(floor.crowd.RequestMoveTarget(handle, Vector3f(spot(random), 0, spot(random))));
                }
            }
            // Taken after the new goals are requested and right before the update, so nothing
            // changes position or velocity in between.
            const std::vector<StepFloor::Before> before = floor.Capture();
            // The model mirrors this call with snapshots: steering reads the positions from the
            // start of its phase, planning those that steering left, and each of the four push
            // passes the positions at its start. The order of the agents must therefore not
            // influence the result.
            floor.crowd.Update(kStep);
            // An update with an agent not walking is left out of input and results alike. That
            // leaves no gap, because each block carries its own starting state; the limit below
            // allows at most 9 such updates.
            if (!floor.AllWalking())
                continue;
            input += floor.Block(before);
            floor.Record(ours);
            ++checked;
        }
        EXPECT_GT(checked, 290) << packed;
        EXPECT_GT(arrivals, 3) << "some agents arrive and brake";
        // One run of the model answers for the whole scene; its output has to hold checked * 20 *
        // 16 values.
        const std::string model = test::RunPythonReference(kStepModel, input);
        ASSERT_FALSE(model.empty());
        EXPECT_EQ(Differences(ours, model, packed ? "packed scene" : "open scene"), 0);
    }
}
// Two agents head-on and a four-way crossing of 20, all avoiding and braking, on the open floor:
// every update of the whole crossing predicted by the model with its planner, nobody closer than
// 1.8 radii to another, everybody at the goal in the end.
TEST(CrowdStepModel, CrossingScenesFollowTheModel)
{
    // Each trip is a start and a goal. The head-on pair shares the line z = 10 and swaps ends.
    std::vector<std::vector<std::pair<Vector3f, Vector3f>>> scenes(2);
    scenes[0] = {{Vector3f(4, 0, 10), Vector3f(16, 0, 10)}, {Vector3f(16, 0, 10), Vector3f(4, 0, 10)}};
    for (int i = 0; i < 5; ++i)
    {
        // Five lanes at 8 to 12, each used in both directions with opposing agents half a unit
        // apart, once along x and once along z: 5 * 4 = 20 agents that meet in the middle.
        const float lane = 8.0f + float(i);
        scenes[1].push_back({Vector3f(2.5f, 0, lane), Vector3f(17.5f, 0, lane)});
        scenes[1].push_back({Vector3f(17.5f, 0, lane + 0.5f), Vector3f(2.5f, 0, lane + 0.5f)});
        scenes[1].push_back({Vector3f(lane, 0, 2.5f), Vector3f(lane, 0, 17.5f)});
        scenes[1].push_back({Vector3f(lane + 0.5f, 0, 17.5f), Vector3f(lane + 0.5f, 0, 2.5f)});
    }
    for (const auto& trips : scenes)
    {
        StepFloor floor;
        CrowdAgentParams params;
        // Braking slows an agent within two radii of its goal. With radius 0.5, top speed 3, speed
        // 2 and 0.4 to go, the model takes 2 - 2 * 2 / 60 / (2 * 0.4), about 1.917, as the desired
        // speed.
        params.updateFlags = kAvoidance | kAutoBraking;
        for (const auto& trip : trips)
        {
            floor.handles.push_back(floor.crowd.AddAgent(trip.first, 0xFFFFFFFFu, -1, params));
            ASSERT_NE(floor.handles.back(), 0u);
            ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles.back(), trip.second));
        }
        std::string input = floor.Header();
        std::vector<float> ours;
        float closest = 1e9f;
        // 900 updates are 15 seconds for routes of 12 and 15 units.
        for (int step = 0; step < 900; ++step)
        {
            const std::vector<StepFloor::Before> before = floor.Capture();
            floor.crowd.Update(kStep);
            // No update is skipped here: the first one already installs the requested paths, so
            // all agents must walk from then on and the model sees the full crossing.
            ASSERT_TRUE(floor.AllWalking());
            input += floor.Block(before);
            floor.Record(ours);
            for (size_t i = 0; i < floor.handles.size(); ++i)
                for (size_t j = i + 1; j < floor.handles.size(); ++j)
                {
                    // Distance on the ground, taken after each update for every pair; with 20
                    // agents that is 190 pairs.
                    const Vector3f d = floor.crowd.GetAgent(floor.handles[i])->position - floor.crowd.GetAgent(floor.handles[j])->position;
                    closest = std::fmin(closest, std::hypot(d.x, d.z));
                }
        }
        const std::string model = test::RunPythonReference(kStepModel, input);
        ASSERT_FALSE(model.empty());
        EXPECT_EQ(Differences(ours, model, trips.size() == 2 ? "head-on" : "crossing"), 0);
        // Two agents touch at 2 radii, so this grants an overlap of up to a tenth of that
        // distance; the push separates them only step by step.
        EXPECT_GE(closest, 1.8f * params.radius) << trips.size() << " agents";
        for (size_t i = 0; i < trips.size(); ++i)
        {
            const Vector3f at = floor.crowd.GetAgent(floor.handles[i])->position;
            EXPECT_LT(std::hypot(at.x - trips[i].second.x, at.z - trips[i].second.z), 0.05f) << "agent " << i << " arrives";
        }
    }
}
} // namespace MORIX_TEST_LOCAL
