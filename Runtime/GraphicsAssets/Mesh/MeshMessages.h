#pragma once
// The messages meshes and mesh filters send to the components that use them.

namespace morix
{
class MessageId;

extern MessageId kOnDidModifyMeshMessage;       // "OnDidModifyMesh", no parameter: geometry changed
extern MessageId kOnDidModifyMeshBoundsMessage; // "OnDidModifyMeshBounds", no parameter
extern MessageId kOnDidModifyMeshDeleteMessage; // "OnDidModifyMeshDelete", the mesh being destroyed
extern MessageId kOnMeshFilterChangedMessage;   // "OnMeshFilterChanged", no parameter: a filter's mesh was replaced
} // namespace morix
