using MorixEngine;

// Behaviours as script authors write them, using the engine's calls with the defaults they
// leave out (a force's mode, a ray's length and layers) and the math types' constants and
// functions. The build compiles them against the engine's assemblies: a call a script relies
// on that goes missing fails the build.
namespace Morix.ScriptCorpus
{
    public class PlatformerController : MonoBehaviour
    {
        public float speed = 4f;
        public float jumpImpulse = 6f;
        Rigidbody2D body;

        void Awake() { body = GetComponent<Rigidbody2D>(); }

        void FixedUpdate()
        {
            Vector2 move = Vector2.right * speed + Vector2.up * 0f;
            body.AddForce(move);
            body.AddTorque(0.5f);
            RaycastHit2D ground = Physics2D.Raycast(transform.position, Vector2.down);
            if (ground.collider != null && Vector2.Distance(ground.point, transform.position) < 0.6f)
                body.AddForce(Vector2.up * jumpImpulse, ForceMode2D.Impulse);
            RaycastHit2D ahead = Physics2D.Raycast(transform.position, Vector2.right, 2f);
            if (ahead.collider != null)
                body.velocity = Vector2.Reflect(body.velocity, ahead.normal);
        }
    }

    public class LayerSetup : MonoBehaviour
    {
        void Start()
        {
            Physics2D.IgnoreLayerCollision(8, 9);
            Physics2D.IgnoreLayerCollision(8, 10, false);
            bool ignored = Physics2D.GetIgnoreLayerCollision(8, 9);
            Physics.IgnoreLayerCollision(8, 9);
            Debug.Log("layers 8 and 9 ignored: " + ignored);
        }
    }

    public class Aimer : MonoBehaviour
    {
        public Transform target;
        public float turnSpeed = 90f;
        float velocity;

        void Update()
        {
            Vector2 toTarget = target.position - transform.position;
            float angle = Mathf.Atan2(toTarget.y, toTarget.x) * Mathf.Rad2Deg;
            float current = transform.eulerAngles.z;
            float next = Mathf.MoveTowardsAngle(current, angle, turnSpeed * Time.deltaTime);
            float smooth = Mathf.SmoothDamp(current, next, ref velocity, 0.2f);
            transform.rotation = Quaternion.Euler(0f, 0f, Mathf.Repeat(smooth, 360f));
            float signed = Vector2.SignedAngle(Vector2.right, toTarget.normalized);
            float pulse = Mathf.PingPong(Time.time, 1f) * Mathf.Clamp01(Mathf.InverseLerp(0f, 180f, Mathf.Abs(signed)));
            int steps = Mathf.RoundToInt(pulse * 10f) + Mathf.FloorToInt(Mathf.Sqrt(2f)) + Mathf.CeilToInt(Mathf.Sign(-1f));
            Vector2 clamped = Vector2.ClampMagnitude(Vector2.MoveTowards(Vector2.zero, toTarget, 1f), 0.5f);
            Vector2 sideways = Vector2.Perpendicular(clamped) + Vector2.Lerp(Vector2.left, Vector2.one, 0.5f) + Vector2.Max(Vector2.zero, clamped);
            if (steps > Mathf.Max(3, 1) && sideways.sqrMagnitude > Mathf.Epsilon)
                Debug.Log(Mathf.Pow(2f, Mathf.Log(8f, 2f)) + " " + Mathf.Exp(Mathf.Log10(10f)) + " " + Mathf.Tan(Mathf.PI / 4f));
        }
    }

    public class Orbiter : MonoBehaviour
    {
        public float radius = 2f;

        void Update()
        {
            float t = Time.time;
            Vector3 offset = new Vector3(Mathf.Cos(t) * radius, 0f, Mathf.Sin(t) * radius);
            transform.position = Vector3.Lerp(transform.position, offset, Mathf.SmoothStep(0f, 1f, 0.5f));
            transform.rotation = Quaternion.LookRotation(-offset.normalized, Vector3.up);
            float wobble = Mathf.Asin(Mathf.Clamp(Mathf.Sin(t), -1f, 1f)) + Mathf.Acos(0.5f) + Mathf.Atan(1f);
            transform.localScale = Vector3.one * (1f + 0.1f * Mathf.Sin(wobble));
        }
    }
}
