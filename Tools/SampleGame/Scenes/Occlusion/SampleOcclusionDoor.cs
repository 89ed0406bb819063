using MorixEngine;

// On the door of the occlusion scene, beside its OcclusionPortal: closes the portal at the
// scene's frame closeAtFrame (counted by its updates, so the frame is known), after which the
// cubes behind the door are culled for every camera.
public class SampleOcclusionDoor : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public int closeAtFrame = 1;

    int m_Updates;

    void Update()
    {
        ++m_Updates;
        if (m_Updates != closeAtFrame)
            return;
        OcclusionPortal portal = GetComponent<OcclusionPortal>();
        portal.open = false;
        Debug.Log("SampleGame: the door's portal closed at frame " + m_Updates + " of the scene, open " + (portal.open ? "true" : "false"));
    }
}
