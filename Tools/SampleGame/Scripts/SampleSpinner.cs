using MorixEngine;

// On the drawn cube: turns it about the world's Y axis by a fixed angle a frame, from the frame
// count rather than the time, so that the picture of frame N is known without timing; counts
// the times the cube became visible.
public class SampleSpinner : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public float degreesPerFrame;

    internal int becameVisible;

    void Update()
    {
        transform.rotation = Quaternion.Euler(0.0f, Time.frameCount * degreesPerFrame, 0.0f);
    }

    void OnBecameVisible()
    {
        ++becameVisible;
    }
}
