using MorixEngine;

// What the builder sets on the CustomTexture scenes' scripts.
public static partial class SampleGameConfiguration
{
    // The zones' centre x, centre y, size x and size y each.
    public static void ConfigureCustomTexture(SampleCustomTexture script, string zones)
    {
        script.zones = Numbers(zones).ToArray();
    }
}
