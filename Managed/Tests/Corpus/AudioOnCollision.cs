using MorixEngine;

namespace Morix.Corpus
{
    // Plays a thud as loud as the impact.
    public class AudioOnCollision : MonoBehaviour
    {
        public AudioClip thud;
        public float fullVolumeSpeed = 10f;
        AudioSource source;

        void Awake() { source = GetComponent<AudioSource>(); }

        void OnCollisionEnter2D(Collision2D collision)
        {
            float speed = collision.relativeVelocity.magnitude;
            source.PlayOneShot(thud, Mathf.Clamp01(speed / fullVolumeSpeed));
        }
    }
}
