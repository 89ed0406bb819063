using MorixEngine;

namespace Morix.Corpus
{
    // Slides the door up while the player stands in front of it.
    public class DoorOpener : MonoBehaviour
    {
        public Transform door;
        public Vector3 openOffset = new Vector3(0f, 3f, 0f);
        public float speed = 2f;
        Vector3 closed;
        bool open;

        void Start() { closed = door.localPosition; }

        void OnTriggerEnter(Collider other) { open |= other.CompareTag("Player"); }
        void OnTriggerExit(Collider other) { open &= !other.CompareTag("Player"); }

        void Update()
        {
            Vector3 goal = open ? closed + openOffset : closed;
            door.localPosition = Vector3.Lerp(door.localPosition, goal, speed * Time.deltaTime);
        }
    }
}
