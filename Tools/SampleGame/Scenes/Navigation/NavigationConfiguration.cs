using System.Globalization;
using MorixEngine;

// What the builder sets on the navigation scene's script.
public static partial class SampleGameConfiguration
{
    static float[] NavigationNumbers(string text)
    {
        string[] words = text.Split(new char[] {' '}, System.StringSplitOptions.RemoveEmptyEntries);
        float[] values = new float[words.Length];
        for (int i = 0; i < words.Length; ++i)
            values[i] = float.Parse(words[i], CultureInfo.InvariantCulture);
        return values;
    }

    // The build's settings (radius, height, climb, slope, minimum region area, cell size, tile
    // size), its bounds (centre, size) and the route (start, target).
    public static void ConfigureNavigation(SampleNavigation script, int checkedFrame, int agentEnabled, int updateRotation, string settings, string bounds, string route)
    {
        script.checkedFrame = checkedFrame;
        script.agentEnabled = agentEnabled != 0;
        script.updateRotation = updateRotation != 0;
        script.settings = NavigationNumbers(settings);
        script.bounds = NavigationNumbers(bounds);
        script.route = NavigationNumbers(route);
    }
}
