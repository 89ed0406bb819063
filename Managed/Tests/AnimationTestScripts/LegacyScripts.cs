// Script components the legacy animation tests bind curves to.
using MorixEngine;

namespace Morix.AnimationTests
{
    public class LegacyFields : MonoBehaviour
    {
        public float speed;
        public byte level;
        public Transform target;
    }

    public class OtherLegacyFields : MonoBehaviour
    {
        public float speed;
    }
}
