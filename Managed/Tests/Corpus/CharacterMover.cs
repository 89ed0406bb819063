using MorixEngine;

namespace Morix.Corpus
{
    // Walks on the axes and runs while the left shift key is held.
    public class CharacterMover : MonoBehaviour
    {
        public float walkSpeed = 3f;
        public float runSpeed = 6f;

        void Update()
        {
            float speed = Input.GetKey(KeyCode.LeftShift) ? runSpeed : walkSpeed;
            Vector3 move = new Vector3(Input.GetAxis("Horizontal"), 0f, Input.GetAxis("Vertical"));
            if (move.sqrMagnitude > 1f)
                move.Normalize();
            transform.Translate(move * speed * Time.deltaTime);
        }
    }
}
