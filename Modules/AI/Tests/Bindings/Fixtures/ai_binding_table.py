# The navigation module's internal calls as scripts reach them, written out by hand from the
# lists of the module's calls: the six registrars in registration order with their counts, then
# every registrar's calls in their order (the agent's as the tables of its getters, setters and
# operations list them). Prints one line per
# registrar ("registrar NAME COUNT") and one per listed call ("call NAME FULLNAME").

REGISTRARS = [
    ("RegisterAINavMeshPathBindings", 6),
    ("RegisterAINavMeshAgentBindings", 75),
    ("RegisterAINavMeshBindings", 45),
    ("RegisterAINavMeshBuilderBindings", 8),
    ("RegisterAIOffMeshLinkBindings", 19),
    ("RegisterAINavMeshObstacleBindings", 21),
]

PATH = [("NavMeshPath", m) for m in
        [".ctor", "DestroyNavMeshPath", "GetCornersNonAlloc", "CalculateCornersInternal", "ClearCornersInternal", "get_status"]]

DATA = [("NavMeshData", m) for m in
        ["Internal_Create", "INTERNAL_get_sourceBounds", "INTERNAL_get_position", "INTERNAL_set_position",
         "INTERNAL_get_rotation", "INTERNAL_set_rotation"]]

MESH = [("NavMesh", m) for m in
        ["INTERNAL_CALL_Raycast", "INTERNAL_CALL_RaycastFilter", "INTERNAL_CALL_FindClosestEdge",
         "INTERNAL_CALL_FindClosestEdgeFilter", "INTERNAL_CALL_SamplePosition", "INTERNAL_CALL_SamplePositionFilter",
         "INTERNAL_CALL_CalculatePathInternal", "INTERNAL_CALL_CalculatePathFilterInternal",
         "SetAreaCost", "SetLayerCost", "GetAreaCost", "GetLayerCost", "GetAreaFromName", "GetNavMeshLayerFromName",
         "TriangulateInternal", "Triangulate", "AddOffMeshLinks", "RestoreNavMesh",
         "SetAvoidancePredictionTime", "GetAvoidancePredictionTime",
         "SetPathfindingIterationsPerFrame", "GetPathfindingIterationsPerFrame",
         "IsValidNavMeshDataHandle", "IsValidLinkHandle", "InternalGetOwner", "InternalSetOwner",
         "InternalGetLinkOwner", "InternalSetLinkOwner", "AddNavMeshDataInternal",
         "INTERNAL_CALL_AddNavMeshDataTransformedInternal", "RemoveNavMeshDataInternal",
         "INTERNAL_CALL_AddLinkInternal", "RemoveLinkInternal", "INTERNAL_CALL_CreateSettings", "RemoveSettings",
         "INTERNAL_CALL_GetSettingsByID", "INTERNAL_CALL_GetSettingsByIndex", "GetSettingsCount",
         "GetSettingsNameFromID"]]

BUILDER = [("NavMeshBuildSettings", "INTERNAL_CALL_InternalValidationReport"),
           ("NavMeshBuildSource", "InternalGetComponent"), ("NavMeshBuildSource", "InternalGetObject"),
           ("NavMeshBuildMarkup", "InternalGetRootGO"), ("NavMeshBuilder", "INTERNAL_CALL_CollectSourcesInternal"),
           ("NavMeshBuilder", "INTERNAL_CALL_UpdateNavMeshDataListInternal"),
           ("NavMeshBuilder", "INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal"), ("NavMeshBuilder", "Cancel")]

AGENT = [("NavMeshAgent", m) for m in
        ["get_stoppingDistance", "get_baseOffset", "get_autoTraverseOffMeshLink", "get_autoBraking",
         "get_autoRepath", "get_walkableMask", "get_areaMask", "get_speed", "get_angularSpeed",
         "get_acceleration", "get_updatePosition", "get_updateRotation", "get_updateUpAxis", "get_radius",
         "get_height", "get_obstacleAvoidanceType", "get_avoidancePriority", "get_isOnNavMesh",
         "set_stoppingDistance", "set_baseOffset", "set_autoTraverseOffMeshLink", "set_autoBraking",
         "set_autoRepath", "set_walkableMask", "set_areaMask", "set_speed", "set_angularSpeed",
         "set_acceleration", "set_updatePosition", "set_updateRotation", "set_updateUpAxis", "set_radius",
         "set_height", "set_obstacleAvoidanceType", "set_avoidancePriority", "set_agentTypeID",
         "set_isStopped", "INTERNAL_CALL_SetDestination", "INTERNAL_set_destination",
         "INTERNAL_get_destination", "INTERNAL_get_velocity", "INTERNAL_set_velocity",
         "INTERNAL_get_nextPosition", "INTERNAL_set_nextPosition", "INTERNAL_get_steeringTarget",
         "INTERNAL_get_desiredVelocity", "INTERNAL_get_pathEndPosition", "get_remainingDistance",
         "get_isOnOffMeshLink", "ActivateCurrentOffMeshLink", "GetCurrentOffMeshLinkDataInternal",
         "GetNextOffMeshLinkDataInternal", "CompleteOffMeshLink", "get_hasPath", "get_pathPending",
         "get_isPathStale", "get_pathStatus", "INTERNAL_CALL_Warp", "INTERNAL_CALL_Move", "StopInternal",
         "Resume", "get_isStopped", "ResetPath", "SetPath", "CopyPathTo", "FindClosestEdge",
         "INTERNAL_CALL_Raycast", "INTERNAL_CALL_CalculatePathInternal", "SamplePathPosition", "SetAreaCost",
         "SetLayerCost", "GetAreaCost", "GetLayerCost", "get_agentTypeID", "GetOwnerInternal"]]

LINK = [("OffMeshLinkData", "GetOffMeshLinkInternal")] + [("OffMeshLink", m) for m in
        ["get_activated", "set_activated", "get_occupied", "get_costOverride", "set_costOverride",
         "get_biDirectional", "set_biDirectional", "UpdatePositions", "get_navMeshLayer", "get_area",
         "set_navMeshLayer", "set_area", "get_autoUpdatePositions", "set_autoUpdatePositions",
         "get_startTransform", "get_endTransform", "set_startTransform", "set_endTransform"]]

OBSTACLE = [("NavMeshObstacle", m) for m in
        ["get_height", "set_height", "get_radius", "set_radius", "INTERNAL_get_velocity",
         "INTERNAL_set_velocity", "get_carving", "set_carving", "get_carveOnlyStationary",
         "set_carveOnlyStationary", "get_carvingMoveThreshold", "set_carvingMoveThreshold",
         "get_carvingTimeToStationary", "set_carvingTimeToStationary", "get_shape", "set_shape",
         "INTERNAL_get_center", "INTERNAL_set_center", "INTERNAL_get_size", "INTERNAL_set_size", "FitExtents"]]

LISTED = {
    "RegisterAINavMeshPathBindings": PATH,
    "RegisterAINavMeshAgentBindings": AGENT,
    "RegisterAINavMeshBindings": DATA + MESH,
    "RegisterAINavMeshBuilderBindings": BUILDER,
    "RegisterAIOffMeshLinkBindings": LINK,
    "RegisterAINavMeshObstacleBindings": OBSTACLE,
}

assert sum(count for _, count in REGISTRARS) == 174
for name, count in REGISTRARS:
    print("registrar", name, count)
for name, count in REGISTRARS:
    calls = LISTED.get(name, [])
    assert not calls or len(calls) == count, name
    for klass, method in calls:
        print("call", name, "MorixEngine.AI." + klass + "::" + method)
