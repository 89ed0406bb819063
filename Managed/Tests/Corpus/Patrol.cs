using MorixEngine;

namespace Morix.Corpus
{
    // Walks from waypoint to waypoint and back to the first.
    public class Patrol : MonoBehaviour
    {
        public Transform[] waypoints;
        public float speed = 2f;
        public float reachDistance = 0.05f;
        int next;

        void Update()
        {
            if (waypoints == null || waypoints.Length == 0)
                return;
            Vector3 goal = waypoints[next].position;
            transform.position = Vector3.MoveTowards(transform.position, goal, speed * Time.deltaTime);
            if (Vector3.Distance(transform.position, goal) < reachDistance)
                next = (next + 1) % waypoints.Length;
        }
    }
}
