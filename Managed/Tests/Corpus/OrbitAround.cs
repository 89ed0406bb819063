using MorixEngine;

namespace Morix.Corpus
{
    // Circles a centre on a tilted axis.
    public class OrbitAround : MonoBehaviour
    {
        public Vector3 centre = Vector3.zero;
        public Vector3 axis = new Vector3(0f, 1f, 0.2f);
        public float degreesPerSecond = 45f;

        void Update()
        {
            Quaternion step = Quaternion.AngleAxis(degreesPerSecond * Time.deltaTime, axis.normalized);
            transform.position = centre + step * (transform.position - centre);
            transform.Rotate(0f, degreesPerSecond * Time.deltaTime, 0f);
        }
    }
}
