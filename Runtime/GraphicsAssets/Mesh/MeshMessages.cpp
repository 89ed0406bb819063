/*
 * Defines the four message identifiers used by meshes and mesh filters; the delete message alone
 * names a parameter type, Mesh, and the others carry none.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"

#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix
{
MessageId kOnDidModifyMeshMessage("OnDidModifyMesh", kMessageOptionNone);
MessageId kOnDidModifyMeshBoundsMessage("OnDidModifyMeshBounds", kMessageOptionNone);
MessageId kOnDidModifyMeshDeleteMessage("OnDidModifyMeshDelete", kMessageOptionNone, &Mesh::s_TypeRecord);
MessageId kOnMeshFilterChangedMessage("OnMeshFilterChanged", kMessageOptionNone);
} // namespace morix
