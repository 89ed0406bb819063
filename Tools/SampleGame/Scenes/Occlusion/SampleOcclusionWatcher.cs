using MorixEngine;

// On a cube of the occlusion scene: logs when it becomes visible to a camera and when it stops
// being seen, so a run tells what the occlusion culling drew; and keeps a culling group of one
// sphere about the cube, aimed at the main camera, whose visibility changes it logs as well:
// the group is culled with the same baked data, so its sphere follows the door too.
public class SampleOcclusionWatcher : MonoBehaviour
{
    CullingGroup m_Group;
    BoundingSphere[] m_Spheres;

    void Start()
    {
        Camera camera = Camera.main;
        if (camera == null)
        {
            Debug.LogError("SampleGame: " + gameObject.name + " finds no main camera for its culling group");
            return;
        }
        // The sphere through the corners of the cube of half-size 1, at the cube's scale.
        m_Spheres = new BoundingSphere[] { new BoundingSphere(transform.position, transform.lossyScale.x * 1.7320508f) };
        m_Group = new CullingGroup();
        m_Group.targetCamera = camera;
        m_Group.SetBoundingSpheres(m_Spheres);
        m_Group.SetBoundingSphereCount(1);
        m_Group.onStateChanged = OnSphereStateChanged;
    }

    void OnSphereStateChanged(CullingGroupEvent sphere)
    {
        if (sphere.hasBecomeVisible)
            Debug.Log("SampleGame: the culling group's sphere of " + gameObject.name + " became visible");
        else if (sphere.hasBecomeInvisible)
            Debug.Log("SampleGame: the culling group's sphere of " + gameObject.name + " became invisible");
    }

    void OnDestroy()
    {
        if (m_Group != null)
            m_Group.Dispose();
        m_Group = null;
    }

    void OnBecameVisible()
    {
        Debug.Log("SampleGame: " + gameObject.name + " became visible");
    }

    void OnBecameInvisible()
    {
        Debug.Log("SampleGame: " + gameObject.name + " became invisible");
    }
}
