// The floor of the player's start-up: the managed runtime starting an empty program.
public static class EmptyMain
{
    public static void Main()
    {
    }
}
