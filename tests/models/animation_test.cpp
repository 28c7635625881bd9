// Animation: key sampling, the controller's tracks and weights, loading
// sets from files and joining the sets of a later file.
#include "models/animation.h"
#include "models/model.h"
#include "models/model_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using mtest::LoadText;

// Keys written with this value are quarter and half turns only to float precision, so the samples
// are compared with a tolerance.
constexpr float kPi = 3.14159265358979f;

// A rotation of theta about y, as a key stores it (x, y, z, w).
RotationKey TurnY(float time, float theta) { return RotationKey{time, 0.0f, std::sin(theta / 2), 0.0f, std::cos(theta / 2)}; }

TEST(AnimSampling, RotationKeysInterpolateAndLoopOnTheLastKeyTime)
{
    // The keys turn at an even rate, so the expected angle is kPi * t / 9600 within one loop. The
    // loop length is the time of the last key.
    const std::vector<RotationKey> keys = {TurnY(0, 0), TurnY(4800, kPi / 2), TurnY(9600, kPi)};
    struct Case {
        float t;
        float theta;  // of the expected sample
    };
    // The last row lies three full loops on: 36000 less 28800 leaves 7200, so it must match the
    // third row.
    const Case cases[] = {
        {0, 0},
        {2400, kPi / 4},
        {7200, 3 * kPi / 4},     // keys 1 and 2 at f = 0.5
        {9600, kPi},             // exactly the last key: not wrapped
        {12000, kPi / 4},        // wraps to 2400: keys 0 and 1 at f = 0.5
        {9600 * 3 + 7200, 3 * kPi / 4},
    };
    for (const Case& c : cases) {
        float q[4];
        ASSERT_TRUE(SampleRotation(keys, c.t, q));
        // A turn about y lives in the second and fourth components as the sine and cosine of half
        // the angle.
        EXPECT_NEAR(q[1], std::sin(c.theta / 2), 1e-4f) << "t " << c.t;
        EXPECT_NEAR(q[3], std::cos(c.theta / 2), 1e-4f) << "t " << c.t;
        EXPECT_NEAR(q[0], 0.0f, 1e-6f);
    }
    float q[4];
    // An empty list has nothing to sample, and the return value is how the caller learns this.
    EXPECT_FALSE(SampleRotation({}, 100.0f, q));
}

// Each key list wraps on its own last key time, so the position and the rotation of one animation
// can repeat at different rates.
TEST(AnimSampling, ListsLoopIndependentlyAndEdgeTimesStayFinite)
{
    const std::vector<VectorKey> positions = {{0, 0, 0, 0}, {100, 10, 0, 0}};
    const std::vector<RotationKey> rotations = {TurnY(0, 0), TurnY(200, kPi / 2)};
    float p[3];
    float q[4];
    ASSERT_TRUE(SamplePosition(positions, 150.0f, p));
    // 150 wraps to 50, halfway between x = 0 and x = 10.
    EXPECT_NEAR(p[0], 5.0f, 1e-5f) << "positions loop every 100 ticks";
    ASSERT_TRUE(SampleRotation(rotations, 150.0f, q));
    // 150 lies within the 200 ticks of this list, so f is 0.75 and the angle is 0.75 * kPi / 2.
    // The sine takes half of that.
    EXPECT_NEAR(q[1], std::sin(0.75f * kPi / 4), 1e-4f) << "rotations every 200";

    struct Case {
        const char* name;
        std::vector<VectorKey> keys;
        float t;
        float x;
    };
    // These rows aim at divisions by zero. A last key at time 0 leaves no loop length to wrap by,
    // and two keys at time 50 make an interval of no length. At t = 50 the earlier of those two
    // keys wins, giving 3. A single key gives its value at whatever time is asked for.
    const Case cases[] = {
        {"before the first key: extrapolated backwards", {{100, 10, 0, 0}, {200, 20, 0, 0}}, 50.0f, 10.0f},
        {"last key at time 0: its value", {{0, 1, 0, 0}, {0, 7, 0, 0}}, 500.0f, 7.0f},
        {"two keys at one time", {{0, 0, 0, 0}, {50, 3, 0, 0}, {50, 9, 0, 0}, {100, 9, 0, 0}}, 50.0f, 3.0f},
        {"single key", {{30, 4, 0, 0}}, 1000.0f, 4.0f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SamplePosition(c.keys, c.t, p)) << c.name;
        EXPECT_TRUE(std::isfinite(p[0])) << c.name;
        // A search limited to position 0 can match only at the start, so this tests the prefix of
        // the case name. Renaming that case would send it to the other branch.
        if (std::string(c.name).rfind("before", 0) == 0) {
            // f = -0.5 between 10 and 20.
            EXPECT_NEAR(p[0], 5.0f, 1e-5f) << c.name;
        } else {
            EXPECT_NEAR(p[0], c.x, 1e-5f) << c.name;
        }
    }
}

// A controller with one frame output and one set per track, each set
// placing that frame at a fixed position.
struct TrackRig {
    CAnimController controller;
    // Starts as all zeros, so a 1 on its diagonal shows that the controller has written it. The
    // controller is given its address, so the matrix must stay in place while the controller is
    // being advanced.
    D3DMATRIX output{};

    // Builds a set with one position key, so the sample is the same x at every time and the tests
    // see just the effect of weights and tracks. The controller takes ownership, and the returned
    // pointer is for handing to SetTrackSet or comparing.
    CAnimSet* AddPlacingSet(const char* name, float x)
    {
        auto set = std::make_unique<CAnimSet>();
        set->name = name;
        auto anim = std::make_unique<CFrameAnim>();
        anim->frameName = "rig-frame";
        anim->positionKeys = {{0, x, 0, 0}};
        set->animations.push_back(std::move(anim));
        // The index is built after the animation has been added to the set and before the set is
        // handed over.
        set->IndexFrames();
        // Taken before the move below, which leaves the unique_ptr empty.
        CAnimSet* raw = set.get();
        controller.AddSet(std::move(set));
        return raw;
    }
};

// Advance rewrites the weights of the enabled tracks so that they add up to 1: 0.2 and 0.6 become
// 0.25 and 0.75. Later steps must set weights again if they want other proportions.
TEST(AnimController, WeightsAreClampedAndNormalisedInPlace)
{
    TrackRig rig;
    rig.controller.RegisterOutput("rig-frame", &rig.output, true);
    CAnimSet* a = rig.AddPlacingSet("a", 1.0f);
    CAnimSet* b = rig.AddPlacingSet("b", 100.0f);
    rig.controller.SetTrackSet(0, a);
    rig.controller.SetTrackSet(1, b);
    rig.controller.SetTrackEnabled(0, true);
    rig.controller.SetTrackEnabled(1, true);
    rig.controller.SetTrackWeight(0, 0.2f);
    rig.controller.SetTrackWeight(1, 0.6f);
    // Weights are held to 0 to 1 as they are set. Tracks 2 and 3 are not enabled, so their values
    // take no part in the sum.
    rig.controller.SetTrackWeight(2, 1.5f);
    EXPECT_FLOAT_EQ(rig.controller.tracks[2].weight, 1.0f);
    rig.controller.SetTrackWeight(3, -2.0f);
    EXPECT_FLOAT_EQ(rig.controller.tracks[3].weight, 0.0f);
    rig.controller.SetTrackWeight(8, 0.5f);  // no such track: ignored

    rig.controller.Advance(1.0f);
    // Time is kept in ticks, 4800 to the second.
    EXPECT_FLOAT_EQ(rig.controller.time, 4800.0f);
    EXPECT_NEAR(rig.controller.tracks[0].weight, 0.25f, 1e-6f);
    EXPECT_NEAR(rig.controller.tracks[1].weight, 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(rig.controller.tracks[2].weight, 1.0f) << "a disabled track keeps its weight";
    // The blend is 0.25 * 1 + 0.75 * 100 = 75.25.
    EXPECT_NEAR(rig.output._41, 0.25f * 1.0f + 0.75f * 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rig.output._44, 1.0f);

    // A track whose normalised weight is 0.001 or less adds nothing, though
    // it counted in the normalisation.
    rig.controller.SetTrackWeight(0, 1.0f);
    rig.controller.SetTrackWeight(1, 0.0005f);
    // Track 1 normalises to about 0.0005, below the limit. Counting it would add 0.05 to the x of
    // the output, far more than the tolerance allows.
    rig.controller.Advance(0.0f);
    const float w0 = 1.0f / 1.0005f;
    EXPECT_NEAR(rig.controller.tracks[0].weight, w0, 1e-6f);
    EXPECT_NEAR(rig.output._41, w0 * 1.0f, 1e-5f);

    // Enabled tracks whose weights add up to nothing keep them, and the
    // output falls back to the identity.
    rig.controller.SetTrackWeight(0, 0.0f);
    rig.controller.SetTrackWeight(1, 0.0f);
    rig.controller.Advance(0.0f);
    // Dividing by a sum of zero would turn the weights into NaN, so they have to stay exactly 0.
    EXPECT_EQ(rig.controller.tracks[0].weight, 0.0f);
    EXPECT_FLOAT_EQ(rig.output._11, 1.0f);
    EXPECT_FLOAT_EQ(rig.output._41, 0.0f);
}

TEST(AnimController, SelectSetFindsTheNameWithoutCaseAndStartsItAtZero)
{
    TrackRig rig;
    rig.AddPlacingSet("one", 1.0f);
    CAnimSet* fly = rig.AddPlacingSet("fly", 2.0f);
    // Given a value other than 0 so that the reset by SelectSet can be seen.
    rig.controller.tracks[0].start = 480.0f;
    EXPECT_EQ(rig.controller.SelectSet(0, "FLY", 3.0f, true), S_OK);
    EXPECT_EQ(rig.controller.tracks[0].set, fly);
    // The requested weight of 3 is clamped to 1, as in SetTrackWeight.
    EXPECT_FLOAT_EQ(rig.controller.tracks[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(rig.controller.tracks[0].start, 0.0f);
    EXPECT_EQ(rig.controller.tracks[0].enabled, 1u);

    EXPECT_EQ(rig.controller.SelectSet(0, "walk", 0.5f, false), E_FAIL);
    EXPECT_EQ(rig.controller.tracks[0].set, fly) << "a failed selection changes nothing";
    EXPECT_EQ(rig.controller.tracks[0].enabled, 1u);
    // The set exists, but there is no track 9, so the call fails on the index.
    EXPECT_EQ(rig.controller.SelectSet(9, "fly", 1.0f, true), E_FAIL);
}

// The last argument of RegisterOutput decides what happens to matrices already registered for the
// frame: true puts the new one in their place, false adds it beside them. One sampled animation
// can so fill several matrices.
TEST(AnimController, OutputsAreReplacedOrAddedByFrameName)
{
    TrackRig rig;
    rig.AddPlacingSet("a", 3.0f);
    rig.controller.SelectSet(0, "a", 1.0f, true);
    D3DMATRIX second{};
    D3DMATRIX third{};
    rig.controller.RegisterOutput("rig-frame", &rig.output, true);
    rig.controller.RegisterOutput("rig-frame", &second, false);
    rig.controller.Advance(0.0f);
    EXPECT_FLOAT_EQ(rig.output._41, 3.0f);
    EXPECT_FLOAT_EQ(second._41, 3.0f);
    rig.controller.RegisterOutput("rig-frame", &third, true);
    // A marker value: if the controller still wrote here, it would be 3 again.
    rig.output._41 = -1.0f;
    rig.controller.Advance(0.0f);
    EXPECT_FLOAT_EQ(third._41, 3.0f);
    EXPECT_FLOAT_EQ(rig.output._41, -1.0f) << "replaced outputs are no longer written";
}

// A key in the file puts w first, whereas RotationKey holds it last, so the loader has to reorder.
// A quarter turn is written as 0.707107, 0.0, 0.707107, 0.0, and six decimals are enough for the
// tolerance of 1e-4.
std::string Rotation(float theta)
{
    // File order w, x, y, z.
    return std::to_string(std::cos(theta / 2)) + ", 0.0, " + std::to_string(std::sin(theta / 2)) + ", 0.0";
}

// Frame Wing has its own translation of 5, which animated values should replace. Its first
// animation holds rotation keys (type 0), a position key (type 2) and an identity matrix key (type
// 4). The references are spelled wing and WING, so matching must ignore case. The second animation
// would place the frame at 9, 9, 9 if it were used.
std::string FlyFile()
{
    return "Frame Wing { FrameTransformMatrix { " + mtest::Translation(5, 0, 0) +
           " } Frame Tip {} }\n"
           "AnimationSet fly { Animation {\n"
           " AnimationKey { 0; 3; 0; 4; " +
           Rotation(0) + ";;, 4800; 4; " + Rotation(kPi / 2) + ";;, 9600; 4; " + Rotation(kPi) +
           ";;; }\n"
           " AnimationKey { 2; 1; 0; 3; 1.0, 2.0, 3.0;;; }\n"
           " AnimationKey { 4; 1; 0; 16; " +
           std::string(mtest::kIdentity) +
           "; }\n"
           " { wing }\n"
           "} Animation { AnimationKey { 2; 1; 0; 3; 9.0, 9.0, 9.0;;; } { WING } } }\n";
}

TEST(AnimLoad, AQuaternionKeyGivesTheRotationRowsOfTheFrame)
{
    CModel model;
    ASSERT_EQ(LoadText(model, FlyFile()), S_OK);
    ASSERT_NE(model.controller, nullptr);
    CAnimController& c = *model.controller;
    ASSERT_EQ(c.SetCount(), 1u);
    // Loading puts the first set on track 0 at full weight, so a freshly loaded model animates
    // without a call to SelectSet.
    EXPECT_EQ(c.tracks[0].set, c.GetSet(0));
    EXPECT_EQ(c.tracks[0].enabled, 1u);
    EXPECT_FLOAT_EQ(c.tracks[0].weight, 1.0f);
    // The second Animation of the frame is kept but the first drives it.
    EXPECT_EQ(c.GetSet(0)->animations.size(), 2u);

    // Advance writes straight into this matrix of the frame, so one reference serves for all the
    // times below.
    const D3DMATRIX& m = model.root.Find("Wing")->animMatrix;
    struct Case {
        float seconds;
        float theta;
    };
    // Advance takes a point in time, not a step: the seconds go up and down, and 2.5 s means 12000
    // ticks, which wraps to 2400. Adding 2.5 to the earlier 1.5 would give another angle.
    for (const Case& k : {Case{1.5f, 3 * kPi / 4}, Case{2.5f, kPi / 4}, Case{2.0f, kPi}, Case{0.0f, 0.0f}}) {
        c.Advance(k.seconds);
        EXPECT_NEAR(m._11, std::cos(k.theta), 1e-4f) << k.seconds;
        EXPECT_NEAR(m._12, 0.0f, 1e-4f);
        // A positive angle gives a positive sine here, the opposite turn to the one
        // D3DXMatrixRotationAxis makes for the same axis and angle.
        EXPECT_NEAR(m._13, std::sin(k.theta), 1e-4f) << k.seconds;
        EXPECT_NEAR(m._31, -std::sin(k.theta), 1e-4f) << k.seconds;
        EXPECT_NEAR(m._33, std::cos(k.theta), 1e-4f) << k.seconds;
        EXPECT_FLOAT_EQ(m._41, 1.0f);
        EXPECT_FLOAT_EQ(m._42, 2.0f);
        EXPECT_FLOAT_EQ(m._43, 3.0f);
        EXPECT_FLOAT_EQ(m._44, 1.0f);
    }
    // A frame no animation names keeps the identity.
    EXPECT_FLOAT_EQ(model.root.Find("Tip")->animMatrix._11, 1.0f);
}

TEST(AnimLoad, AnimationsWithoutAUsableFrameNameAreDropped)
{
    CModel model;
    ASSERT_EQ(LoadText(model, "Frame A {}\n"
                              "AnimationSet s {\n"
                              " Animation Unnamed { AnimationKey { 2; 1; 0; 3; 1.0, 1.0, 1.0;;; } }\n"
                              " Animation Dangling { AnimationKey { 2; 1; 0; 3; 1.0, 1.0, 1.0;;; } { Nowhere } }\n"
                              " Animation Late { { A } AnimationKey { 2; 1; 0; 3; 4.0, 0.0, 0.0;;; } }\n"
                              " Animation BadKeys { AnimationKey { 2; 3; 0; 2; 1.0, 1.0;;, 10; 3; 2.0,0.0,0.0;;, 20; 3; 3.0,0.0,0.0;;; } "
                              "{ A } }\n"
                              "}\n"
                              "AnimationSet empty { Animation { } }\n"),
              S_OK);
    ASSERT_NE(model.controller, nullptr);
    ASSERT_EQ(model.controller->SetCount(), 1u) << "a set without animations is not added";
    const CAnimSet& s = *model.controller->GetSet(0);
    // Late and BadKeys remain, in file order. Unnamed refers to no frame, and Dangling names one
    // that does not exist.
    ASSERT_EQ(s.animations.size(), 2u);
    // The frame reference may come before the keys.
    EXPECT_EQ(s.animations[0]->frameName, "A");
    EXPECT_EQ(s.animations[0]->positionKeys.size(), 1u);
    // A key with the wrong number of values is left out of its list.
    ASSERT_EQ(s.animations[1]->positionKeys.size(), 2u);
    // The key at time 0 announces two values where a position needs three, so the list begins with
    // the key at 10.
    EXPECT_FLOAT_EQ(s.animations[1]->positionKeys[0].time, 10.0f);
}

TEST(AnimLoad, ASecondFileJoinsItsSetsWithoutNewTracksOrOutputs)
{
    CModel model;
    ASSERT_EQ(LoadText(model, FlyFile()), S_OK);
    CAnimSet* first = model.controller->GetSet(0);
    // Counted before the second load, so that an output registered for Tail would show up as a
    // difference.
    const std::size_t outputs = model.controller->outputs.size();
    ASSERT_EQ(LoadText(model, "Frame Tail {}\n"
                              "AnimationSet glide { Animation { AnimationKey { 2; 1; 0; 3; 0.0, 7.0, 0.0;;; } { Tail } } "
                              "Animation { AnimationKey { 2; 1; 0; 3; 0.0, 8.0, 0.0;;; } XSNFFrameName { \"Wing\"; } } }\n"),
              S_OK);
    CAnimController& c = *model.controller;
    ASSERT_EQ(c.SetCount(), 2u);
    EXPECT_EQ(c.GetSet(1)->name, "glide");
    EXPECT_EQ(c.tracks[0].set, first);
    EXPECT_EQ(c.outputs.size(), outputs);

    // The joined set drives only frames registered with the first file (a
    // reference cannot reach a frame of another file; an XSNFFrameName can
    // name it).
    ASSERT_EQ(c.SelectSet(0, "glide", 1.0f, true), S_OK);
    c.Advance(0.0f);
    // The name in XSNFFrameName is looked up among the outputs of the first file, so the joined
    // set reaches Wing.
    EXPECT_FLOAT_EQ(model.root.Find("Wing")->animMatrix._42, 8.0f);
    // Tail is in the tree, but it has no output in the controller and keeps the identity.
    EXPECT_FLOAT_EQ(model.root.Find("Tail")->animMatrix._42, 0.0f);

    // A file that breaks off loses its sets but keeps its frames.
    ASSERT_LT(LoadText(model, "Frame Kept {}\nAnimationSet lost { Animation { { Kept } "
                              "AnimationKey { 2; 1; 0; 3; 1.0, 1.0, 1.0;;; } } }\nFrame Broken {"),
              0);
    EXPECT_NE(model.root.Find("Kept"), nullptr);
    // Sets are joined only when the whole file has been read, so the unclosed frame at the end
    // costs the file its complete set too.
    EXPECT_EQ(c.SetCount(), 2u);
}

// Both animations hold the same key, and the frames differ in that one has a mesh with a skin
// header. That frame keeps its identity matrix while the plain one moves to x = 1.
TEST(AnimLoad, FramesThatCarryASkinnedMeshGetNoOutput)
{
    CModel model;
    ASSERT_EQ(LoadText(model, "Frame Skinned { Mesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; "
                              "XSkinMeshHeader { 1; 1; 1; } } }\nFrame Plain {}\n"
                              "AnimationSet s { Animation { AnimationKey { 2; 1; 0; 3; 1.0, 1.0, 1.0;;; } { Skinned } }"
                              " Animation { AnimationKey { 2; 1; 0; 3; 1.0, 1.0, 1.0;;; } { Plain } } }\n"),
              S_OK);
    model.controller->Advance(0.0f);
    EXPECT_FLOAT_EQ(model.root.Find("Skinned")->animMatrix._41, 0.0f);
    EXPECT_FLOAT_EQ(model.root.Find("Plain")->animMatrix._41, 1.0f);
}

}  // namespace
