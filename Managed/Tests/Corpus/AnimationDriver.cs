using MorixEngine;

namespace Morix.Corpus
{
    // Feeds the animator its speed, ground flag and attack trigger.
    public class AnimationDriver : MonoBehaviour
    {
        Animator animator;
        static readonly int SpeedHash = Animator.StringToHash("Speed");

        void Awake() { animator = GetComponent<Animator>(); }

        void Update()
        {
            animator.SetFloat(SpeedHash, Mathf.Abs(Input.GetAxis("Horizontal")));
            animator.SetBool("Grounded", transform.position.y <= 0.01f);
            if (Input.GetButtonDown("Fire1"))
                animator.SetTrigger("Attack");
        }
    }
}
