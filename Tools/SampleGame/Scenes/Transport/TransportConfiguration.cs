using MorixEngine;

// What the builder sets on the transport scene's host and joiner scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureTransport(SampleTransportSide script, string settings, string otherCube)
    {
        script.settings = settings;
        script.otherCube = otherCube;
    }
}
