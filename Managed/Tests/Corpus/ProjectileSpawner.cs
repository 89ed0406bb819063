using MorixEngine;

namespace Morix.Corpus
{
    // Fires a projectile forward on the fire button and lets it live a few seconds.
    public class ProjectileSpawner : MonoBehaviour
    {
        public Rigidbody projectile;
        public float muzzleSpeed = 20f;
        public float lifetime = 3f;

        void Update()
        {
            if (!Input.GetButtonDown("Fire1"))
                return;
            Rigidbody shot = Instantiate(projectile, transform.position + transform.forward, transform.rotation);
            shot.velocity = transform.forward * muzzleSpeed;
            Destroy(shot.gameObject, lifetime);
        }
    }
}
