using System.Globalization;
using MorixEngine;

// On the falling box of the builder's 2D contact scene: says in the log the first time each of
// the six 2D collision and trigger messages arrives, with what it carries (the Collision2D's
// sides, relative velocity, enabled flag and contact points; the trigger's other collider).
// Stays are told at the ninth, when the box rests. After ten stays on the ground the box is put back above the trigger zone, so that it leaves
// the ground and meets the zone again.
public class SamplePhysics2DWatcher : MonoBehaviour
{
    int heard;
    int stays;

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string NameOf(Component component) { return component != null ? component.name : "none"; }

    bool First(int bit)
    {
        if ((heard & bit) != 0)
            return false;
        heard |= bit;
        return true;
    }

    void Tell(string message, Collision2D collision)
    {
        string text = "2D message " + message + " on " + name + ": collider " + NameOf(collision.collider) + " otherCollider " +
                      NameOf(collision.otherCollider) + " rigidbody " + NameOf(collision.rigidbody) + " otherRigidbody " +
                      NameOf(collision.otherRigidbody) + " relativeVelocity " + Number(collision.relativeVelocity.x) + " " +
                      Number(collision.relativeVelocity.y) + " enabled " + (collision.enabled ? 1 : 0);
        ContactPoint2D[] contacts = collision.contacts;
        text += " contacts " + contacts.Length;
        for (int i = 0; i < contacts.Length; ++i)
        {
            ContactPoint2D contact = contacts[i];
            text += " | point " + Number(contact.point.x) + " " + Number(contact.point.y) + " normal " + Number(contact.normal.x) + " " +
                    Number(contact.normal.y) + " separation " + Number(contact.separation) + " relativeVelocity " +
                    Number(contact.relativeVelocity.x) + " " + Number(contact.relativeVelocity.y) + " collider " + NameOf(contact.collider) +
                    " otherCollider " + NameOf(contact.otherCollider) + " enabled " + (contact.enabled ? 1 : 0);
        }
        Debug.Log(text);
    }

    // At rest on the ground: a ray straight down from the box's centre (which starts inside the
    // box), all its hits, a line below the ground and a point just under its top.
    void Query()
    {
        Vector3 p = transform.position;
        Vector2 centre = new Vector2(p.x, p.y);
        RaycastHit2D first = Physics2D.Raycast(centre, new Vector2(0.0f, -1.0f), 10.0f, -1);
        RaycastHit2D[] all = Physics2D.RaycastAll(centre, new Vector2(0.0f, -1.0f), 10.0f, -1);
        string text = "2D query on " + name + ": y " + Number(p.y) + " first " + NameOf(first.collider) + " " + Number(first.distance) + " all " +
                      all.Length;
        for (int i = 0; i < all.Length; ++i)
            text += " | " + NameOf(all[i].collider) + " distance " + Number(all[i].distance) + " fraction " + Number(all[i].fraction) + " normal " +
                    Number(all[i].normal.x) + " " + Number(all[i].normal.y) + " point " + Number(all[i].point.x) + " " + Number(all[i].point.y);
        RaycastHit2D below = Physics2D.Linecast(new Vector2(0.0f, -5.0f), new Vector2(0.0f, -6.0f), -1);
        text += " | below " + NameOf(below.collider) + " | overlap " + NameOf(Physics2D.OverlapPoint(new Vector2(3.0f, -0.25f), -1));
        Debug.Log(text);
    }

    void OnCollisionEnter2D(Collision2D collision)
    {
        if (First(1))
            Tell("OnCollisionEnter2D", collision);
    }

    void OnCollisionStay2D(Collision2D collision)
    {
        // The ninth stay: the box has come to rest on the ground.
        if (++stays == 9 && First(2))
        {
            Tell("OnCollisionStay2D", collision);
            Query();
        }
        if (stays == 10)
            transform.position = new Vector3(0.0f, 5.0f, 0.0f);
    }

    void OnCollisionExit2D(Collision2D collision)
    {
        if (First(4))
            Tell("OnCollisionExit2D", collision);
    }

    void OnTriggerEnter2D(Collider2D other)
    {
        if (First(8))
            Debug.Log("2D message OnTriggerEnter2D on " + name + ": other " + NameOf(other) + " at y " + Number(transform.position.y));
    }

    void OnTriggerStay2D(Collider2D other)
    {
        if (First(16))
            Debug.Log("2D message OnTriggerStay2D on " + name + ": other " + NameOf(other) + " at y " + Number(transform.position.y));
    }

    void OnTriggerExit2D(Collider2D other)
    {
        if (First(32))
            Debug.Log("2D message OnTriggerExit2D on " + name + ": other " + NameOf(other) + " at y " + Number(transform.position.y));
    }
}
