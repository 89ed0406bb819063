using MorixEngine;

// On a bone of the skinned ribbon: turns it about its parent's z axis by degrees, plus
// degreesPerFrame for each frame since the scene loaded up to turnFrames, from the count of
// its updates rather than the time, so that the pose of the scene's screenshot is known.
public class SampleBoneTurner : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public float degrees;
    public float degreesPerFrame;
    public int turnFrames;

    int m_Updates;

    void Update()
    {
        if (m_Updates < turnFrames)
            ++m_Updates;
        transform.localRotation = Quaternion.Euler(0.0f, 0.0f, degrees + degreesPerFrame * m_Updates);
    }
}
