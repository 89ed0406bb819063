using MorixEngine;

namespace Morix.Corpus
{
    // Shoots along the mouse ray and pushes what it hits.
    public class RaycastShooter : MonoBehaviour
    {
        public float range = 100f;
        public float force = 10f;

        void Update()
        {
            if (!Input.GetMouseButtonDown(0))
                return;
            Ray ray = Camera.main.ScreenPointToRay(Input.mousePosition);
            RaycastHit hit;
            if (Physics.Raycast(ray, out hit, range))
            {
                Debug.Log("hit " + hit.collider.name + " at " + hit.point);
                Rigidbody body = hit.rigidbody;
                if (body != null)
                    body.AddForceAtPosition(ray.direction * force, hit.point);
            }
        }
    }
}
