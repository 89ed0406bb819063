using MorixEngine;

namespace Morix.Corpus
{
    // Turns about its up axis at a steady rate, keeping its tilt, and reads its angles back.
    public class Spinner : MonoBehaviour
    {
        public float degreesPerSecond = 90f;
        public float tilt = 30f;
        public Vector3 readBack;
        float yaw;

        void Update()
        {
            yaw = Mathf.Repeat(yaw + degreesPerSecond * Time.deltaTime, 360f);
            transform.rotation = Quaternion.Euler(tilt, yaw, 0f);
            readBack = transform.eulerAngles;
        }
    }
}
