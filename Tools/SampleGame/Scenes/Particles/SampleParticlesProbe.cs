using System.Globalization;
using MorixEngine;

// In the particles scene: wakes the particle system's game object (stored inactive) in its
// first update, so that the system plays from a frame of the scene's capture frame rate rather
// than from the load's frame, whose time step is the clock's; at the scene's last frame (its
// frames-th update), after every Update, logs each particle as the particle system hands it to
// scripts (its position, current size and current colour, and its age), the line's positions and
// the trail's points (oldest first), one line each, so that the log checks hold them to the scene
// file's model.
public class SampleParticlesProbe : MonoBehaviour
{
    // Written by the builder: the scene's frames and the particle system's game object.
    public int frames;
    public GameObject particles;

    int m_Updates;

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    static string Point(Vector3 p) { return Number(p.x) + " " + Number(p.y) + " " + Number(p.z); }

    void Update()
    {
        ++m_Updates;
        if (m_Updates == 1)
            particles.SetActive(true);
    }

    void LateUpdate()
    {
        if (m_Updates != frames)
            return;
        ParticleSystem system = particles.GetComponent<ParticleSystem>();
        ParticleSystem.Particle[] alive = new ParticleSystem.Particle[system.particleCount];
        int read = system.GetParticles(alive);
        for (int i = 0; i < read; ++i)
        {
            ParticleSystem.Particle particle = alive[i];
            Color32 colour = particle.GetCurrentColor(system);
            Debug.Log("SampleGame: particles particle " + i + " of " + read + ": " + Point(particle.position) + " size " +
                      Number(particle.GetCurrentSize(system)) + " colour " + colour.r + " " + colour.g + " " + colour.b + " " + colour.a +
                      " age " + Number(particle.startLifetime - particle.remainingLifetime));
        }
        LineRenderer line = GameObject.Find("Line").GetComponent<LineRenderer>();
        Vector3[] points = new Vector3[line.positionCount];
        int count = line.GetPositions(points);
        for (int i = 0; i < count; ++i)
            Debug.Log("SampleGame: particles line point " + i + " of " + count + ": " + Point(points[i]));
        TrailRenderer trail = GameObject.Find("Mover").GetComponent<TrailRenderer>();
        Vector3[] recorded = new Vector3[trail.positionCount];
        int kept = trail.GetPositions(recorded);
        for (int i = 0; i < kept; ++i)
            Debug.Log("SampleGame: particles trail point " + i + " of " + kept + ": " + Point(recorded[i]));
        Debug.Log("SampleGame: particles probe at frame " + m_Updates + " of the scene: " + count + " line points, " + kept + " trail points");
    }
}
