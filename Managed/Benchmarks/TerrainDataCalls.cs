// A terrain asset's heights and weights crossing from and to scripts, against the native calls.
using MorixEngine;

namespace Morix.Benchmarks
{
    public static class TerrainDataCalls
    {
        // A block of heights filled, then written count times.
        public static int WriteHeights(TerrainData data, int size, int count)
        {
            float[,] heights = new float[size, size];
            for (int r = 0; r < size; ++r)
                for (int c = 0; c < size; ++c)
                    heights[r, c] = ((r * 31 + c * 17) % 1000) / 1000.0f;
            for (int i = 0; i < count; ++i)
                data.SetHeights(0, 0, heights);
            return count;
        }

        // The weights of a block as a new array, count times.
        public static int ReadAlphamaps(TerrainData data, int size, int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
                total += data.GetAlphamaps(0, 0, size, size).Length;
            return total;
        }
    }
}
