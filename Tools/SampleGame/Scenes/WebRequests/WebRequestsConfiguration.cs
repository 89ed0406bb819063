using MorixEngine;

// What the builder sets on the web-request scene's script.
public static partial class SampleGameConfiguration
{
    public static void ConfigureWebRequests(SampleWebRequests script, string settings)
    {
        script.settings = settings;
    }
}
