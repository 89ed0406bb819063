using MorixEngine;

namespace Morix.Corpus
{
    // Moves at a fixed speed to its target and stops there.
    public class MoveToTarget : MonoBehaviour
    {
        public Vector3 target = new Vector3(3f, 4f, 0f);
        public float speed = 2f;

        void Update() { transform.position = Vector3.MoveTowards(transform.position, target, speed * Time.deltaTime); }
    }
}
