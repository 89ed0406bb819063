using MorixEngine;

namespace Morix.Corpus
{
    // Keeps the camera at an offset from its target, easing towards it after everything moved.
    public class CameraFollow : MonoBehaviour
    {
        public Transform target;
        public Vector3 offset = new Vector3(0f, 2f, -10f);
        public float smoothing = 5f;

        void LateUpdate()
        {
            if (target == null)
                return;
            Vector3 wanted = target.position + offset;
            transform.position = Vector3.Lerp(transform.position, wanted, smoothing * Time.deltaTime);
            transform.LookAt(target);
        }
    }
}
