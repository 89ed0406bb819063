using MorixEngine;

// Changes the lighting of its scene at the scene's frame atFrame (counted by its updates, so the
// frame is known): the flat ambient light takes ambientLight through RenderSettings, the first
// point light on layer 0 takes pointColor, pointIntensity and pointRange, the first spot light
// there spotAngle, through the script Light class.
public class SampleLightChanges : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public int atFrame = 1;
    public Color ambientLight = new Color(0, 0, 0, 1);
    public Color pointColor = new Color(1, 1, 1, 1);
    public float pointIntensity = 1;
    public float pointRange = 10;
    public float spotAngle = 30;

    int m_Updates;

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
        points[0].color = pointColor;
        points[0].intensity = pointIntensity;
        points[0].range = pointRange;
        spots[0].spotAngle = spotAngle;
        Color c = points[0].color;
        Color a = RenderSettings.ambientSkyColor;
        Debug.Log("SampleGame: the lights changed at frame " + m_Updates + " of the scene: ambient " + a.r + " " + a.g + " " + a.b + ", point colour " +
                  c.r + " " + c.g + " " + c.b + ", intensity " + points[0].intensity + ", range " + points[0].range + ", spot angle " +
                  spots[0].spotAngle);
    }
}
