using MorixEngine;

namespace Morix.Corpus
{
    // Turns smoothly to face its target.
    public class LookAtTarget : MonoBehaviour
    {
        public Transform target;
        public float turnRate = 4f;

        void Update()
        {
            Vector3 toTarget = target.position - transform.position;
            if (toTarget == Vector3.zero)
                return;
            Quaternion wanted = Quaternion.LookRotation(toTarget, Vector3.up);
            transform.rotation = Quaternion.Slerp(transform.rotation, wanted, turnRate * Time.deltaTime);
        }
    }
}
