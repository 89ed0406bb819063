using MorixEngine;

namespace Morix.Corpus
{
    // Moves a kinematic platform between two points.
    public class KinematicPusher2D : MonoBehaviour
    {
        public Vector2 pointA = new Vector2(-3f, 0f);
        public Vector2 pointB = new Vector2(3f, 0f);
        public float speed = 1.5f;
        Rigidbody2D body;
        bool towardsB = true;

        void Awake() { body = GetComponent<Rigidbody2D>(); }

        void FixedUpdate()
        {
            Vector2 goal = towardsB ? pointB : pointA;
            Vector2 next = Vector2.MoveTowards(body.position, goal, speed * Time.fixedDeltaTime);
            body.MovePosition(next);
            if (next == goal)
                towardsB = !towardsB;
        }
    }
}
