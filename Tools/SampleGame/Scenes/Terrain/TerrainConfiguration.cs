using System.Globalization;
using MorixEngine;

// What the builder sets on the terrain scene's scripts.
public static partial class SampleGameConfiguration
{
    static float[] TerrainNumbers(string text)
    {
        string[] words = text.Split(new char[] {' '}, System.StringSplitOptions.RemoveEmptyEntries);
        float[] values = new float[words.Length];
        for (int i = 0; i < words.Length; ++i)
            values[i] = float.Parse(words[i], CultureInfo.InvariantCulture);
        return values;
    }

    public static void ConfigureTerrainProbe(SampleTerrainProbe probe, int frames, string points, string ray)
    {
        probe.frames = frames;
        probe.points = TerrainNumbers(points);
        probe.ray = TerrainNumbers(ray);
    }
}
