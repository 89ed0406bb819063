using System.Globalization;
using MorixEngine;
using MorixEngine.AI;

// An obstacle's properties set and read back from a script, answered as text (floats in
// round-trip form).
public static class NavMeshObstacleScripts
{
    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

    // Height, size and radius; the carving settings, centre and velocity; then the shape, which
    // fits the capsule's defaults on an object without a renderer.
    public static string RoundTrip(NavMeshObstacle obstacle)
    {
        obstacle.height = 3f;
        string text = F(obstacle.height);
        obstacle.size = new Vector3(1f, 2f, 3f);
        text += " " + V(obstacle.size);
        obstacle.radius = 0f;
        text += " " + F(obstacle.radius);
        obstacle.carving = true;
        obstacle.carveOnlyStationary = false;
        obstacle.carvingMoveThreshold = 0.25f;
        obstacle.carvingTimeToStationary = 2f;
        obstacle.center = new Vector3(0.5f, 1f, -1f);
        obstacle.velocity = new Vector3(1f, 0f, 2f);
        text += " " + (obstacle.carving ? "1" : "0") + " " + (obstacle.carveOnlyStationary ? "1" : "0");
        text += " " + F(obstacle.carvingMoveThreshold) + " " + F(obstacle.carvingTimeToStationary);
        text += " " + V(obstacle.center) + " " + V(obstacle.velocity);
        obstacle.shape = NavMeshObstacleShape.Capsule;
        obstacle.FitExtents();
        text += " " + (int)obstacle.shape + " " + V(obstacle.size) + " " + V(obstacle.center);
        return text;
    }
}
