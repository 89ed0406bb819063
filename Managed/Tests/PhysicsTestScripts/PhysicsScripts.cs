using System.Globalization;
using MorixEngine;

// Game scripts that use the physics module's classes, for the physics tests. Each writes what it
// hears into the script log as "<game object name>.<what>".

// Steps the scene from inside its own collision message (the step refuses and warns).
public class SimulateInCollisionScript : MonoBehaviour
{
    void OnCollisionEnter(Collision collision)
    {
        ScriptLog.Add(name + ".enter");
        Physics.autoSimulation = false;
        Physics.Simulate(0.02f);
    }
}

// What the Collision shows this side: the other side's body (or "none") and collider, the
// relative velocity, the first contact's normal and the contact count.
public class CollisionReportScript : MonoBehaviour
{
    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string F(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    void OnCollisionEnter(Collision collision)
    {
        ContactPoint[] contacts = collision.contacts;
        ScriptLog.Add(name + " body=" + (collision.rigidbody != null ? collision.rigidbody.name : "none") + " collider=" +
                      (collision.collider != null ? collision.collider.name : "none") + " v=" + F(collision.relativeVelocity) +
                      " n=" + (contacts.Length > 0 ? F(contacts[0].normal) : "-") + " count=" + contacts.Length + ";");
    }
}

// Disables the collider that stays in this trigger.
public class DisableInTriggerStayScript : MonoBehaviour
{
    void OnTriggerStay(Collider other)
    {
        ScriptLog.Add(name + ".tstay " + other.name + ";");
        other.enabled = false;
    }
}

// Each controller hit as "<name>.hit <collider> p=<point> n=<normal> d=<move direction>
// l=<move length>;".
public class ControllerHitLogScript : MonoBehaviour
{
    static string F(float value) { return value.ToString("F3", CultureInfo.InvariantCulture); }
    static string F(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        ScriptLog.Add(name + ".hit " + (hit.collider != null ? hit.collider.name : "none") + " p=" + F(hit.point) + " n=" + F(hit.normal) +
                      " d=" + F(hit.moveDirection) + " l=" + F(hit.moveLength) + " c=" + (hit.controller != null ? hit.controller.name : "none") +
                      ";");
    }
}

// Switches its controller off at the first hit it hears.
public class DisableControllerInHitScript : MonoBehaviour
{
    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        ScriptLog.Add(name + ".hit;");
        hit.controller.enabled = false;
    }
}
