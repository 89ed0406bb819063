using MorixEngine;

namespace Morix.Benchmarks
{
    // Scene rays cast from C#, as a game's script casts them.
    public static class PhysicsQueries
    {
        // The hits of count rays from origin along direction (100 units).
        public static int Raycasts(int count, Vector3 origin, Vector3 direction)
        {
            int hits = 0;
            RaycastHit hit;
            for (int i = 0; i < count; ++i)
                if (Physics.Raycast(origin, direction, out hit, 100.0f))
                    ++hits;
            return hits;
        }
    }
}
