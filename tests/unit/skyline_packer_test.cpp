/*
 * Tests SkylinePacker, which places rectangles in a W x H area with a one-pixel border and keeps
 * the skyline as a list of nodes (x, first free row y, width). Insert picks a resting place,
 * records the region and rewrites the nodes. It splits, trims or removes the nodes it covers and
 * merges neighbours that end up on the same row. Fit reports the row a region would rest on when
 * started at a given node. ExpectConsistent checks the invariants after each scenario. The tests
 * trace exact node lists through first inserts, size limits, tie-breaks, wide regions spanning
 * several nodes, and a seeded random fill.
 */
#include "v/v_SkylinePacker.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Nodes = std::vector<std::tuple<int, int, int>>;

// Flattens the nodes into tuples, so a whole skyline can be compared in one EXPECT_EQ.
Nodes NodesOf(const v::SkylinePacker& p) {
    Nodes out;
    for (const auto& n : p.GetNodes()) out.emplace_back(n.x, n.y, n.width);
    return out;
}

std::tuple<int, int, int, int> RegionOf(const v::SkylinePacker& p, int i) {
    const auto& r = p.GetRegion(i);
    return {r.x, r.y, r.width, r.height};
}

// Checks the skyline and the regions against the packer's invariants.
void ExpectConsistent(const v::SkylinePacker& p) {
    const auto& nodes = p.GetNodes();
    ASSERT_FALSE(nodes.empty());
    // The nodes must tile the usable columns: the first starts at x 1, each starts where the last
    // one ended, and the widths add up to W - 2 (14 for width 16).
    EXPECT_EQ(nodes.front().x, 1);
    int sum = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        sum += nodes[i].width;
        EXPECT_GT(nodes[i].width, 0);
        if (i + 1 < nodes.size()) {
            EXPECT_EQ(nodes[i].x + nodes[i].width, nodes[i + 1].x);
            // Neighbours on the same row must have been merged.
            EXPECT_NE(nodes[i].y, nodes[i + 1].y);
        }
    }
    EXPECT_EQ(sum, p.GetWidth() - 2);

    const auto& regions = p.GetRegions();
    for (size_t i = 0; i < regions.size(); ++i) {
        const auto& a = regions[i];
        EXPECT_GE(a.x, 1);
        EXPECT_GE(a.y, 1);
        // Regions stay inside the border: for W 16, x + width may reach at most 15.
        EXPECT_LE(a.x + a.width, p.GetWidth() - 1);
        EXPECT_LE(a.y + a.height, p.GetHeight() - 1);
        // Every region lies above the skyline over its columns.
        for (const auto& n : nodes) {
            // Half-open column ranges: a node and a region overlap only if they share at least one
            // column.
            if (n.x < a.x + a.width && a.x < n.x + n.width) {
                EXPECT_LE(a.y + a.height, n.y);
            }
        }
        for (size_t j = i + 1; j < regions.size(); ++j) {
            const auto& b = regions[j];
            // Standard half-open rectangle overlap; touching edges do not count.
            const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                                 b.y < a.y + a.height;
            EXPECT_FALSE(overlap) << "regions " << i << " and " << j;
        }
    }
}

} // namespace

TEST(SkylinePacker, InitialStateAndFirstInsert) {
    v::SkylinePacker p(16, 16);
    // Usable columns are 1 to 14, so one node of width 14 at row 1.
    EXPECT_EQ(NodesOf(p), (Nodes{{1, 1, 14}}));
    EXPECT_EQ(p.GetUsed(), 0);

    EXPECT_EQ(p.Insert(5, 5), 0);
    EXPECT_EQ(RegionOf(p, 0), std::make_tuple(1, 1, 5, 5));
    // The 5x5 region at (1,1) raises the first 5 columns to row 6; the other 9 columns stay at row
    // 1 from x 6.
    EXPECT_EQ(NodesOf(p), (Nodes{{1, 6, 5}, {6, 1, 9}}));
    // Used area counts pixels: 5 * 5 = 25.
    EXPECT_EQ(p.GetUsed(), 25);

    const auto uv = p.GetRegionUV(0);
    // UVs are pixel values divided by the area size: 1/16 and 5/16.
    EXPECT_FLOAT_EQ(uv.x, 1.0f / 16);
    EXPECT_FLOAT_EQ(uv.y, 1.0f / 16);
    EXPECT_FLOAT_EQ(uv.width, 5.0f / 16);
    EXPECT_FLOAT_EQ(uv.height, 5.0f / 16);
    ExpectConsistent(p);
}

TEST(SkylinePacker, UsableAreaLimits) {
    // Columns 1 .. W-2 and rows 1 .. H-2 are usable.
    struct Case {
        int w, h, rw, rh;
        bool fits;
    } cases[] = {
        {16, 16, 14, 14, true},  {16, 16, 15, 14, false}, {16, 16, 14, 15, false},
        {32, 8, 30, 6, true},    {32, 8, 30, 7, false},   {32, 8, 31, 1, false},
        {16, 16, 1, 1, true},    {4, 4, 2, 2, true},      {4, 4, 3, 1, false},
    };
    // Usable size is (W - 2) x (H - 2): 14x14 in a 16x16 area, 30x6 in a 32x8 area, 2x2 in a 4x4
    // area; anything larger on either side fails.
    for (const auto& c : cases) {
        v::SkylinePacker p(c.w, c.h);
        const int idx = p.Insert(c.rw, c.rh);
        EXPECT_EQ(idx >= 0, c.fits) << c.w << "x" << c.h << " <- " << c.rw << "x" << c.rh;
        if (idx >= 0) {
            // A single region always lands at the first usable corner (1,1).
            EXPECT_EQ(RegionOf(p, idx), std::make_tuple(1, 1, c.rw, c.rh));
        }
    }
}

TEST(SkylinePacker, FailedInsertChangesNothingAndClearRestores) {
    v::SkylinePacker p(16, 16);
    ASSERT_EQ(p.Insert(10, 10), 0);
    ASSERT_EQ(p.Insert(4, 4), 1);
    const Nodes before = NodesOf(p);
    const int usedBefore = p.GetUsed();
    // A failed insert returns -1 and leaves nodes, used area and regions exactly as they were.
    EXPECT_EQ(p.Insert(10, 10), -1);
    EXPECT_EQ(NodesOf(p), before);
    EXPECT_EQ(p.GetUsed(), usedBefore);
    EXPECT_EQ(p.GetRegions().size(), 2u);

    // Clear returns the packer to its starting state, so a full 14x14 region fits again.
    p.Clear();
    EXPECT_EQ(NodesOf(p), (Nodes{{1, 1, 14}}));
    EXPECT_EQ(p.GetUsed(), 0);
    EXPECT_TRUE(p.GetRegions().empty());
    EXPECT_EQ(p.Insert(14, 14), 0);
    EXPECT_EQ(RegionOf(p, 0), std::make_tuple(1, 1, 14, 14));
}

TEST(SkylinePacker, EqualBottomPrefersNarrowestNode) {
    v::SkylinePacker q(16, 32);
    ASSERT_EQ(q.Insert(4, 4), 0);   // nodes {1,5,4} {5,1,10}
    ASSERT_EQ(q.Insert(10, 2), 1);  // rests at y 1: nodes {1,5,4} {5,3,10}
    EXPECT_EQ(NodesOf(q), (Nodes{{1, 5, 4}, {5, 3, 10}}));
    // Lowest bottom wins outright.
    EXPECT_EQ(q.Insert(2, 2), 2);
    EXPECT_EQ(RegionOf(q, 2), std::make_tuple(5, 3, 2, 2));
    EXPECT_EQ(NodesOf(q), (Nodes{{1, 5, 6}, {7, 3, 8}}));

    v::SkylinePacker r(20, 32);
    ASSERT_EQ(r.Insert(8, 3), 0);   // {1,4,8} {9,1,10}
    ASSERT_EQ(r.Insert(2, 1), 1);   // {1,4,8} {9,2,2} {11,1,8}
    ASSERT_EQ(r.Insert(3, 3), 2);   // {1,4,8} {9,2,2} {11,4,3} {14,1,5}
    ASSERT_EQ(r.Insert(5, 6), 3);   // {1,4,8} {9,2,2} {11,4,3} {14,7,5}
    EXPECT_EQ(NodesOf(r), (Nodes{{1, 4, 8}, {9, 2, 2}, {11, 4, 3}, {14, 7, 5}}));
    // Width 3, height 1: nodes 0, 1 (spanning into node 2) and 2 all give bottom 5; node 1 is
    // the narrowest node and wins although node 0 lies further left.
    EXPECT_EQ(r.Insert(3, 1), 4);
    // The region lands at the highest row of the nodes it spans, row 4 of {11,4,3}.
    EXPECT_EQ(RegionOf(r, 4), std::make_tuple(9, 4, 3, 1));
    // The covered node {9,2,2} is removed, {11,4,3} is cut to {12,4,2}.
    EXPECT_EQ(NodesOf(r), (Nodes{{1, 4, 8}, {9, 5, 3}, {12, 4, 2}, {14, 7, 5}}));
    ExpectConsistent(r);

    v::SkylinePacker s(20, 32);
    ASSERT_EQ(s.Insert(4, 3), 0);   // {1,4,4} {5,1,14}
    ASSERT_EQ(s.Insert(4, 1), 1);   // {1,4,4} {5,2,4} {9,1,10}
    ASSERT_EQ(s.Insert(4, 3), 2);   // {1,4,4} {5,2,4} {9,4,4} {13,1,6}
    ASSERT_EQ(s.Insert(6, 3), 3);   // {13,4,6} merges with {9,4,4}
    EXPECT_EQ(NodesOf(s), (Nodes{{1, 4, 4}, {5, 2, 4}, {9, 4, 10}}));
    ASSERT_EQ(s.Insert(4, 1), 4);
    EXPECT_EQ(NodesOf(s), (Nodes{{1, 4, 4}, {5, 3, 4}, {9, 4, 10}}));
    ASSERT_EQ(s.Insert(4, 1), 5);   // fills the dip: all nodes at row 4 merge into one
    EXPECT_EQ(NodesOf(s), (Nodes{{1, 4, 18}}));
    ExpectConsistent(s);
}

TEST(SkylinePacker, TieOnEqualWidthsTakesLeftmost) {
    v::SkylinePacker s(20, 32);
    ASSERT_EQ(s.Insert(4, 3), 0);   // nodes {1,4,4} {5,1,14}
    ASSERT_EQ(s.Insert(4, 1), 1);   // nodes {1,4,4} {5,2,4} {9,1,10}
    ASSERT_EQ(s.Insert(4, 1), 2);
    // The third insert lands on {9,1,10} (bottom 2), leaving {9,2,4} which merges with {5,2,4}.
    EXPECT_EQ(NodesOf(s), (Nodes{{1, 4, 4}, {5, 2, 8}, {13, 1, 6}}));
    ASSERT_EQ(s.Insert(6, 1), 3);   // {13,1,6,1}: nodes {1,4,4} {5,2,14}
    EXPECT_EQ(NodesOf(s), (Nodes{{1, 4, 4}, {5, 2, 14}}));

    // Two separate nodes of width 4 at the same height: {1,3,4} ... {9,3,4}.
    v::SkylinePacker t(18, 32);
    ASSERT_EQ(t.Insert(4, 2), 0);   // {1,3,4} {5,1,12}
    ASSERT_EQ(t.Insert(4, 4), 1);   // {1,3,4} {5,5,4} {9,1,8}
    ASSERT_EQ(t.Insert(4, 2), 2);   // {1,3,4} {5,5,4} {9,3,4} {13,1,4}
    ASSERT_EQ(t.Insert(4, 4), 3);   // on {13,1,4}: {1,3,4} {5,5,4} {9,3,4} {13,5,4}
    EXPECT_EQ(NodesOf(t), (Nodes{{1, 3, 4}, {5, 5, 4}, {9, 3, 4}, {13, 5, 4}}));
    // Nodes {1,3,4} and {9,3,4} both give bottom 4 and both are 4 wide, so the leftmost one, node
    // 0, wins and the region lands at (1,3).
    EXPECT_EQ(t.Insert(2, 1), 4);
    EXPECT_EQ(RegionOf(t, 4), std::make_tuple(1, 3, 2, 1));
    ExpectConsistent(t);
}

TEST(SkylinePacker, WideRegionSpansNodesAndTrims) {
    v::SkylinePacker p(20, 32);
    ASSERT_EQ(p.Insert(3, 2), 0);  // nodes {1,3,3} {4,1,15}
    ASSERT_EQ(p.Insert(3, 5), 1);  // {4,1,3,5}: nodes {1,3,3} {4,6,3} {7,1,12}
    ASSERT_EQ(p.Insert(2, 1), 2);  // {7,1,2,1}: nodes {1,3,3} {4,6,3} {7,2,2} {9,1,10}
    EXPECT_EQ(NodesOf(p), (Nodes{{1, 3, 3}, {4, 6, 3}, {7, 2, 2}, {9, 1, 10}}));
    // Width 8 from x 1 covers nodes 0, 1 and 2 exactly (3 + 3 + 2 columns), at rows 3, 6 and 2, so
    // it rests at row 6.
    EXPECT_EQ(p.Fit(0, 8, 1), 6);  // spans three nodes and rests at the highest of them
    // Node 3 starts at x 9, and 9 + 11 = 20 passes the last usable edge, 19.
    EXPECT_EQ(p.Fit(3, 11, 1), -1); // would reach the last column
    // A region of width 17 only fits from node 0; it rests at row 6.
    EXPECT_EQ(p.Insert(17, 2), 3);
    EXPECT_EQ(RegionOf(p, 3), std::make_tuple(1, 6, 17, 2));
    EXPECT_EQ(NodesOf(p), (Nodes{{1, 8, 17}, {18, 1, 1}}));
    ExpectConsistent(p);

    // Partly covered following node is moved right and shortened.
    v::SkylinePacker q(20, 32);
    ASSERT_EQ(q.Insert(4, 6), 0);   // {1,7,4} {5,1,14}
    ASSERT_EQ(q.Insert(6, 8), 1);   // {1,7,4} {5,9,6} {11,1,8}
    ASSERT_EQ(q.Insert(8, 1), 2);   // on {11,1,8}: {1,7,4} {5,9,6} {11,2,8}
    EXPECT_EQ(q.Insert(7, 1), 3);   // node 0 spans into node 1 -> y 9 (bottom 10); node 2 -> 3
    EXPECT_EQ(RegionOf(q, 3), std::make_tuple(11, 2, 7, 1));
    // The region covers 7 of the 8 columns of {11,2,8}: that part becomes {11,3,7}, and column 18
    // stays at row 2 as {18,2,1}.
    EXPECT_EQ(NodesOf(q), (Nodes{{1, 7, 4}, {5, 9, 6}, {11, 3, 7}, {18, 2, 1}}));
    ExpectConsistent(q);
}

TEST(SkylinePacker, ZeroWidthRegionUsesNodeRow) {
    v::SkylinePacker p(8, 8);
    // A zero-width fit spans no columns and just reports the node's own row.
    EXPECT_EQ(p.Fit(0, 0, 3), 1);
    EXPECT_EQ(p.Insert(2, 2), 0);
    EXPECT_EQ(RegionOf(p, 0), std::make_tuple(1, 1, 2, 2));
}

TEST(SkylinePacker, RandomFillKeepsInvariants) {
    // The fixed seed makes the sequence, and so the result, the same on every run.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> size(1, 12);
    v::SkylinePacker p(64, 64);
    int placed = 0, failed = 0;
    for (int i = 0; i < 400; ++i) {
        const int w = size(rng), h = size(rng);
        const size_t before = p.GetRegions().size();
        const int idx = p.Insert(w, h);
        if (idx < 0) {
            ++failed;
            // A failed insert adds no region.
            EXPECT_EQ(p.GetRegions().size(), before);
        } else {
            ++placed;
            // A successful insert returns the next index: the region count before the call.
            EXPECT_EQ(static_cast<size_t>(idx), before);
        }
        // Full checks run only every 50 inserts, plus once at the end, to keep the test quick.
        if (i % 50 == 0) ExpectConsistent(p);
    }
    ExpectConsistent(p);
    EXPECT_GT(placed, 20);
    EXPECT_GT(failed, 0);
    int used = 0;
    for (const auto& r : p.GetRegions()) used += r.width * r.height;
    // GetUsed must equal the sum of width * height over all regions.
    EXPECT_EQ(p.GetUsed(), used);
}

}  // namespace MQ_TEST_FILE
