// The crowd's two off-mesh link passes for 1,000 agents, 100 of them being carried over links
// and 900 walking towards a link corner still out of reach, against the same state updates
// written as one plain loop over the same agent and traversal records. The links are long enough
// that no agent reaches an end while the row runs, so both sides do the same work every pass.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Two LinkAgents objects built alike hold the agents, so the engine's passes and PlainPasses start
// from the same numbers. The first row drives both through RunPairedRow, the engine side by
// TriggerOffMeshLinks and then TraverseOffMeshLinks, and afterwards compares the carried agents'
// positions. The second row times PlainPasses alone on a set of its own. Nothing is reset between
// passes: each carried agent's travelled distance keeps growing, which is why the links are so
// long.
constexpr int kAgents = 1000;
constexpr float kStep = 1.0f / 60.0f;

struct LinkAgents
{
    LinkAgents() : agents(kAgents), traversals(kAgents), active(kAgents)
    {
        for (int i = 0; i < kAgents; ++i)
        {
            // The list of active agents is the identity, so a position in it is also the agent's
            // index in both records.
            active[size_t(i)] = i;
            CrowdAgent& agent = agents[size_t(i)];
            // Radii run from 0.3 to 0.399, so the reach in the trigger test and the length of the
            // entry leg differ between agents.
            agent.params.radius = 0.3f + 0.001f * float(i % 100);
            agent.params.maxSpeed = 3.5f;
            agent.params.updateFlags = kAutoTraverseOffMeshLink;
            agent.position = Vector3f(float(i % 40), 0.0f, float(i / 40));
            OffMeshTraversal& traversal = traversals[size_t(i)];
            traversal = OffMeshTraversal{};
            if (i % 10 == 0)
            {
                agent.state = kAgentOnOffMeshLink;
                traversal.startPosition = agent.position;
                traversal.linkStart = agent.position + Vector3f(0.5f, 0.0f, 0.0f);
                // A carried agent gains 2 * 3.5 / 60, about 0.117 units, a pass, so a million
                // units last for roughly eight million passes. linkLength below has to match this
                // distance, as the blend divides by it.
                traversal.linkEnd = traversal.linkStart + Vector3f(1.0e6f, 0.0f, 0.0f);
                // The + 1 keeps agent 0's link from being 0, which PlainPasses takes as having no
                // link and skips.
                traversal.link = PolygonRef(i + 1);
                traversal.linkLength = 1.0e6f;
            }
            else
            {
                agent.state = kAgentWalking;
                agent.cornerCount = 2;
                agent.cornerPositions[0] = agent.position + Vector3f(4.0f, 0.0f, 0.0f);
                agent.cornerPositions[1] = agent.position + Vector3f(10.0f, 0.0f, 0.0f);
                // Only the last corner's flag is tested. At 10 units its squared distance is 100,
                // against at most about 0.81 for the reach, so these agents stay in the walking
                // state.
                agent.cornerFlags[1] = kAgentCornerOffMeshLink;
                agent.velocity = Vector3f(3.5f, 0.0f, 0.0f);
            }
        }
    }
    // The set holds bare pointers into the three vectors, so this object must outlive it and the
    // vectors must not be resized meanwhile.
    CrowdAgentSet Set() { return CrowdAgentSet{agents.data(), traversals.data(), active.data(), kAgents}; }

    std::vector<CrowdAgent> agents;
    std::vector<OffMeshTraversal> traversals;
    std::vector<int32_t> active;
};

Vector3f Blend(const Vector3f& a, const Vector3f& b, float u) { return a * (1.0f - u) + b * u; }

// The two passes' updates for agents that neither take nor leave a link, in one loop.
void PlainPasses(LinkAgents& set, float deltaTime)
{
    for (int i = 0; i < kAgents; ++i)
    {
        CrowdAgent& agent = set.agents[size_t(i)];
        OffMeshTraversal& traversal = set.traversals[size_t(i)];
        if (agent.state != kAgentOnOffMeshLink)
        {
            // The count is tested first because an agent without corners would otherwise index the
            // flags at -1.
            if (agent.cornerCount > 0 && (agent.cornerFlags[agent.cornerCount - 1] & kAgentCornerOffMeshLink) != 0)
            {
                const float d2 = SqrMagnitude(agent.cornerPositions[agent.cornerCount - 1] - agent.position);
                // Squares are compared to spare a root. An agent triggers when the corner is
                // within 2.25 radii, or when this step's travel would cover the remaining
                // distance.
                const float reach = 2.25f * agent.params.radius;
                if (reach * reach > d2 || deltaTime * deltaTime * SqrMagnitude(agent.velocity) > d2)
                    agent.state = kAgentAtOffMeshLink;
                else if (agent.state == kAgentAtOffMeshLink)
                    agent.state = kAgentWalking;
            }
            continue;
        }
        if ((agent.agentFlags & kAgentStopped) != 0 || traversal.link == 0 || (agent.params.updateFlags & kAutoTraverseOffMeshLink) == 0)
            continue;
        traversal.traversedDistance += 2.0f * agent.params.maxSpeed * deltaTime;
        const float length = traversal.linkLength;
        const float t = traversal.traversedDistance;
        // The entry leg takes at most 15% of the link: with radius 0.3 it is 0.675 here, while a
        // link of length 2 would give 0.3. At 0.117 a pass, the sixth pass (0.7) is the first on
        // the link itself.
        const float entry = std::fmin(0.15f * length, 2.25f * agent.params.radius);
        Vector3f direction;
        if (t < entry)
        {
            agent.position = Blend(traversal.startPosition, traversal.linkStart, t / entry);
            direction = traversal.linkStart - traversal.startPosition;
        }
        else
        {
            agent.position = Blend(traversal.linkStart, traversal.linkEnd, (t - entry) / (length - entry));
            direction = traversal.linkEnd - traversal.linkStart;
        }
        const float lengthSquared = SqrMagnitude(direction);
        // When both ends of a leg coincide the direction stays zero, and so does the velocity,
        // instead of being divided by zero.
        if (lengthSquared != 0.0f)
            direction = direction / std::sqrt(lengthSquared);
        agent.velocity = direction * agent.params.maxSpeed;
        agent.newVelocity = agent.velocity;
    }
}

void OffMeshLinkPassesMorix(benchmark::State& state)
{
    LinkAgents engineSet, peerSet;
    CrowdSimulation crowd;
    if (!crowd.Init(1))
    {
        state.SkipWithError("the crowd did not start");
        return;
    }
    // agentSet and the context below point at the same vectors of engineSet, so both passes change
    // the same agents.
    const CrowdAgentSet agentSet = engineSet.Set();
    CrowdUpdateContext context{};
    context.agents = engineSet.agents.data();
    context.activeAgents = engineSet.active.data();
    context.activeAgentCount = kAgents;
    bench::RunPairedRow(
        state,
        [&] {
            TriggerOffMeshLinks(agentSet, crowd, kStep);
            TraverseOffMeshLinks(context, agentSet, crowd, kStep);
            benchmark::DoNotOptimize(engineSet.agents.back().position);
        },
        [&] {
            PlainPasses(peerSet, kStep);
            benchmark::DoNotOptimize(peerSet.agents.back().position);
        });
    // Both sides moved their agents alike.
    for (int i = 0; i < kAgents; i += 10)
        if (engineSet.agents[size_t(i)].position != peerSet.agents[size_t(i)].position)
        {
            // The step of 10 picks exactly the carried agents. The check relies on both sides
            // having run the same number of passes, since the positions follow from the summed
            // distance.
            state.SkipWithError("the engine's passes and the plain loop disagree");
            return;
        }
}

void OffMeshLinkPassesPeer(benchmark::State& state)
{
    LinkAgents set;
    for (auto _ : state)
    {
        PlainPasses(set, kStep);
        benchmark::DoNotOptimize(set.agents.back().position);
    }
}
} // namespace

// With manual time the library reports the times handed to it, not that of the whole loop, which
// here holds the work of both sides.
BENCHMARK(OffMeshLinkPassesMorix)->Name("OffMeshLinkPasses1000/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(OffMeshLinkPassesPeer)->Name("OffMeshLinkPasses1000/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
