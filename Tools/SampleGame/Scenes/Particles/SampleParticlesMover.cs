using MorixEngine;

// On the particles scene's cube: circles the centre in the view plane, at startAngle +
// k x degreesPerFrame degrees in its k-th update (the scene's frame k), so that the trail it
// leaves is known from the frame count alone.
public class SampleParticlesMover : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public Vector3 center;
    public float radius;
    public float startAngle;
    public float degreesPerFrame;

    int m_Updates;

    void Update()
    {
        ++m_Updates;
        float angle = (startAngle + m_Updates * degreesPerFrame) * Mathf.Deg2Rad;
        transform.position = center + new Vector3(Mathf.Cos(angle), Mathf.Sin(angle), 0.0f) * radius;
    }
}
