using MorixEngine;

namespace Morix.Corpus
{
    // Runs left and right and jumps off the ground, which a small circle under the feet finds.
    public class PlatformerMover2D : MonoBehaviour
    {
        public float speed = 5f;
        public float jumpImpulse = 7f;
        public Transform feet;
        public float groundRadius = 0.2f;
        public LayerMask groundLayers;
        Rigidbody2D body;
        bool grounded;

        void Awake() { body = GetComponent<Rigidbody2D>(); }

        void Update()
        {
            grounded = Physics2D.OverlapCircle(feet.position, groundRadius) != null ||
                       Physics2D.OverlapCircle(feet.position, groundRadius, groundLayers) != null;
            if (grounded && Input.GetKeyDown(KeyCode.Space))
                body.AddForce(Vector2.up * jumpImpulse, ForceMode2D.Impulse);
        }

        void FixedUpdate()
        {
            body.velocity = new Vector2(Input.GetAxisRaw("Horizontal") * speed, body.velocity.y);
        }
    }
}
