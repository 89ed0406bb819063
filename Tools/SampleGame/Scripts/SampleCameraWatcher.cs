using MorixEngine;

// On the scene's camera: counts the camera's messages of each frame it renders and notes
// whether they came in their order (pre-cull, pre-render, post-render). A culling group aimed
// at the camera watches a sphere in front of it and one behind it: each cull of the camera
// reports their changes, so the one in front becomes visible with the first render (logged)
// and the one behind never does.
public class SampleCameraWatcher : MonoBehaviour
{
    internal int preCulls;
    internal int preRenders;
    internal int postRenders;
    internal bool outOfOrder;
    internal int frontBecameVisible;
    internal int behindBecameVisible;
    internal int groupEvents;
    CullingGroup m_Group;
    BoundingSphere[] m_Spheres;

    void Start()
    {
        Vector3 forward = transform.forward * 5.0f;
        m_Spheres = new BoundingSphere[] {new BoundingSphere(transform.position + forward, 0.5f), new BoundingSphere(transform.position - forward, 0.5f)};
        m_Group = new CullingGroup();
        m_Group.targetCamera = GetComponent<Camera>();
        m_Group.SetBoundingSpheres(m_Spheres);
        m_Group.onStateChanged = OnSphereStateChanged;
    }

    void OnSphereStateChanged(CullingGroupEvent sphere)
    {
        ++groupEvents;
        if (!sphere.hasBecomeVisible)
            return;
        if (sphere.index != 0)
            ++behindBecameVisible;
        else if (++frontBecameVisible == 1)
            Debug.Log("SampleGame: the culling group's sphere in front of the camera became visible");
    }

    void OnDestroy()
    {
        if (m_Group != null)
            m_Group.Dispose();
        m_Group = null;
    }

    void OnPreCull()
    {
        outOfOrder |= preCulls != postRenders;
        ++preCulls;
    }

    void OnPreRender()
    {
        ++preRenders;
        outOfOrder |= preRenders != preCulls;
    }

    void OnPostRender()
    {
        ++postRenders;
        outOfOrder |= postRenders != preRenders;
    }
}
