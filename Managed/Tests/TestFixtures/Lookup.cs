namespace Morix.Tests
{
    // Classes the lookups by name walk: a hierarchy, nested types and generic steps.
    public class LookupRoot
    {
        public void RootOnly()
        {
        }

        public virtual void Shared()
        {
        }
    }

    public class LookupMiddle : LookupRoot
    {
        public override void Shared()
        {
        }
    }

    public class LookupLeaf : LookupMiddle
    {
    }

    public class Outer
    {
        public class Middle
        {
            public class Inner
            {
            }
        }

        public class Other
        {
        }
    }

    public class GenericStep<T> : LookupRoot
    {
    }

    public class GenericStepTwo<T> : GenericStep<T>
    {
    }

    // Its base is an instantiated generic class whose base is one too.
    public class AfterGenerics : GenericStepTwo<int>
    {
    }
}

namespace Morix.Tests
{
    using MorixEngine.Playables;

    // Behaviours the director's callback cache resolves: a generic step between a base that
    // overrides one callback and a closed class below it.
    public class CallbackBaseBehaviour : PlayableBehaviour
    {
        public override void OnGraphStop(Playable playable) {}
    }

    public class CallbackGenericBehaviour<T> : CallbackBaseBehaviour
    {
        public override void PrepareFrame(Playable playable, FrameData info) {}
    }

    public class CallbackClosedBehaviour : CallbackGenericBehaviour<int>
    {
    }

    public class CallbackFreeBehaviour : PlayableBehaviour
    {
    }
}
