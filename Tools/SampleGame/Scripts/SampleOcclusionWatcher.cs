using MorixEngine;

// On a cube of the occlusion scene: logs when it becomes visible to a camera and when it stops
// being seen, so a run tells what the occlusion culling drew.
public class SampleOcclusionWatcher : MonoBehaviour
{
    void OnBecameVisible()
    {
        Debug.Log("SampleGame: " + gameObject.name + " became visible");
    }

    void OnBecameInvisible()
    {
        Debug.Log("SampleGame: " + gameObject.name + " became invisible");
    }
}
