/*
 * Packs rectangles into a fixed area by keeping a skyline: nodes_ lists, from left to right,
 * horizontal segments with the lowest free row above each. Insert asks Fit for the resting row at
 * every node and places the region at the best one. It then raises the skyline over the region,
 * trims the nodes it covers and calls Merge to join segments of equal height.
 */
#include "v/v_SkylinePacker.h"

#include <algorithm>
#include <climits>

namespace v {

SkylinePacker::SkylinePacker(int width, int height) : width_(width), height_(height) {
    // The initial skyline spans columns 1 to width - 2 at row 1, which keeps the one-pixel border
    // free.
    nodes_.push_back({1, 1, width - 2});
}

SkylinePacker::~SkylinePacker() = default;

SkylinePacker::UV SkylinePacker::GetRegionUV(int index) const {
    const Region& r = GetRegion(index);
    const float iw = 1.0f / static_cast<float>(width_);
    const float ih = 1.0f / static_cast<float>(height_);
    return {static_cast<float>(r.x) * iw, static_cast<float>(r.y) * ih,
            static_cast<float>(r.width) * iw, static_cast<float>(r.height) * ih};
}

int SkylinePacker::Fit(int nodeIndex, int width, int height) const {
    const Node& node = nodes_[static_cast<size_t>(nodeIndex)];
    // The right edge x + width must stay below width_, so the last column stays free; the row test
    // below does the same for the last row.
    if (node.x + width >= width_) return -1;
    int y = node.y;
    int remaining = width;
    size_t j = static_cast<size_t>(nodeIndex);
    while (remaining > 0) {
        // The x test above keeps the span inside the skyline, which ends at width - 1.
        if (j >= nodes_.size()) return -1;
        // The region rests on the highest node it spans.
        y = std::max(y, nodes_[j].y);
        if (y + height >= height_) return -1;
        remaining -= nodes_[j].width;
        ++j;
    }
    return y;
}

void SkylinePacker::Merge() {
    size_t i = 0;
    while (i + 1 < nodes_.size()) {
        if (nodes_[i].y == nodes_[i + 1].y) {
            nodes_[i].width += nodes_[i + 1].width;
            nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i + 1));
        } else {
            ++i;
        }
    }
}

int SkylinePacker::Insert(int width, int height) {
    int bestBottom = INT_MAX;
    int bestWidth = INT_MAX;
    int bestIndex = -1;
    int bestY = 0;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const int y = Fit(static_cast<int>(i), width, height);
        if (y < 0) continue;
        const int bottom = y + height;
        // The lowest bottom wins, and a tie goes to the narrower node. Only a strict improvement
        // replaces the best, so among full ties the leftmost node stays.
        if (bottom < bestBottom || (bottom == bestBottom && nodes_[i].width < bestWidth)) {
            bestBottom = bottom;
            bestWidth = nodes_[i].width;
            bestIndex = static_cast<int>(i);
            bestY = y;
        }
    }
    if (bestIndex < 0) return -1;

    const size_t k = static_cast<size_t>(bestIndex);
    const int index = static_cast<int>(regions_.size());
    regions_.push_back({nodes_[k].x, bestY, width, height});
    // The new node's x is read from node k before the insertion. For example, on an 8-wide area,
    // Insert(3, 2) at node {1, 1, 6} adds {1, 3, 3}, and the loop below trims the old node to {4,
    // 1, 3}.
    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(k), Node{nodes_[k].x, bestY + height, width});

    while (k + 1 < nodes_.size()) {
        const int end = nodes_[k].x + nodes_[k].width;
        Node& next = nodes_[k + 1];
        if (next.x >= end) break;
        const int shrink = end - next.x;
        next.x += shrink;
        next.width -= shrink;
        // A fully covered node drops out and the next one is checked, while a partly covered one
        // ends the loop.
        if (next.width > 0) break;
        nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(k + 1));
    }

    Merge();
    used_ += width * height;
    return index;
}

void SkylinePacker::Clear() {
    regions_.clear();
    nodes_.clear();
    nodes_.push_back({1, 1, width_ - 2});
    used_ = 0;
}

} // namespace v
