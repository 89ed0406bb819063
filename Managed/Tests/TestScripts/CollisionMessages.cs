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
