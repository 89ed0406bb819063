using MorixEngine;

// What the builder sets on the LightChanges scenes' scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureLightChanges(SampleLightChanges script, int atFrame, float ambientR, float ambientG, float ambientB, float r, float g,
                                             float b, float pointIntensity, float pointRange, float spotAngle, float spotInnerAngle)
    {
        script.spotInnerAngle = spotInnerAngle;
        script.atFrame = atFrame;
        script.ambientLight = new Color(ambientR, ambientG, ambientB, 1);
        script.pointColor = new Color(r, g, b, 1);
        script.pointIntensity = pointIntensity;
        script.pointRange = pointRange;
        script.spotAngle = spotAngle;
    }

    // The linear colour the changes' custom ambient probe lights every direction with.
    public static void ConfigureLightChangesProbe(SampleLightChanges script, float r, float g, float b)
    {
        script.setsAmbientProbe = 1;
        script.ambientProbe = new Color(r, g, b, 1);
    }
}
