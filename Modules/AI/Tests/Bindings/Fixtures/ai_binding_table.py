# The navigation module's internal calls as scripts reach them, written out by hand from the
# lists of the module's calls: the six registrars in registration order with their counts, then
# the calls of the path, mesh and builder registrars in their order. Prints one line per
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

LISTED = {
    "RegisterAINavMeshPathBindings": PATH,
    "RegisterAINavMeshBindings": DATA + MESH,
    "RegisterAINavMeshBuilderBindings": BUILDER,
}

assert sum(count for _, count in REGISTRARS) == 174
for name, count in REGISTRARS:
    print("registrar", name, count)
for name, count in REGISTRARS:
    calls = LISTED.get(name, [])
    assert not calls or len(calls) == count, name
    for klass, method in calls:
        print("call", name, "MorixEngine.AI." + klass + "::" + method)
