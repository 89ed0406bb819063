// The crowd's neighbour collection: the grid's cell size from the members' swept sizes, each
// agent's eight soonest neighbours against a NumPy model (brute force over all members with the
// grid's cells, the same filters and 3D times), the rows of the filters, and the update entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using test::GridTileShape;

// Reads T (horizon), A (agent) and O (obstacle) lines; E works out the scene gathered so far and
// clears its members, while T stays until the next one. The answer is one N line per agent, in
// input order, with up to eight pairs of handle and time. The arithmetic is rounded to float32 at
// each step so that times can be held to 1e-6. A time is (distance - R - r) / (|v| + maxSpeed). A
// candidate is dropped if its time exceeds T, if it is a less important agent, or if it lies more
// than r + R behind an agent whose desired speed is above 0.1.
const char* const kNeighbourModel = R"PY(
import sys
import numpy as np

f = np.float32


def cells(rect, inv):
    return [int(np.floor(f(rect[0]) * inv[0])), int(np.floor(f(rect[1]) * inv[1])),
            int(np.floor(f(rect[2]) * inv[0])), int(np.floor(f(rect[3]) * inv[1]))]


def swept(p, v, hx, hz, t):
    ax = f(p[0] + f(v[0] * t))
    az = f(p[2] + f(v[2] * t))
    return [f(min(ax, p[0]) - hx), f(min(az, p[2]) - hz), f(max(ax, p[0]) + hx), f(max(az, p[2]) + hz)]


def dot(a, b):
    return f(f(f(a[0] * b[0]) + f(a[1] * b[1])) + f(a[2] * b[2]))


def length(a):
    return f(np.sqrt(dot(a, a)))


def scene(T, agents, obstacles, out):
    members = []  # (handle, kind, position, velocity, radius, priority, rect)
    sx, sz = f(0), f(0)
    for a in agents:
        sx = f(sx + f(f(f(2) * a['r']) + f(abs(a['v'][0]) * T)))
        sz = f(sz + f(f(f(2) * a['r']) + f(abs(a['v'][2]) * T)))
    for o in obstacles:
        sx = f(sx + f(f(f(2) * o['w'][0]) + f(abs(o['v'][0]) * T)))
        sz = f(sz + f(f(f(2) * o['w'][2]) + f(abs(o['v'][2]) * T)))
    n = f(len(agents) + len(obstacles))
    cx, cz = f(sx / n), f(sz / n)
    cx, cz = (cx if cx >= 1 else f(1)), (cz if cz >= 1 else f(1))
    inv = (f(f(1) / cx), f(f(1) / cz))
    for a in agents:
        members.append((a['h'], 1, a['p'], a['v'], a['r'], a['prio'], cells(swept(a['p'], a['v'], a['r'], a['r'], T), inv)))
    for o in obstacles:
        R = f(np.sqrt(f(f(o['w'][0] * o['w'][0]) + f(o['w'][2] * o['w'][2]))))
        members.append((o['h'], 2, o['p'], o['v'], R, None, cells(swept(o['p'], o['v'], o['w'][0], o['w'][2], T), inv)))
    for a in agents:
        p, r, ms = a['p'], a['r'], a['ms']
        rng = f(f(ms * T) + r)
        q = cells([f(p[0] - rng), f(p[2] - rng), f(p[0] + rng), f(p[2] + rng)], inv)
        d = a['d']
        behind = dot(d, d) > f(0.01)
        if behind:
            L = length(d)
            head = [f(d[0] / L), f(d[1] / L), f(d[2] / L)]
        cand = []
        for (h, kind, op, ov, R, prio, c) in members:
            if c[0] > q[2] or c[2] < q[0] or c[1] > q[3] or c[3] < q[1]:
                continue
            if kind == 1 and (h == a['h'] or prio < a['prio']):
                continue
            off = [f(op[0] - p[0]), f(op[1] - p[1]), f(op[2] - p[2])]
            if behind and dot(off, head) < -f(r + R):
                continue
            with np.errstate(divide='ignore', invalid='ignore'):
                tc = f(f(f(length(off) - R) - r) / f(length(ov) + ms))
            if tc > T:
                continue
            cand.append((tc, h))
        cand.sort(key=lambda e: e[0])  # stable: equal times keep the member order
        out.append('N %d %s' % (a['h'], ' '.join('%d %.9g' % (h, t) for t, h in cand[:8])))


def main():
    T = f(2)
    agents, obstacles, out = [], [], []
    for line in open(sys.argv[1]):
        t = line.split()
        if not t:
            continue
        if t[0] == 'T':
            T = f(float(t[1]))
        elif t[0] == 'A':
            v = [f(float(x)) for x in t[2:]]
            agents.append({'h': int(t[1]), 'p': v[0:3], 'v': v[3:6], 'd': v[6:9], 'r': v[9], 'ms': v[10], 'prio': int(float(t[13]))})
        elif t[0] == 'O':
            v = [f(float(x)) for x in t[2:]]
            obstacles.append({'h': int(t[1]), 'p': v[0:3], 'v': v[3:6], 'w': v[6:9]})
        elif t[0] == 'E':
            scene(T, agents, obstacles, out)
            agents, obstacles = [], []
    print('\n'.join(out))


main()
)PY";

// Two by two tiles of 6 units on y = 0, and a crowd of room 64.
struct NeighbourFloor
{
    // The four tiles cover x and z from 0 to 12, the range the random scenes place their members
    // in. EXPECT_ is used because gtest's fatal checks can't stand in a constructor.
    NeighbourFloor()
    {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                EXPECT_NE(mesh.AddGrid(shape), 0u);
            }
        EXPECT_TRUE(crowd.Init(64));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
    }
    // Tests keep the returned reference while they add further agents, so the crowd must not move
    // its agents in memory when one is added. Avoidance is switched on because an agent without it
    // gets no neighbours from the job.
    CrowdAgent& Add(const Vector3f& position, float radius = 0.5f, float maxSpeed = 1.0f, uint8_t priority = 50)
    {
        CrowdAgentParams params;
        params.radius = radius;
        params.maxSpeed = maxSpeed;
        params.priority = priority;
        params.updateFlags = kAvoidance;
        const CrowdHandle handle = crowd.AddAgent(position, 0xFFFFFFFFu, -1, params);
        EXPECT_NE(handle, 0u);
        CrowdAgent& agent = *crowd.GetAgent(handle);
        agent.position = position; // placed exactly, also off the floor's height
        return agent;
    }
    CrowdHandle Handle(const CrowdAgent& agent) const { return crowd.GetAgentHandle(agent); }
    // Gathers the members, refills the grid and collects every active agent's neighbours.
    void Collect()
    {
        // The order matters: the grid is filled from the two active lists, so these have to be
        // current first. Everything is gathered again on each call, which lets a test change
        // positions or velocities directly and then collect anew.
        crowd.CollectActiveAgents();
        crowd.CollectActiveObstacles();
        crowd.UpdateNeighbourGrid();
        const CrowdUpdateContext context = crowd.MakeUpdateContext();
        for (int32_t i = 0; i < crowd.GetActiveAgentCount(); ++i)
            CollectNeighbourObstacles(crowd.AgentAt(crowd.GetActiveAgents()[i]), context);
    }
    // Phase 2 alone over one range of every active agent, with worker query 0.
    void RunNeighbourJob()
    {
        crowd.CollectActiveAgents();
        crowd.CollectActiveObstacles();
        crowd.UpdateNeighbourGrid();
        // Value-initialised, so whatever isn't set below is zero or null. The 0 passed to the job
        // picks entry 0 of both ranges and queries, which is why just these are filled.
        CrowdJobData data{};
        data.context = crowd.MakeUpdateContext();
        // The range pairs the agent storage from slot 0 with the list of active slots: the list's
        // entries are indices into that storage, so the pointer must be to slot 0 and not to the
        // first active agent.
        data.ranges[0] = CrowdJobRange{&crowd.AgentAt(0), nullptr, crowd.GetActiveAgents(), crowd.GetActiveAgentCount()};
        data.queries[0] = crowd.GetWorkerQuery(0);
        data.crowd = &crowd;
        NeighbourJob(&data, 0);
    }
    // Reads just the first neighbourCount entries, as those after them aren't part of the list.
    // The order is kept, because the lists run from the soonest contact to the latest and the rows
    // compare that too.
    std::vector<CrowdHandle> Neighbours(const CrowdAgent& agent) const
    {
        std::vector<CrowdHandle> out;
        for (int i = 0; i < agent.neighbourCount; ++i)
            out.push_back(agent.neighbours[i].handle);
        return out;
    }

    // Declared before the crowd, which is given its address, so that it is destroyed after the
    // crowd.
    test::TestMesh mesh;
    CrowdSimulation crowd;
};

// Each value gets a space in front, so the result can be appended straight after a tag or a
// handle. Nine significant digits are enough to bring a float back exactly, so the model works on
// the same inputs as the crowd.
std::string Floats(std::initializer_list<float> values)
{
    std::string text;
    char number[32];
    for (float v : values)
    {
        std::snprintf(number, sizeof(number), " %.9g", double(v));
        text += number;
    }
    return text;
}

// Along each axis the cell size is the mean over the members of full width plus |v| T, and at
// least 1. T is the crowd's prediction time, 2 where a test leaves it alone.
TEST(CrowdGridCellSize, MeanSweptSizeAtLeastOne)
{
    {
        NeighbourFloor floor;
        floor.Add(Vector3f(2, 0, 2));
        floor.Add(Vector3f(5, 0, 5));
        floor.crowd.CollectActiveAgents();
        floor.crowd.CollectActiveObstacles();
        floor.crowd.UpdateNeighbourGrid();
        float x = 0, z = 0;
        floor.crowd.GetNeighbourGrid()->GetCellSize(x, z);
        EXPECT_EQ(x, 1.0f) << "2 r = 1";
        EXPECT_EQ(z, 1.0f);
    }
    {
        // 2 r + |v.x| T = 4 + 3 x 2 = 10 along x, 2 r = 4 along z.
        NeighbourFloor floor;
        floor.Add(Vector3f(2, 0, 2), 2.0f).velocity = Vector3f(3, 0, 0);
        floor.crowd.CollectActiveAgents();
        floor.crowd.CollectActiveObstacles();
        floor.crowd.UpdateNeighbourGrid();
        float x = 0, z = 0;
        floor.crowd.GetNeighbourGrid()->GetCellSize(x, z);
        EXPECT_FLOAT_EQ(x, 10.0f);
        EXPECT_FLOAT_EQ(z, 4.0f);
    }
    {
        // Without members; and a still agent of radius 0.1 beside an obstacle of half size
        // (2, 1, 0.25) moving at 1 along z: x (0.2 + 4) / 2 = 2.1, z (0.2 + 0.5 + 2) / 2 = 1.35.
        NeighbourFloor floor;
        floor.Add(Vector3f(2, 0, 2), 0.1f);
        const CrowdHandle box = floor.crowd.AddObstacle();
        // The box's axes are the world's, so its half sizes are also its half widths along x and
        // z.
        floor.crowd.SetObstacleBox(box, Vector3f(2, 1, 0.25f), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        floor.crowd.SetObstacleMotion(box, Vector3f(6, 0, 6), Vector3f(0, 0, 1));
        NeighbourGrid grid;
        ASSERT_TRUE(grid.Init(16));
        // Counts of 0 and 0 must not lead to a division by zero: the size falls back to 1 on both
        // axes, although an agent and an obstacle exist.
        floor.crowd.ComputeGridCellSize(grid, 0, 0);
        float x = 0, z = 0;
        grid.GetCellSize(x, z);
        EXPECT_EQ(x, 1.0f);
        EXPECT_EQ(z, 1.0f);
        // The size is worked out from the active lists, and the call is given just their lengths,
        // so the lists have to be gathered before it may be told of one agent and one obstacle.
        floor.crowd.CollectActiveAgents();
        floor.crowd.CollectActiveObstacles();
        floor.crowd.ComputeGridCellSize(grid, 1, 1);
        grid.GetCellSize(x, z);
        EXPECT_NEAR(x, 2.1f, 1e-6f);
        EXPECT_NEAR(z, 1.35f, 1e-6f);
    }
}

// 200 scenes of 30 agents (a third slow, priorities 10, 20 or 30, heights -1 to 1) and 5 box
// obstacles: lists and times equal the model's.
TEST(CrowdNeighbourModel, RandomScenesListTheModelsNeighbours)
{
    // A fixed seed repeats the same scenes from run to run. Another standard library may draw
    // other numbers, which does no harm, since the model is sent the finished values and not the
    // seed.
    std::mt19937 random(4610);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Both texts grow over all 200 scenes, so Python is started once and not per scene.
    std::string input;
    std::string ours;
    int listed = 0;
    for (int scene = 0; scene < 200; ++scene)
    {
        NeighbourFloor floor;
        const float horizon = 0.5f + 2.5f * unit(random);
        floor.crowd.avoidancePredictionTime = horizon;
        input += "T" + Floats({horizon}) + "\n";
        std::vector<CrowdAgent*> agents;
        for (int i = 0; i < 30; ++i)
        {
            const uint8_t priority = uint8_t(10 * (1 + random() % 3));
            CrowdAgent& agent = floor.Add(Vector3f(12 * unit(random), 0, 12 * unit(random)), 0.2f + 0.8f * unit(random),
                                          0.5f + 3.5f * unit(random), priority);
            // Set after adding, so the agent isn't on the floor's height any more. The grid sorts
            // by x and z alone, while the contact times use the 3D distance, and differing heights
            // tell the two apart.
            agent.position.y = 2 * unit(random) - 1;
            agent.velocity = Vector3f(6 * unit(random) - 3, 0.2f * unit(random), 6 * unit(random) - 3);
            // With 0.05 the desired velocity is at most 0.05 x sqrt(2) = 0.071 long, and its
            // square 0.005 stays below the 0.01 from which an agent has a heading. These agents
            // also list members behind them; those with 3.0 mostly don't.
            const float desiredScale = i % 3 == 0 ? 0.05f : 3.0f;
            agent.desiredVelocity = Vector3f(2 * unit(random) - 1, 0, 2 * unit(random) - 1) * desiredScale;
            agents.push_back(&agent);
        }
        for (int i = 0; i < 5; ++i)
        {
            const CrowdHandle box = floor.crowd.AddObstacle();
            const float angle = 6.2831853f * unit(random);
            // The box is turned about y by the angle, with the two level axes at right angles. Its
            // half widths along the world's x and z then differ from the half sizes passed here.
            floor.crowd.SetObstacleBox(box, Vector3f(0.2f + unit(random), 1, 0.2f + unit(random)),
                                       Vector3f(std::cos(angle), 0, std::sin(angle)), Vector3f(0, 1, 0),
                                       Vector3f(-std::sin(angle), 0, std::cos(angle)));
            floor.crowd.SetObstacleMotion(box, Vector3f(12 * unit(random), 0, 12 * unit(random)),
                                          Vector3f(2 * unit(random) - 1, 0, 2 * unit(random) - 1));
        }
        floor.Collect();
        for (CrowdAgent* agent : agents)
        {
            // The order of the fields is what the model reads by position: position, velocity,
            // desired velocity, radius, maxSpeed and last the priority, the word at index 13. A
            // field added in between would shift those after it.
            input += "A " + std::to_string(floor.Handle(*agent)) +
                     Floats({agent->position.x, agent->position.y, agent->position.z, agent->velocity.x, agent->velocity.y,
                             agent->velocity.z, agent->desiredVelocity.x, agent->desiredVelocity.y, agent->desiredVelocity.z,
                             agent->params.radius, agent->params.maxSpeed}) +
                     " " + std::to_string(agent->params.priority) + "\n";
        }
        for (int32_t i = 0; i < floor.crowd.GetActiveObstacleCount(); ++i)
        {
            const CrowdObstacle& o = floor.crowd.ObstacleAt(floor.crowd.GetActiveObstacles()[i]);
            // Sends the extents along the world axes, not the box's own half sizes, as the model
            // takes both the swept rectangle and the radius, sqrt(x x + z z), from them.
            input += "O " + std::to_string(floor.crowd.GetObstacleHandle(o)) +
                     Floats({o.position.x, o.position.y, o.position.z, o.velocity.x, o.velocity.y, o.velocity.z, o.worldExtents.x,
                             o.worldExtents.y, o.worldExtents.z}) +
                     "\n";
        }
        input += "E\n";
        // Goes through the agents in the order of their A lines, so line n here and line n of the
        // model belong to the same agent.
        for (CrowdAgent* agent : agents)
        {
            ours += "N " + std::to_string(floor.Handle(*agent));
            for (int k = 0; k < agent->neighbourCount; ++k)
                ours += " " + std::to_string(agent->neighbours[k].handle) + Floats({agent->neighbours[k].timeToContact});
            ours += "\n";
            // Counted to make sure that the lists being compared aren't mostly empty.
            listed += agent->neighbourCount;
        }
    }
    const std::string model = test::RunPythonReference(kNeighbourModel, input);
    ASSERT_FALSE(model.empty());
    std::istringstream a(ours), b(model);
    std::string lineA, lineB;
    int lines = 0, mismatches = 0;
    while (std::getline(a, lineA) && std::getline(b, lineB))
    {
        ++lines;
        std::istringstream wa(lineA), wb(lineB);
        std::string tagA, tagB;
        uint64_t handleA = 0, handleB = 0;
        wa >> tagA >> handleA;
        wb >> tagB >> handleB;
        // If the handles differ, the two texts are out of step and each later comparison would be
        // meaningless, so the test stops here.
        ASSERT_EQ(handleA, handleB);
        std::vector<std::pair<uint64_t, float>> listA, listB;
        uint64_t h;
        float t;
        while (wa >> h >> t)
            listA.push_back({h, t});
        while (wb >> h >> t)
            listB.push_back({h, t});
        // Comparing the lengths first also keeps the index within listB in the loop below. Handles
        // must agree place by place, so equal times have to come out in the same order too.
        bool same = listA.size() == listB.size();
        for (size_t k = 0; same && k < listA.size(); ++k)
            same = listA[k].first == listB[k].first && std::fabs(listA[k].second - listB[k].second) <= 1e-6f;
        // The count goes up for each differing line, but just the first five are printed, which
        // keeps a broadly broken run readable.
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "ours:  " << lineA << "\nmodel: " << lineB;
    }
    // The loop above ends with the shorter text, so a model that stopped early would go unnoticed
    // without this count.
    EXPECT_EQ(lines, 200 * 30);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(listed, 200 * 30 * 2) << "the scenes are crowded enough to list neighbours";
}

// Radii 0.5, maxSpeed 1, T 2: the query reaches 2.5 around the agent.
TEST(CrowdNeighbourRows, HeadingPriorityOverlapAndStillAgents)
{
    {
        // Behind by 1.5 (more than the radii's 1): listed while slow (|v|^2 = 0.0025), dropped
        // once the agent heads along +x; 1.5 ahead always listed; times (1.5 - 1) / 1.
        NeighbourFloor floor;
        CrowdAgent& self = floor.Add(Vector3f(5, 0, 5));
        CrowdAgent& behind = floor.Add(Vector3f(3.5f, 0, 5));
        CrowdAgent& ahead = floor.Add(Vector3f(6.5f, 0, 5));
        CrowdAgent& beside = floor.Add(Vector3f(4.1f, 0, 6.0f)); // 0.9 behind: within the radii
        // 0.05 squared is 0.0025, below the 0.01 that counts as a heading, so nobody is left out
        // for being behind.
        self.desiredVelocity = Vector3f(0.05f, 0, 0);
        floor.Collect();
        EXPECT_EQ(floor.Neighbours(self).size(), 3u);
        // 0.2 squared is 0.04, so +x is now a heading. The agent 1.5 behind is past the radii's
        // sum of 1 and drops out; the one at 0.9 behind is not and stays.
        self.desiredVelocity = Vector3f(0.2f, 0, 0);
        floor.Collect();
        const std::vector<CrowdHandle> heading = floor.Neighbours(self);
        EXPECT_EQ(heading, (std::vector<CrowdHandle>{floor.Handle(beside), floor.Handle(ahead)}))
            << "beside: (sqrt(1.81) - 1) / 1 = 0.345 sorts before ahead's 0.5";
        EXPECT_NEAR(self.neighbours[0].timeToContact, std::sqrt(1.81f) - 1.0f, 1e-6f);
        EXPECT_NEAR(self.neighbours[1].timeToContact, 0.5f, 1e-6f);
        (void)behind;
    }
    {
        // Priority: 60 is more important than 50; equal ones list each other.
        NeighbourFloor floor;
        CrowdAgent& low = floor.Add(Vector3f(5, 0, 5), 0.5f, 1.0f, 50);
        CrowdAgent& high = floor.Add(Vector3f(6, 0, 5), 0.5f, 1.0f, 60);
        CrowdAgent& equal = floor.Add(Vector3f(5, 0, 6.2f), 0.5f, 1.0f, 50);
        floor.Collect();
        EXPECT_EQ(floor.Neighbours(high), std::vector<CrowdHandle>{}) << "never a less important agent";
        EXPECT_EQ(floor.Neighbours(low), (std::vector<CrowdHandle>{floor.Handle(high), floor.Handle(equal)})) << "touching: time 0 first";
        EXPECT_EQ(floor.Neighbours(equal), (std::vector<CrowdHandle>{floor.Handle(low), floor.Handle(high)}))
            << "low at 0.2 / 1 before high at sqrt(2.44) - 1";
    }
    {
        // Overlapping by 0.4: (0.6 - 1) / (0.5 + 1) first, before an obstacle of half size
        // (0.3, 1, 0.4) (R = 0.5) 1.5 away: (1.5 - 0.5 - 0.5) / 1.
        NeighbourFloor floor;
        CrowdAgent& self = floor.Add(Vector3f(5, 0, 5));
        CrowdAgent& over = floor.Add(Vector3f(5, 0, 5.6f));
        // The speed is sqrt(0.09 + 0.16) = 0.5, the 0.5 in the divisor 0.5 + 1. Its direction
        // plays no part in the time, just its length.
        over.velocity = Vector3f(0.3f, 0, 0.4f);
        const CrowdHandle box = floor.crowd.AddObstacle();
        floor.crowd.SetObstacleBox(box, Vector3f(0.3f, 1, 0.4f), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        floor.crowd.SetObstacleMotion(box, Vector3f(6.5f, 0, 5), Vector3f::zero);
        floor.Collect();
        ASSERT_EQ(floor.Neighbours(self), (std::vector<CrowdHandle>{floor.Handle(over), box}));
        EXPECT_NEAR(self.neighbours[0].timeToContact, -0.4f / 1.5f, 1e-6f);
        EXPECT_NEAR(self.neighbours[1].timeToContact, 0.5f, 1e-6f);
    }
    {
        // maxSpeed 0 beside resting agents: a separated one is +inf (dropped), an overlapping
        // one -inf (kept, first). The query then reaches only the radius.
        NeighbourFloor floor;
        CrowdAgent& self = floor.Add(Vector3f(5, 0, 5), 0.5f, 0.0f);
        // Its rectangle starts at z = 5.7 and the query ends at 5.5, both in cell 5 with cells of
        // size 1. So the grid does offer this agent, and it is the time, 0.2 / 0, that drops it.
        floor.Add(Vector3f(5, 0, 6.2f));
        CrowdAgent& over = floor.Add(Vector3f(5.3f, 0, 5));
        floor.Collect();
        ASSERT_EQ(floor.Neighbours(self), (std::vector<CrowdHandle>{floor.Handle(over)}));
        EXPECT_EQ(self.neighbours[0].timeToContact, -std::numeric_limits<float>::infinity());
    }
}

// A handle of no known kind in the grid is logged with its kind and skipped.
TEST(CrowdNeighbourRows, UnknownKindLogged)
{
    NeighbourFloor floor;
    CrowdAgent& self = floor.Add(Vector3f(5, 0, 5));
    CrowdAgent& other = floor.Add(Vector3f(6, 0, 5));
    floor.crowd.CollectActiveAgents();
    floor.crowd.CollectActiveObstacles();
    NeighbourGrid grid;
    ASSERT_TRUE(grid.Init(16));
    grid.Reset(1, 1);
    // The rectangle is a single point at the agent's own position, so the query is certain to meet
    // it.
    grid.AddItem(MakeCrowdHandle(CrowdHandleKind(7), 3, 1), NeighbourRect{5, 5, 5, 5});
    grid.AddItem(floor.Handle(other), NeighbourRect{5.5f, 4.5f, 6.5f, 5.5f});
    CrowdUpdateContext context = floor.crowd.MakeUpdateContext();
    // The job context normally points to the crowd's grid. This one replaces it, since the crowd's
    // own calls would not put a handle of this kind in.
    context.neighbourGrid = &grid;
    test::ConsoleCapture capture;
    CollectNeighbourObstacles(self, context);
    EXPECT_NE(capture.Text().find("CollectNeighbourObstacles. Unknown neighbour type 7"), std::string::npos) << capture.Text();
    // The unknown entry was added first, and the real neighbour must still be listed: it is passed
    // over and doesn't end the collection.
    EXPECT_EQ(floor.Neighbours(self), (std::vector<CrowdHandle>{floor.Handle(other)}));
}

// The update gathers its members: with no active agent nothing else happens (obstacles not even
// gathered); links being crossed enter the set; a whole update fills neighbours and walls.
TEST(CrowdUpdateEntry, GathersMembersAndOccupiedLinks)
{
    NeighbourFloor floor;
    const CrowdHandle box = floor.crowd.AddObstacle();
    floor.crowd.SetObstacleMotion(box, Vector3f(3, 0, 3), Vector3f::zero);
    floor.crowd.Update(0.1f);
    EXPECT_EQ(floor.crowd.GetActiveAgentCount(), 0);
    EXPECT_EQ(floor.crowd.GetActiveObstacleCount(), 0) << "obstacles alone are not gathered";

    CrowdAgent& a = floor.Add(Vector3f(1, 0, 1));
    CrowdAgent& b = floor.Add(Vector3f(1.8f, 0, 1));
    const CrowdHandle c = floor.Handle(floor.Add(Vector3f(8, 0, 8)));
    // Just the link is recorded, the agent's state isn't changed; the recorded link alone has to
    // bring it into the set.
    floor.crowd.SetAgentTraversalLink(floor.Handle(b), PolygonRef(0x1234));
    // An ordinary first corner, however close, keeps the walls (without corners the corridor's
    // target, here the agent's own point, would empty them).
    a.cornerCount = 1;
    a.cornerPositions[0] = Vector3f(1.05f, 0, 1);
    a.cornerFlags[0] = 0;
    floor.crowd.Update(0.1f);
    EXPECT_EQ(floor.crowd.GetActiveAgentCount(), 3);
    EXPECT_EQ(floor.crowd.GetActiveObstacleCount(), 1);
    EXPECT_TRUE(floor.crowd.IsLinkOccupied(PolygonRef(0x1234)));
    // The query reaches 1 x 2 + 0.5 = 2.5 from the agent. The second one is 0.8 away, the third
    // almost 10, so one neighbour is expected.
    EXPECT_EQ(floor.Neighbours(a), (std::vector<CrowdHandle>{floor.Handle(b)}));
    EXPECT_GT(a.boundary.segmentCount, 0) << "the floor's edge 1 away";
    EXPECT_EQ(a.boundary.polygon, a.corridor.GetFirstPolygon());

    floor.crowd.RemoveAgent(floor.Handle(b));
    floor.crowd.RemoveAgent(floor.Handle(a));
    floor.crowd.RemoveAgent(c);
    // There is no active agent now, so the update has little to do, but the link set must be
    // emptied all the same. A link left in it would stay occupied with nobody on it.
    floor.crowd.Update(0.1f);
    EXPECT_FALSE(floor.crowd.IsLinkOccupied(PolygonRef(0x1234))) << "the set is rebuilt every update";
}

// Phase 2's rules per agent: link agents and agents without avoidance list nobody; an end corner
// within range empties the walls; the walls are refreshed after a move of more than a quarter of
// the range (T 2, maxSpeed 1, r 0.5: range 1.5, refresh beyond 0.375) or a new first polygon.
TEST(CrowdNeighbourJob, NeighboursAndBoundaryRules)
{
    NeighbourFloor floor;
    CrowdAgent& walker = floor.Add(Vector3f(1, 0, 4));
    CrowdAgent& ender = floor.Add(Vector3f(1.5f, 0, 4.5f));
    CrowdAgent& linked = floor.Add(Vector3f(1.2f, 0, 4.8f));
    CrowdAgent& plain = floor.Add(Vector3f(1.8f, 0, 4.2f));
    plain.params.updateFlags = 0;
    linked.state = kAgentOnOffMeshLink;
    for (CrowdAgent* agent : {&walker, &ender, &linked, &plain})
    {
        // A plain corner about 3 away for everyone, so that no agent's walls are emptied because
        // of an end nearby; the one meant to have that gets its own corner below.
        agent->cornerCount = 1;
        agent->cornerFlags[0] = 0;
        agent->cornerPositions[0] = Vector3f(4, 0, 4);
    }
    ender.cornerFlags[0] = kAgentCornerEnd;
    ender.cornerPositions[0] = Vector3f(2.9f, 0, 4.5f); // 1.4 away
    // Marker values that show what the job does to an agent without avoidance: the count has to be
    // set back to 0, while the 77 has to survive.
    plain.neighbourCount = 5;
    plain.boundary.polygon = 77;
    floor.RunNeighbourJob();
    EXPECT_EQ(walker.neighbourCount, 3) << "link agents and agents without avoidance are still in the grid";
    EXPECT_EQ(linked.neighbourCount, 0);
    EXPECT_EQ(plain.neighbourCount, 0);
    EXPECT_EQ(plain.boundary.polygon, 77u) << "no avoidance: walls untouched";
    EXPECT_EQ(linked.boundary.polygon, 0u);
    EXPECT_EQ(ender.boundary.segmentCount, 0) << "end corner 1.4 < 1.5 away";
    EXPECT_EQ(ender.boundary.polygon, 0u);
    // Fatal, because the two segments are read right after. Their distances are stored squared, so
    // 1 and sqrt(2) appear as 1 and 2.
    ASSERT_EQ(walker.boundary.segmentCount, 2) << "the edge x = 0 of both quads: 1 and sqrt(2) away";
    EXPECT_EQ(walker.boundary.segments[0].distanceSq, 1.0f);
    EXPECT_FLOAT_EQ(walker.boundary.segments[1].distanceSq, 2.0f);
    EXPECT_EQ(walker.boundary.centre, walker.position);

    // 0.3 along z keeps the walls collected at the old point; 0.4 refreshes them.
    const Vector3f start = walker.position;
    // Just the position is changed, not the corridor, so the first polygon stays the same and the
    // distance rule alone decides. 0.3 is less than 0.375.
    walker.position = start + Vector3f(0, 0, 0.3f);
    floor.RunNeighbourJob();
    EXPECT_EQ(walker.boundary.centre, start);
    // The distance is taken from the point where the walls were last collected, not from the last
    // run: this is 0.1 further than before but 0.4 from the centre, beyond 0.375.
    walker.position = start + Vector3f(0, 0, 0.4f);
    floor.RunNeighbourJob();
    EXPECT_EQ(walker.boundary.centre, walker.position);
    // This agent hasn't moved, but emptying its walls left polygon 0, which differs from its first
    // polygon. That makes the job collect them again once the end is out of range.
    ender.cornerPositions[0] = Vector3f(3.1f, 0, 4.5f); // 1.6 away: kept
    floor.RunNeighbourJob();
    EXPECT_EQ(ender.boundary.polygon, ender.corridor.GetFirstPolygon());
}

// Members far away, very fast or not finite: registered in the border cells and found, or
// skipped, in bounded time.
TEST(CrowdUpdateEntry, FarFastAndNaNMembers)
{
    NeighbourFloor floor;
    CrowdAgent& far = floor.Add(Vector3f(1, 0, 1));
    CrowdAgent& farOther = floor.Add(Vector3f(2, 0, 1));
    CrowdAgent& fast = floor.Add(Vector3f(5, 0, 5));
    CrowdAgent& fastOther = floor.Add(Vector3f(6, 0, 5));
    CrowdAgent& bad = floor.Add(Vector3f(9, 0, 9));
    // The agents are added on the floor and only then moved, since the positions to be tried lie
    // far off the mesh. At 1.0e6 a float can still hold a step of 1, so the pair is exactly 1
    // apart and touching.
    far.position = Vector3f(1.0e6f, 0, 1.0e6f);
    farOther.position = Vector3f(1.0e6f + 1, 0, 1.0e6f);
    // Over T = 2 this sweeps 2.0e7 units and raises the mean width along x to about 4.0e6, while
    // cells along z stay at 1. The far pair is therefore extreme in z, about a million cells out.
    fast.velocity = Vector3f(1.0e7f, 0, 0);
    // Comparisons with NaN are false, so a test such as time > T would not drop a NaN time. The
    // agent's list must come out empty regardless.
    bad.position.x = std::numeric_limits<float>::quiet_NaN();
    floor.Collect();
    EXPECT_EQ(floor.Neighbours(far), (std::vector<CrowdHandle>{floor.Handle(farOther)}));
    EXPECT_EQ(floor.Neighbours(fastOther), (std::vector<CrowdHandle>{floor.Handle(fast)}));
    EXPECT_EQ(floor.Neighbours(bad), std::vector<CrowdHandle>{});
}
} // namespace MORIX_TEST_LOCAL
