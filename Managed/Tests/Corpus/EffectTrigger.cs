using MorixEngine;

namespace Morix.Corpus
{
    // Plays a burst of sparks in the colour of whatever enters the trigger.
    public class EffectTrigger : MonoBehaviour
    {
        public ParticleSystem sparks;
        public Color tint = Color.yellow;

        void OnTriggerEnter2D(Collider2D other)
        {
            ParticleSystem.MainModule main = sparks.main;
            main.startColor = new ParticleSystem.MinMaxGradient(tint, Color.white);
            main.startSize = new ParticleSystem.MinMaxCurve(0.1f, 0.3f);
            main.startLifetime = 1.5f;
            sparks.Play();
        }

        void OnTriggerExit2D(Collider2D other) { sparks.Stop(); }
    }
}
