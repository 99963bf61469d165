#pragma once

#include <cstddef>
#include <vector>

namespace v {

// Hands out integer rectangles in a width x height area with the skyline bottom-left rule.
// Column 0, row 0, the last column and the last row are never handed out.
class SkylinePacker {
public:
    struct Region {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    struct Node {
        int x = 0;
        int y = 0;
        int width = 0;
    };

    struct UV {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    SkylinePacker(int width, int height);
    ~SkylinePacker();

    // Places a region and returns its index, or -1 when it does not fit (nothing changes then).
    int Insert(int width, int height);

    // A region returned by Insert since the last Clear; no range check.
    const Region& GetRegion(int index) const { return regions_[static_cast<size_t>(index)]; }

    // The whole region (border included) as normalised corner and size.
    UV GetRegionUV(int index) const;

    // The row a region of this size would rest at with its left edge on the node, or -1.
    int Fit(int nodeIndex, int width, int height) const;

    // Joins neighbouring nodes of equal y.
    void Merge();

    // Back to the initial skyline; storage is kept.
    void Clear();

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetUsed() const { return used_; }
    const std::vector<Region>& GetRegions() const { return regions_; }
    const std::vector<Node>& GetNodes() const { return nodes_; }

private:
    int width_;
    int height_;
    int used_ = 0;
    std::vector<Region> regions_;
    std::vector<Node> nodes_;
};

} // namespace v
