// The generated test scenes (scenes/scene.h): one scene per seed whatever was
// generated before, every class with anti-aliasing on and off in any 200
// seeds, and every vertex and register value in its documented range.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "scenes/scene.h"

namespace {
// The screen position a clip coordinate maps to (scene.h): exact, or -9999.
s32 screen_x(const SceneVertex& v) { return v.x % (v.w / 128) == 0 ? 128 + v.x / (v.w / 128) : -9999; }
s32 screen_y(const SceneVertex& v) { return v.y % (v.w / 96) == 0 ? 96 - v.y / (v.w / 96) : -9999; }

s64 cross(const SceneVertex& a, const SceneVertex& b, const SceneVertex& c) {
    return s64(screen_x(b) - screen_x(a)) * (screen_y(c) - screen_y(a)) - s64(screen_y(b) - screen_y(a)) * (screen_x(c) - screen_x(a));
}
}

TEST(SceneGenerator, ASeedAlwaysGivesItsScene) {
    auto first = std::make_unique<TestScene>(), other = std::make_unique<TestScene>(), again = std::make_unique<TestScene>();
    for (u32 seed : {0u, 1u, 7u, 126u, 0xFFFFFFFFu}) {
        scene_generate(seed, *first);
        scene_generate(seed + 1, *other);   // a neighbour in between leaves nothing behind
        scene_generate(seed, *again);
        EXPECT_TRUE(*first == *again) << "seed " << seed;
        EXPECT_FALSE(*first == *other) << "seed " << seed;
        EXPECT_EQ(first->seed, seed);
        EXPECT_EQ(first->cls, scene_class_of(seed));
    }
}

TEST(SceneGenerator, TwoHundredScenesHoldEveryClassWithAndWithoutAntiAliasing) {
    auto scene = std::make_unique<TestScene>();
    for (u32 base : {1u, 4000000000u}) {
        std::map<std::pair<int, bool>, int> seen;
        for (u32 k = 0; k < 200; k++) {
            scene_generate(base + k, *scene);
            seen[{scene->cls, scene->antialias}]++;
        }
        for (int cls = 0; cls < SCENE_CLASS_COUNT; cls++)
            for (bool aa : {false, true})
                EXPECT_GE((seen[{cls, aa}]), 5) << scene_class_name(SceneClass(cls)) << (aa ? " with" : " without")
                                                << " anti-aliasing, from seed " << base;
    }
}

TEST(SceneGenerator, VerticesAndRegistersStayInTheirRanges) {
    auto scene = std::make_unique<TestScene>();
    for (u32 seed = 0; seed < 4000; seed++) {
        scene_generate(seed, *scene);
        const TestScene& s = *scene;
        const std::string where = "seed " + std::to_string(seed) + " (" + scene_class_name(s.cls) + ")";
        ASSERT_GE(s.count, 1) << where;
        ASSERT_LE(s.count, SCENE_MAX_POLYGONS) << where;
        EXPECT_EQ(s.clear_color & ~0x7FFFu, 31u << 16) << where;   // opaque, ID 0, no fog
        EXPECT_LE(s.clear_depth, 0x7FFF) << where;
        if (s.cls != SCENE_REAR_PLANE) {
            EXPECT_EQ(s.clear_depth, 0x7FFF) << where;
        }
        for (int i = 0; i < s.count; i++) {
            const ScenePolygon& p = s.polys[i];
            const std::string poly = where + ", polygon " + std::to_string(i);
            ASSERT_TRUE(p.count == 3 || p.count == 4) << poly;
            constexpr u32 ALLOWED = SCENE_ATTR_OPAQUE | SCENE_ATTR_1DOT | SCENE_ATTR_FRONT | SCENE_ATTR_BACK | SCENE_ATTR_FAR_CLIP | SCENE_ATTR_EQUAL;
            EXPECT_EQ(p.attr & ~ALLOWED, 0u) << poly;
            EXPECT_EQ(p.attr & (SCENE_ATTR_OPAQUE | SCENE_ATTR_1DOT), SCENE_ATTR_OPAQUE | SCENE_ATTR_1DOT) << poly;
            if (s.cls != SCENE_FACES) {
                EXPECT_EQ(p.attr & (SCENE_ATTR_FRONT | SCENE_ATTR_BACK), SCENE_ATTR_FRONT | SCENE_ATTR_BACK) << poly;
            }
            if (s.cls != SCENE_DEPTH_EQUAL) {
                EXPECT_FALSE(p.attr & SCENE_ATTR_EQUAL) << poly;
            }
            if (s.cls != SCENE_NEAR_FAR) {
                EXPECT_FALSE(p.attr & SCENE_ATTR_FAR_CLIP) << poly;
            }
            for (int j = 0; j < p.count; j++) {
                const SceneVertex& v = p.v[j];
                const std::string corner = poly + ", corner " + std::to_string(j);
                ASSERT_TRUE(v.w % 384 == 0 && v.w >= 384 && v.w <= 384 * SCENE_K_MAX) << corner << ": W " << v.w;
                EXPECT_GE(screen_x(v), -384) << corner;
                EXPECT_LE(screen_x(v), 640) << corner;
                EXPECT_GE(screen_y(v), -288) << corner;
                EXPECT_LE(screen_y(v), 480) << corner;
                EXPECT_LE(v.z < 0 ? -s64(v.z) : s64(v.z), 3 * s64(v.w)) << corner;
                if (s.cls != SCENE_NEAR_FAR) {
                    EXPECT_LE(v.z < 0 ? -s64(v.z) : s64(v.z), s64(v.w)) << corner << ": beyond the near or far plane";
                }
                EXPECT_LE(v.color, 0x7FFF) << corner;
            }
            // The hardware's polygons: triangles of some area, quads convex.
            const s64 turn = cross(p.v[0], p.v[1], p.v[2]);
            EXPECT_NE(turn, 0) << poly;
            for (int j = 1; j < p.count; j++) {
                const s64 next = cross(p.v[j], p.v[(j + 1) % p.count], p.v[(j + 2) % p.count]);
                EXPECT_TRUE((next > 0 && turn > 0) || (next < 0 && turn < 0)) << poly << ": not convex";
            }
        }
    }
}
