using MorixEngine;

namespace Morix.Corpus
{
    // Floats up and down about where it started.
    public class Bobbing : MonoBehaviour
    {
        public float height = 0.25f;
        public float frequency = 1f;
        Vector3 start;

        void Start() { start = transform.localPosition; }

        void Update()
        {
            float offset = Mathf.Sin(Time.time * frequency * 2f * Mathf.PI) * height;
            transform.localPosition = start + Vector3.up * offset;
        }
    }
}
