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
