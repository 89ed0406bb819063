using MorixEngine;
using MorixEngine.Rendering;

// Changes the lighting of its scene at the scene's frame atFrame (counted by its updates, so the
// frame is known): the flat ambient light takes ambientLight through RenderSettings, and when
// setsAmbientProbe is 1 the custom ambient mode then lights every direction by the linear colour
// ambientProbe through RenderSettings.ambientProbe in its place; the first point light on layer 0
// takes pointColor, pointIntensity and pointRange, the first spot light there spotAngle, through
// the script Light class. The current quality level's four-cascade splits change too (the
// scene's shadows use one cascade, so nothing drawn shows them). When it starts it gives the
// spot light's smooth edge, spotInnerAngle, to the global "_SpotInnerAngle" that the deferred
// paths' lighting shaders read (the forward passes read the lit material's own).
public class SampleLightChanges : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public int atFrame = 1;
    public Color ambientLight = new Color(0, 0, 0, 1);
    public int setsAmbientProbe = 0;
    public Color ambientProbe = new Color(0, 0, 0, 1);
    public Color pointColor = new Color(1, 1, 1, 1);
    public float pointIntensity = 1;
    public float pointRange = 10;
    public float spotAngle = 30;
    public float spotInnerAngle = 0;

    int m_Updates;

    void Start()
    {
        Shader.SetGlobalFloat("_SpotInnerAngle", spotInnerAngle);
    }

    void Update()
    {
        ++m_Updates;
        if (m_Updates != atFrame)
            return;
        Light[] points = Light.GetLights(LightType.Point, 0);
        Light[] spots = Light.GetLights(LightType.Spot, 0);
        if (points.Length == 0 || spots.Length == 0)
        {
            Debug.LogError("SampleGame: the light changes found " + points.Length + " point and " + spots.Length + " spot lights");
            return;
        }
        RenderSettings.ambientLight = ambientLight;
        string probeText = "";
        if (setsAmbientProbe != 0)
        {
            var probe = new SphericalHarmonicsL2();
            probe.AddAmbientLight(ambientProbe);
            RenderSettings.ambientMode = AmbientMode.Custom;
            RenderSettings.ambientProbe = probe;
            SphericalHarmonicsL2 read = RenderSettings.ambientProbe;
            probeText = ", ambient probe " + read[0, 0] + " " + read[1, 0] + " " + read[2, 0];
            for (int channel = 0; channel < 3; ++channel)
                for (int coefficient = 0; coefficient < 9; ++coefficient)
                    if (read[channel, coefficient] != probe[channel, coefficient])
                        Debug.LogError("SampleGame: the ambient probe's coefficient " + channel + ", " + coefficient + " read back as " +
                                       read[channel, coefficient] + " of " + probe[channel, coefficient]);
        }
        Vector3 splits = new Vector3(0.1f, 0.3f, 0.6f);
        QualitySettings.shadowCascade4Split = splits;
        if (QualitySettings.shadowCascade4Split != splits)
            Debug.LogError("SampleGame: the quality level's cascade splits read back as " + QualitySettings.shadowCascade4Split);
        points[0].color = pointColor;
        points[0].intensity = pointIntensity;
        points[0].range = pointRange;
        spots[0].spotAngle = spotAngle;
        Color c = points[0].color;
        Color a = RenderSettings.ambientSkyColor;
        Debug.Log("SampleGame: the lights changed at frame " + m_Updates + " of the scene: ambient " + a.r + " " + a.g + " " + a.b + probeText +
                  ", point colour " + c.r + " " + c.g + " " + c.b + ", intensity " + points[0].intensity + ", range " + points[0].range +
                  ", spot angle " + spots[0].spotAngle + ", quality " + QualitySettings.names[QualitySettings.GetQualityLevel()]);
    }
}
