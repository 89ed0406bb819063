// Navigation queries asked from scripts, against the same queries made natively.
using MorixEngine;
using MorixEngine.AI;

namespace Morix.Benchmarks
{
    public static class NavMeshQueries
    {
        // count sampled positions around the points, in turn; the number found.
        public static int SampleLoop(Vector3[] points, int count, float maxDistance)
        {
            int found = 0;
            NavMeshHit hit;
            for (int i = 0; i < count; ++i)
                if (NavMesh.SamplePosition(points[i % points.Length], out hit, maxDistance, NavMesh.AllAreas))
                    ++found;
            return found;
        }
    }
}
