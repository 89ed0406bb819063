using MorixEngine;

// Changes the lights of its scene at the scene's frame atFrame (counted by its updates, so the
// frame is known): the first point light on layer 0 takes pointColor and pointRange, the first
// spot light there spotAngle, all through the script Light class.
public class SampleLightChanges : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public int atFrame = 1;
    public Color pointColor = new Color(1, 1, 1, 1);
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
        points[0].color = pointColor;
        points[0].range = pointRange;
        spots[0].spotAngle = spotAngle;
        Color c = points[0].color;
        Debug.Log("SampleGame: the lights changed at frame " + m_Updates + " of the scene: point colour " + c.r + " " + c.g + " " + c.b +
                  ", range " + points[0].range + ", spot angle " + spots[0].spotAngle);
    }
}
