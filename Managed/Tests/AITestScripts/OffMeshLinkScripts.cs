using System.Globalization;
using MorixEngine;
using MorixEngine.AI;

// A link component's properties set and read back from a script, answered as text.
public static class OffMeshLinkScripts
{
    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string B(bool v) { return v ? "1" : "0"; }

    // The ends, the settings, the area under both of its names, then an end cleared.
    public static string RoundTrip(OffMeshLink link, Transform start, Transform end)
    {
        link.startTransform = start;
        link.endTransform = end;
        string text = B(link.startTransform == start) + " " + B(link.endTransform == end);
        link.costOverride = 2.5f;
        link.biDirectional = false;
        link.activated = false;
        link.autoUpdatePositions = true;
        link.area = 4;
        text += " " + F(link.costOverride) + " " + B(link.biDirectional) + " " + B(link.activated) + " " + B(link.autoUpdatePositions);
        text += " " + link.area + " " + link.navMeshLayer + " " + B(link.occupied);
        link.navMeshLayer = 6;
        text += " " + link.area;
        link.startTransform = null;
        text += " " + B(link.startTransform == null);
        link.UpdatePositions();
        return text;
    }
}
