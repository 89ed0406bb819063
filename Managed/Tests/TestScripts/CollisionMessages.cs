using MorixEngine;

// Scripts implementing the collision messages, so that their game objects ask the physics for
// contact reports.
public class CollisionEnterScript : MonoBehaviour
{
    void OnCollisionEnter() { }
}
public class CollisionExitScript : MonoBehaviour
{
    void OnCollisionExit() { }
}
public class CollisionStayScript : MonoBehaviour
{
    void OnCollisionStay() { }
}
public class TriggerStayScript : MonoBehaviour
{
    void OnTriggerStay() { }
}

// Scripts that write each collision or trigger message they hear into the script log as
// "<game object name>.<message>".
public class CollisionLogScript : MonoBehaviour
{
    void OnCollisionEnter() { ScriptLog.Add(name + ".enter"); }
    void OnCollisionStay() { ScriptLog.Add(name + ".stay"); }
    void OnCollisionExit() { ScriptLog.Add(name + ".exit"); }
}
public class TriggerLogScript : MonoBehaviour
{
    void OnTriggerEnter() { ScriptLog.Add(name + ".tenter"); }
    void OnTriggerExit() { ScriptLog.Add(name + ".texit"); }
}
public class TriggerStayLogScript : MonoBehaviour
{
    void OnTriggerEnter() { ScriptLog.Add(name + ".tenter"); }
    void OnTriggerStay() { ScriptLog.Add(name + ".tstay"); }
    void OnTriggerExit() { ScriptLog.Add(name + ".texit"); }
}

// Writes each joint break as "<game object name>.break <force, one decimal>".
public class JointBreakLogScript : MonoBehaviour
{
    void OnJointBreak(float force) { ScriptLog.Add(name + ".break " + force.ToString("F1", System.Globalization.CultureInfo.InvariantCulture)); }
}

// Tries to destroy itself at once from "OnJointBreak", which the step refuses.
public class DestroyInJointBreakScript : MonoBehaviour
{
    void OnJointBreak(float force)
    {
        ScriptLog.Add(name + ".break");
        DestroyImmediate(this);
    }
}
