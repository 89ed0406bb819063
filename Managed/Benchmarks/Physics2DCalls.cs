using MorixEngine;

namespace Morix.Benchmarks
{
    // Scripts' 2D ray casts in a loop: the single form and the caller's-array form, each count
    // times along +x from the origin; the hits' distances summed so the loop does its work.
    public static class Physics2DCalls
    {
        public static float Raycasts(int count)
        {
            float sum = 0.0f;
            Vector2 origin = new Vector2(0.0f, 0.0f);
            Vector2 direction = new Vector2(1.0f, 0.0f);
            for (int i = 0; i < count; ++i)
                sum += Physics2D.Raycast(origin, direction, 100.0f, -1).distance;
            return sum;
        }

        static readonly RaycastHit2D[] s_Hits = new RaycastHit2D[4];

        public static float RaycastsNonAlloc(int count)
        {
            float sum = 0.0f;
            Vector2 origin = new Vector2(0.0f, 0.0f);
            Vector2 direction = new Vector2(1.0f, 0.0f);
            for (int i = 0; i < count; ++i)
                sum += Physics2D.RaycastNonAlloc(origin, direction, s_Hits, 100.0f, -1);
            return sum;
        }
    }
}
