using MorixEngine;

// What the builder sets on the Particles scenes' scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureParticlesMover(SampleParticlesMover mover, float x, float y, float z, float radius, float startAngle,
                                               float degreesPerFrame)
    {
        mover.center = new Vector3(x, y, z);
        mover.radius = radius;
        mover.startAngle = startAngle;
        mover.degreesPerFrame = degreesPerFrame;
    }

    public static void ConfigureParticlesProbe(SampleParticlesProbe probe, int frames, GameObject particles)
    {
        probe.frames = frames;
        probe.particles = particles;
    }
}
