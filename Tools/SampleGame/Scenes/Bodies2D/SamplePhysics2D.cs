using System.Collections.Generic;
using System.Globalization;
using MorixEngine;

// The 2D physics scene's script. On each dynamic box (stepsPerFrame 0) it gives the body its
// start velocity when it wakes and counts the "OnCollisionEnter2D" and "OnTriggerEnter2D" it
// receives. On the scene's stepper (stepsPerFrame above 0) it turns the world's auto simulation
// off while the scene plays and steps the world itself, stepsPerFrame steps of `step` each
// update, so that the poses at an update follow from the count of updates alone; at its
// checkedFrame-th update it logs one line per box, in the order they woke:
//   SampleGame: 2D body <name>: position <x> <y> angle <radians> sleeping <0|1> collisions <n> [<other> <n>, ...]
//     triggers <n> [<other> <n>, ...] steps <n> frame <n>
// (on one line; the others in the order of their names).
public class SamplePhysics2D : MonoBehaviour
{
    // Written by the builder.
    public int stepsPerFrame;
    public float step = 0.02f;
    public int checkedFrame;
    public float startVelocityX;
    public float startVelocityY;

    static readonly List<SamplePhysics2D> s_Boxes = new List<SamplePhysics2D>();
    bool m_AutoSimulation = true;
    int m_Updates;
    int m_Steps;
    int m_Collisions;
    int m_Triggers;
    readonly SortedDictionary<string, int> m_CollidedWith = new SortedDictionary<string, int>(System.StringComparer.Ordinal);
    readonly SortedDictionary<string, int> m_TriggeredWith = new SortedDictionary<string, int>(System.StringComparer.Ordinal);

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    static string Others(SortedDictionary<string, int> counts)
    {
        var parts = new List<string>();
        foreach (KeyValuePair<string, int> pair in counts)
            parts.Add(pair.Key + " " + pair.Value);
        return "[" + string.Join(", ", parts.ToArray()) + "]";
    }

    static void Count(SortedDictionary<string, int> counts, Component other)
    {
        string name = other != null ? other.name : "none";
        int count;
        counts.TryGetValue(name, out count);
        counts[name] = count + 1;
    }

    void Awake()
    {
        if (stepsPerFrame > 0)
        {
            m_AutoSimulation = Physics2D.autoSimulation;
            Physics2D.autoSimulation = false;
            return;
        }
        s_Boxes.Add(this);
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        if (body != null && (startVelocityX != 0.0f || startVelocityY != 0.0f))
            body.velocity = new Vector2(startVelocityX, startVelocityY);
    }

    void OnDestroy()
    {
        if (stepsPerFrame > 0)
            Physics2D.autoSimulation = m_AutoSimulation;
        else
            s_Boxes.Remove(this);
    }

    void Update()
    {
        if (stepsPerFrame <= 0)
            return;
        for (int i = 0; i < stepsPerFrame; ++i)
        {
            if (!Physics2D.Simulate(step))
                Debug.LogError("SampleGame: the 2D world refused a step at update " + (m_Updates + 1));
            ++m_Steps;
        }
        if (++m_Updates != checkedFrame)
            return;
        foreach (SamplePhysics2D box in s_Boxes)
        {
            Vector3 position = box.transform.position;
            Quaternion rotation = box.transform.rotation;
            float angle = (float)(2.0 * System.Math.Atan2(rotation.z, rotation.w));
            if (angle > Mathf.PI)
                angle -= 2.0f * Mathf.PI;
            else if (angle <= -Mathf.PI)
                angle += 2.0f * Mathf.PI;
            Rigidbody2D body = box.GetComponent<Rigidbody2D>();
            bool sleeping = body != null && body.IsSleeping();
            Debug.Log("SampleGame: 2D body " + box.name + ": position " + Number(position.x) + " " + Number(position.y) + " angle " + Number(angle) +
                      " sleeping " + (sleeping ? 1 : 0) + " collisions " + box.m_Collisions + " " + Others(box.m_CollidedWith) + " triggers " +
                      box.m_Triggers + " " + Others(box.m_TriggeredWith) + " steps " + m_Steps +
                      " frame " + Time.frameCount);
        }
    }

    // The collision's collider is the other side's.
    void OnCollisionEnter2D(Collision2D collision)
    {
        ++m_Collisions;
        Count(m_CollidedWith, collision.collider);
    }

    void OnTriggerEnter2D(Collider2D other)
    {
        ++m_Triggers;
        Count(m_TriggeredWith, other);
    }
}
