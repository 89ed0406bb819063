using MorixEngine;

// On the falling box of the builder's physics scene: says in the log the first time each of the
// six collision and trigger messages arrives. After resting on the ground for 25 steps the box is
// put back above the trigger zone, so that it leaves the ground and meets the zone again.
public class SamplePhysicsWatcher : MonoBehaviour
{
    int heard;
    int stays;

    void Note(int bit, string message)
    {
        if ((heard & bit) != 0)
            return;
        heard |= bit;
        Debug.Log("physics message " + message + " on " + name);
    }

    void OnCollisionEnter() { Note(1, "OnCollisionEnter"); }

    void OnCollisionStay()
    {
        Note(2, "OnCollisionStay");
        if (++stays == 25)
            transform.position = new Vector3(0.0f, 5.0f, 0.0f);
    }

    void OnCollisionExit() { Note(4, "OnCollisionExit"); }
    void OnTriggerEnter() { Note(8, "OnTriggerEnter"); }
    void OnTriggerStay() { Note(16, "OnTriggerStay"); }
    void OnTriggerExit() { Note(32, "OnTriggerExit"); }
}
