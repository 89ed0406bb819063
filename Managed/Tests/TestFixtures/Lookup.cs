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
