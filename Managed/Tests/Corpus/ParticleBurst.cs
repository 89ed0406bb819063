using MorixEngine;

namespace Morix.Corpus
{
    // Sets its emitter up as a fountain and adds a burst on the fire button.
    public class ParticleBurst : MonoBehaviour
    {
        public int burstCount = 30;
        ParticleSystem system;

        void Start()
        {
            system = GetComponent<ParticleSystem>();
            ParticleSystem.MainModule main = system.main;
            main.startSpeed = new ParticleSystem.MinMaxCurve(2f, 5f);
            main.gravityModifier = 1f;
            ParticleSystem.EmissionModule emission = system.emission;
            emission.rateOverTime = new ParticleSystem.MinMaxCurve(5f);
            ParticleSystem.MinMaxCurve rate = emission.rateOverTime;
            Debug.Log("emitting " + rate.constant + " a second");
        }

        void Update()
        {
            if (Input.GetButtonDown("Fire1"))
                system.Emit(burstCount);
        }
    }
}
