using MorixEngine;

// What the builder sets on the RealtimeGI scenes' scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureGISurfaceChanges(SampleGISurfaceChanges script, int emissionAtFrame, int emissionPatch, float er, float eg, float eb,
                                                 int colourAtFrame, int colourPatch, float r, float g, float b)
    {
        script.emissionAtFrame = emissionAtFrame;
        script.emissionPatch = emissionPatch;
        script.emission = new Color(er, eg, eb, 1);
        script.colourAtFrame = colourAtFrame;
        script.colourPatch = colourPatch;
        script.colour = new Color(r, g, b, 1);
    }
}
