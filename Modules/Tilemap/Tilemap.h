#pragma once
// Tilemap (class 1839735485, base GridLayout, module "Tilemap"): one record per occupied cell of
// its grid, with the tile asset and the data it produced (sprite, colour, matrix, flags, collider
// type, a game object to spawn) kept in four reference-counted shared arrays, and optional sprite
// animation per cell. It answers every cell-space operation by forwarding to the nearest enabled
// Grid above it (without one: zeros, a unit cell size and no corner table), while the world
// conversions use its own transform.
//
// Changes are announced to its own game object: "OnTilemapChanged" with a code (1 bounds, 2
// colour or awake, 4 grid, 6 anchor, orientation or removed tiles, 7 all cleared), and per cell
// "kOnTilemapTilePreChange" before and "kOnTilemapTileChanged" after, with the cell and a mask of
// what changed (both with the same mask; a removed animation sends the first alone).
//
// It follows its grid: "OnGridDimensionsChanged" (a grid above changed, was enabled or disabled)
// runs UpdateGridReference.
//
// Stored form: Behaviour's fields, then the two maps, the four shared arrays and the whole-map
// settings (TilemapTransfer.cpp). Indices past the end of their array (a damaged file) are kept
// for round trips but every use treats them as none; after every read the reference counts are
// recomputed from the tile records, and bounds that do not hold the tiles are replaced by theirs.
//
// Threads: main thread; the renderer's chunk jobs read the storage while no change runs.

#include <cstdint>
#include <map>
#include <set>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Grid/GridLayout.h"
#include "Modules/Tilemap/TileData.h"
#include "Modules/Tilemap/TilemapRecords.h"

namespace morix
{
// "OnTilemapChanged", an int32 code (kTilemapChangeFlagsTag).
extern MessageId kOnTilemapChangedMessage;
// "kOnTilemapTilePreChange" and "kOnTilemapTileChanged": a pointer to a TileChangeData.
extern MessageId kOnTilemapTilePreChangeMessage;
extern MessageId kOnTilemapTileChangedMessage;

enum TilemapChangeCode : int32_t
{
    kTilemapChangedBounds = 1,
    kTilemapChangedColorOrAwake = 2,
    kTilemapChangedGrid = 4,
    kTilemapChangedLayout = 6,
    kTilemapChangedAllCleared = 7,
};

enum TileChangeMask : int32_t
{
    kTileChangeData = 0x10000,
    kTileChangeAnimation = 0x40000,
    kTileChangeMatrix = 0x80000,
    kTileChangeColor = 0x100000,
    kTileChangeFlags = 0x200000,
    kTileChangeColliderType = 0x800000,
};

// The argument of the per-cell messages.
struct TileChangeData
{
    Vector3Int cell;
    int32_t mask;
};

// An animation region: cells from min to max (x and y inclusive, every z).
struct TilemapAnimationRegion
{
    Vector3Int min;
    int32_t minPad = 0;
    Vector3Int max;
    int32_t maxPad = 0;
};

class Tilemap final : public GridLayout
{
public:
    static constexpr int32_t kClassID = 1839735485;
    static constexpr int32_t kCustomOrientation = 6;

    template<class Value>
    using CellMap = std::map<Vector3Int, Value, CellOrder, LabelledAllocator<std::pair<const Vector3Int, Value>, kMemTilemap>>;
    using TileMap = CellMap<Tile>;
    using AnimationMap = CellMap<TileAnimationData>;
    using CellSet = std::set<Vector3Int, CellOrder, LabelledAllocator<Vector3Int, kMemTilemap>>;
    using AssetEntries = dynamic_array<TilemapRefCountedData<PPtr<Object>>>;
    using SpriteEntries = dynamic_array<TilemapRefCountedData<PPtr<Sprite>>>;
    using MatrixEntries = dynamic_array<TilemapRefCountedData<Matrix4x4f>>;
    using ColorEntries = dynamic_array<TilemapRefCountedData<ColorRGBA>>;

    explicit Tilemap(MemoryLabel label);
    ~Tilemap() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void ResetDefaults() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Once per frame while enabled: the pending start-up pass, the animations of the regions
    // the renderers reported, then the regions emptied.
    void Update() override;

    // The cell-space operations, forwarded to the grid.
    Vector3f GetCellSize() const override;
    Vector3f GetCellGap() const override;
    int32_t GetCellLayout() const override;
    int32_t GetCellSwizzle() const override;
    Vector3f CellToLocal(const Vector3Int& cell) const override;
    Vector3Int LocalToCell(const Vector3f& local) const override;
    Vector3f CellToLocalInterpolated(const Vector3f& cell) const override;
    Vector3f LocalToCellInterpolated(const Vector3f& local) const override;
    Vector3f CellToWorld(const Vector3Int& cell) const override;
    Vector3Int WorldToCell(const Vector3f& world) const override;
    Vector3f LocalToWorld(const Vector3f& local) const override;
    Vector3f WorldToLocal(const Vector3f& world) const override;
    AABB GetBoundsLocal(const Vector3Int& cell) const override;
    AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const override;
    int32_t GetLayoutCellVertexCount() const override;
    const Vector3f* GetLayoutCellVertices() const override;
    Vector3f GetLayoutCellCenter() const override;
    // Four further slots: the grid's setters, or a warning without a grid.
    virtual void SetCellSize(const Vector3f& size);
    virtual void SetCellGap(const Vector3f& gap);
    virtual void SetCellLayout(int32_t layout);
    virtual void SetCellSwizzle(int32_t swizzle);

    // Queries; an empty cell (or an index past its array) gives the neutral value.
    const Tile* GetTile(const Vector3Int& cell) const;
    InstanceID GetTileAsset(const Vector3Int& cell) const;
    InstanceID GetSprite(const Vector3Int& cell) const;
    Matrix4x4f GetTransformMatrix(const Vector3Int& cell) const;
    ColorRGBA GetColor(const Vector3Int& cell) const;
    int32_t GetTileFlags(const Vector3Int& cell) const;
    int32_t GetColliderType(const Vector3Int& cell) const;
    InstanceID GetInstantiatedObject(const Vector3Int& cell) const;
    bool ContainsTileAsset(InstanceID asset) const;
    int32_t GetUsedTilesCount() const;
    // The live assets of entries in use, in entry order, at most capacity of them.
    void GetUsedTiles(dynamic_array<InstanceID>& assets, size_t capacity) const;
    // size.x * size.y * size.z asset IDs (0 for empty cells) of the block from position; empty
    // for a zero or negative size component, and (with an error) beyond the int32 range.
    void GetTileAssetsBlock(const Vector3Int& position, const Vector3Int& size, dynamic_array<InstanceID>& assets) const;
    Matrix4x4f GetOrientationMatrix() const;
    InstanceID GetLayoutGrid() const { return m_GridID; }
    Grid* GetGrid() const;
    const Vector3Int& GetOrigin() const { return m_Origin; }
    const Vector3Int& GetSize() const { return m_Size; }
    // The first cell past the bounds on an axis (0 to 2), in 64 bits. A size of INT32_MAX is
    // what the growth saturates to when cells at both ends of the int32 range are held: it
    // reaches past the range's end, 2^31.
    int64_t GetBoundsEnd(int axis) const;
    // The bounds' box, saturated sizes reaching the end of the int32 range.
    AABB GetLocalBounds() const;
    Vector3f GetCellSpanLocalSize(const Vector3f& span) const;
    Vector3f GetTileAnchorInCell() const;

    float GetAnimationFrameRate() const { return m_AnimationFrameRate; }
    const ColorRGBA& GetTilemapColor() const { return m_Color; }
    const Vector3f& GetTileAnchor() const { return m_TileAnchor; }
    int32_t GetTileOrientation() const { return m_TileOrientation; }
    const Matrix4x4f& GetTileOrientationMatrix() const { return m_TileOrientationMatrix; }

    // ---- Editing (TilemapEditing.cpp). Tile scripts called from these may edit the tilemap:
    // every loop that reaches a script walks a copy of its cells and looks each one up again.

    // Places, replaces or (with a null or dead asset) removes the cell's tile, then runs the
    // refresh chain: the old asset's script, then the new one's, or the cell's data cleared.
    void SetTileAsset(const Vector3Int& cell, InstanceID asset);
    // Pairwise while both have an element; refreshes batched.
    void SetTileAssets(const Vector3Int* cells, size_t cellCount, const InstanceID* assets, size_t assetCount);
    // |size.x| * |size.y| * |size.z| cells from position, each axis stepping towards its sign;
    // too few assets log an error and change nothing.
    void SetTileAssetsBlock(const Vector3Int& position, const Vector3Int& size, const InstanceID* assets, size_t assetCount);
    void SwapTileAsset(InstanceID oldAsset, InstanceID newAsset);
    // Four-connected fill of the cells holding the start's asset, inside the bounds (flood) or
    // a box clamped to them, z fixed.
    void FloodFillTileAsset(const Vector3Int& start, InstanceID asset);
    void BoxFillTileAsset(const Vector3Int& start, InstanceID asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    // Asks the cell's asset for fresh data (deferred to the flush while batching).
    void RefreshTile(const Vector3Int& cell);
    void RefreshAllTiles();
    // Releases the cell's data entries and destroys its spawned object.
    void ClearTileData(const Vector3Int& cell);

    void SetTransformMatrix(const Vector3Int& cell, const Matrix4x4f& matrix);
    void SetColor(const Vector3Int& cell, const ColorRGBA& color);
    void SetTileFlags(const Vector3Int& cell, TileFlags flags);
    void AddTileFlags(const Vector3Int& cell, TileFlags flags);
    void RemoveTileFlags(const Vector3Int& cell, TileFlags flags);
    void SetColliderType(const Vector3Int& cell, int32_t colliderType);

    void SetOrigin(const Vector3Int& origin);
    void SetSize(const Vector3Int& size);
    void SetTilemapColor(const ColorRGBA& color);
    void SetTileAnchor(const Vector3f& anchor);
    void SetOrientation(int32_t orientation);
    void SetOrientationMatrix(const Matrix4x4f& matrix);
    // Written without a message: nothing derived depends on it.
    void SetAnimationFrameRate(float rate) { m_AnimationFrameRate = rate; }

    // Empties both maps, the four arrays, the frame sprites and the regions, puts the bounds to
    // origin (0, 0, 0) and size (0, 0, 1), and sends code 7. Spawned objects and the pending
    // refreshes stay.
    void ClearAllTiles();

    // ---- Bounds (TilemapBounds.cpp).
    // Grows the bounds to hold the cell; code 1 once when anything grew.
    void EnsureBoundsContain(const Vector3Int& cell);
    // Drops the tiles outside the bounds; code 6 when any went.
    void ResizeBounds();
    // Compacts the shared arrays to their used entries and shrinks the bounds to the tiles.
    void CompressBounds();
    // After a read: bounds that leave a stored tile outside (damaged data: every operation that
    // places a tile grows them to hold it) are said with one error and become the tiles' extent,
    // without a message (the object is being loaded). Bounds wider than the tiles are kept.
    void CheckStoredBoundsHoldTiles();

    // ---- Tile scripts' answers and animation (TilemapAnimation.cpp, TileStartUp.cpp).
    // Asks the entry's asset for the cell's data (and animation) and stores it; true when
    // its GetTileData ran.
    bool RefreshTileFromAsset(const Vector3Int& cell, uint32_t assetIndex, bool withAnimation);
    void SetTileData(const Vector3Int& cell, const TileData& data);
    // An empty sprite list removes the cell's animation.
    void SetTileAnimationData(const Vector3Int& cell, const TileAnimationFrames& data);
    void SetTileFrameSprite(const Vector3Int& cell, InstanceID sprite);
    // Spawns the cell's game object (the previous one destroyed) and calls the asset's StartUp.
    void StartUpTile(const Vector3Int& cell);
    // Cells from min to max in x and y (every z) that a camera sees; kept only while playing.
    void AddAnimationRegion(const Vector3Int& min, const Vector3Int& max);
    // Advances the animations of the regions at the time manager's game time.
    void AnimateTiles();
    // The same at the given times (the time manager's values).
    void AnimateTilesAt(double now, float deltaTime, float timeScale, float unscaledDeltaTime);
    const dynamic_array<TilemapAnimationRegion>& GetAnimationRegions() const { return m_AnimationRegions; }
    const SpriteEntries& GetFrameSpriteArray() const { return m_FrameSprites; }
    bool IsStartUpPending() const { return m_StartUpPending; }
    const CellSet& GetPendingRefresh() const { return m_PendingRefresh; }

    // The first enabled, listed Grid up the parents (a disabled one is passed over).
    Grid* FindParentGrid() const;
    // Stores the grid found when it differs; always sends code 4.
    void UpdateGridReference();

    void SendTilemapChanged(int32_t code);
    void SendTilePreChange(const Vector3Int& cell, int32_t mask);
    void SendTileChanged(const Vector3Int& cell, int32_t mask);

    // The reference counts of the four arrays from the tile records: each tile counts once in
    // every entry it names (indices past the end count nowhere); entries no tile names are
    // free. Data of free entries is kept as stored.
    void RecountSharedEntries();
    // Indices past the end of their array (a damaged file) are kept while nothing changes, so
    // the file round-trips; before an entry is taken they become none, since an entry appended
    // at their position would otherwise be shared with tiles that never took it.
    void DropIndicesPastEnd();
    // Loaded tiles naming entries past the end of their lists read those as none: said once.
    void WarnOfIndicesPastEnd() const;

    const TileMap& GetTiles() const { return m_Tiles; }
    const AnimationMap& GetAnimatedTiles() const { return m_AnimatedTiles; }
    const AssetEntries& GetTileAssetArray() const { return m_TileAssetArray; }
    const SpriteEntries& GetTileSpriteArray() const { return m_TileSpriteArray; }
    const MatrixEntries& GetTileMatrixArray() const { return m_TileMatrixArray; }
    const ColorEntries& GetTileColorArray() const { return m_TileColorArray; }

    // The storage as the editing operations change it.
    TileMap& GetTilesForEdit() { return m_Tiles; }
    AnimationMap& GetAnimatedTilesForEdit() { return m_AnimatedTiles; }
    AssetEntries& GetTileAssetArrayForEdit() { return m_TileAssetArray; }
    SpriteEntries& GetTileSpriteArrayForEdit() { return m_TileSpriteArray; }
    MatrixEntries& GetTileMatrixArrayForEdit() { return m_TileMatrixArray; }
    ColorEntries& GetTileColorArrayForEdit() { return m_TileColorArray; }
    void SetBoundsInternal(const Vector3Int& origin, const Vector3Int& size)
    {
        m_Origin = origin;
        m_Size = size;
    }
    void SetTileOrientationInternal(int32_t orientation) { m_TileOrientation = orientation; }
    void SetTileOrientationMatrixInternal(const Matrix4x4f& matrix) { m_TileOrientationMatrix = matrix; }

private:
    void BeginRefreshBatch() { m_BatchingRefresh = true; }
    void FlushRefreshBatch();
    // Step 5 of SetTileAsset: the scripts of the old and the new asset, or the data cleared.
    void RunRefreshChain(const Vector3Int& cell, InstanceID oldAsset, InstanceID newAsset);
    void RemoveTileAnimation(const Vector3Int& cell);
    void FillTileAsset(const Vector3Int& start, InstanceID asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    void DestroyInstantiatedObject(const Vector3Int& cell);
    void RestartAnimations();

    template<class TransferFunction>
    void TransferReferences(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferStorage(TransferFunction& transfer);

    TileMap m_Tiles;
    AnimationMap m_AnimatedTiles;
    AssetEntries m_TileAssetArray{kMemDynamicArray};
    SpriteEntries m_TileSpriteArray{kMemDynamicArray};
    MatrixEntries m_TileMatrixArray{kMemDynamicArray};
    ColorEntries m_TileColorArray{kMemDynamicArray};
    float m_AnimationFrameRate = 1.0f;
    ColorRGBA m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3Int m_Origin{0, 0, 0};
    Vector3Int m_Size{0, 0, 1};
    Vector3f m_TileAnchor{0.5f, 0.5f, 0.0f};
    int32_t m_TileOrientation = 0;
    Matrix4x4f m_TileOrientationMatrix = Matrix4x4f::Identity();

    CellSet m_PendingRefresh;
    SpriteEntries m_FrameSprites{kMemTilemap};
    dynamic_array<TilemapAnimationRegion> m_AnimationRegions{kMemTilemap};
    // The grid forwarded to, by instance ID (a destroyed grid then reads as none).
    InstanceID m_GridID = 0;
    bool m_StartUpPending = false;
    bool m_BatchingRefresh = false;
    bool m_HasIndicesPastEnd = false;
    BehaviourListNode m_UpdateNode{this};
};

// Whether the handle names an object that exists (loaded on demand).
bool IsLiveTileObject(InstanceID instanceID);

// The fixed orientation matrices 0 to 5.
const Matrix4x4f& GetFixedTileOrientation(int32_t orientation);

void RegisterClass_Tilemap();
} // namespace morix
