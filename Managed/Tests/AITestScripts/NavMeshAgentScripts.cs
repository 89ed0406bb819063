using System.Globalization;
using MorixEngine;
using MorixEngine.AI;

// Drives an agent through its script class and answers what the properties then read, as text.
public static class NavMeshAgentScripts
{
    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    public static string Clamps(NavMeshAgent agent)
    {
        agent.speed = -1.0f;
        agent.avoidancePriority = 120;
        agent.radius = 0.0f;
        agent.areaMask = 5;
        agent.updateRotation = false;
        agent.obstacleAvoidanceType = ObstacleAvoidanceType.MedQualityObstacleAvoidance;
        return F(agent.speed) + " " + agent.avoidancePriority + " " + F(agent.radius) + " " + agent.walkableMask + " " +
               agent.updateRotation + " " + agent.updatePosition + " " + agent.obstacleAvoidanceType + " " + agent.isOnNavMesh;
    }

    public static string Steer(NavMeshAgent agent)
    {
        bool placed = agent.SetDestination(new Vector3(11, 0, 3));
        return placed + " " + agent.pathPending;
    }

    public static string Report(NavMeshAgent agent)
    {
        return V(agent.destination) + " " + V(agent.steeringTarget) + " " + F(agent.remainingDistance) + " " + agent.hasPath + " " +
               agent.pathStatus + " " + agent.isStopped;
    }

    public static string StopAndCosts(NavMeshAgent agent)
    {
        agent.isStopped = true;
        bool stopped = agent.isStopped;
        agent.Resume();
        agent.SetAreaCost(31, 4.5f);
        agent.SetLayerCost(32, 1.0f);
        return stopped + " " + agent.isStopped + " " + F(agent.GetAreaCost(31)) + " " + F(agent.GetLayerCost(31));
    }

    public static string WarpAndMove(NavMeshAgent agent)
    {
        bool warped = agent.Warp(new Vector3(10, 0, 3));
        agent.Move(new Vector3(5, 0, 0));
        return warped + " " + V(agent.nextPosition) + " " + V(agent.velocity);
    }

    public static string Off(NavMeshAgent agent)
    {
        bool placed = agent.SetDestination(new Vector3(1, 0, 1));
        return placed + " " + V(agent.destination) + " " + agent.pathStatus + " " + F(agent.remainingDistance) + " " + agent.isOnNavMesh;
    }

    public static string NextLink(NavMeshAgent agent)
    {
        OffMeshLinkData next = agent.nextOffMeshLinkData;
        OffMeshLinkData current = agent.currentOffMeshLinkData;
        Object owner = agent.navMeshOwner;
        return next.valid + " " + next.activated + " " + next.ownerInstanceID + " " + F(next.startPos.x) + " " + F(next.endPos.x) + " " +
               current.valid + " " + (owner == null ? "none" : owner.name);
    }

    public static string PathsAndQueries(NavMeshAgent agent)
    {
        NavMeshPath copy = agent.path;
        bool copied = copy.corners.Length >= 2;
        bool set = agent.SetPath(copy);
        NavMeshPath calculated = new NavMeshPath();
        bool found = agent.CalculatePath(new Vector3(11, 0, 5), calculated);
        NavMeshHit sample;
        bool sampleHit = agent.SamplePathPosition(-1, 4.0f, out sample);
        NavMeshHit ray;
        bool rayHit = agent.Raycast(new Vector3(20, 0, 3), out ray);
        NavMeshHit edge;
        bool edgeHit = agent.FindClosestEdge(out edge);
        return copy.status + " " + copied + " " + set + " " + found + " " + sampleHit + " " + F(sample.position.x) + " " + rayHit + " " +
               F(ray.position.x) + " " + edgeHit + " " + F(edge.distance);
    }

    public static string NullPath(NavMeshAgent agent)
    {
        try
        {
            agent.SetPath(null);
            return "no exception";
        }
        catch (System.NullReferenceException e)
        {
            return "NullReferenceException " + e.Message;
        }
    }
}
