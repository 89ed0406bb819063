/*
 * Moves a mesh's blend shape tables through serialization, and clears or copies them as a set.
 * Each record has one Transfer template for both reading and writing, so the order of the calls in
 * it is the stored field order. The tables refer to each other by position: a channel names a run
 * of shapes and full weights, and a shape names a run of vertices, so the arrays mean something
 * only when they are kept, copied and dropped together.
 */
#include "Runtime/GraphicsAssets/Mesh/BlendShapeData.h"

#include <cstring>

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex", kMetaFlagVectorField);
    transfer.Transfer(normal, "normal", kMetaFlagVectorField);
    transfer.Transfer(tangent, "tangent", kMetaFlagVectorField);
    transfer.Transfer(index, "index");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(BlendShapeVertex);

template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    // Two 4-byte counts and two 1-byte flags end at byte 10; the alignment pads the record to the
    // 12 bytes given by kMinimumStoredBytes.
    transfer.Align();
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(MeshBlendShape);

template<class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    // The kinds move engine strings; the interned handle is filled from one after reading.
    String text(name.c_str() != nullptr ? name.c_str() : "");
    transfer.Transfer(text, "name");
    // Writing leaves the interned handle untouched, since text is only a copy made to be moved
    // out.
    if (TransferFunction::IsReading())
        name.Assign(text.c_str(), kMemDynamicArray);
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(MeshBlendShapeChannel);

void BlendShapeData::Clear()
{
    // A mesh whose shapes are cleared seldom gets as many again: the frames' storage goes.
    vertices.ReleaseStorage();
    shapes.ReleaseStorage();
    fullWeights.ReleaseStorage();
    channels.clear();
}

void BlendShapeData::CopyFrom(const BlendShapeData& source)
{
    if (&source == this)
        return;
    vertices = source.vertices;
    shapes = source.shapes;
    channels = source.channels;
    fullWeights = source.fullWeights;
}

template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(BlendShapeData);
} // namespace morix
