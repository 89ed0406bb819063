using MorixEngine;

namespace Morix.Corpus
{
    // Flickers a light like a torch.
    public class FlickerLight : MonoBehaviour
    {
        public float minIntensity = 0.6f;
        public float maxIntensity = 1.2f;
        Light torch;

        void Awake() { torch = GetComponent<Light>(); }

        void Update()
        {
            torch.intensity = Mathf.Lerp(torch.intensity, Random.Range(minIntensity, maxIntensity), 0.3f);
            torch.color = Color.Lerp(Color.yellow, Color.red, Random.value * 0.2f);
        }
    }
}
