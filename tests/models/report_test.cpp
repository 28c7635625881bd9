// The model report that modeltool prints: the tree in loader order, mesh
// counts and batches, bone targets, animation sets.
#include "models/model.h"
#include "models/model_helpers.h"
#include "models/model_report.h"
#include "xfile/xfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

// Siblings are expected in the reverse of their order in the text: Second before First, and Skin
// before Bone. Nesting shows as two more spaces of indentation per level.
TEST(ModelReport, ListsWhatTheLoaderBuiltInItsOrder)
{
    CModel model;
    // Both faces name material 1, so Glass gets all 2 * 3 = 6 indices and Red is listed with 0.
    // "BONE" has to find the frame Bone despite the case, while "Lost" matches no frame. The first
    // animation holds two keys of type 2, reported as position, and the second one key of type 0,
    // reported as rotation.
    ASSERT_EQ(mtest::LoadText(model, std::string(R"(
Frame First {}
Frame Second {
 Frame Bone {}
 Frame Skin { Mesh M { 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;; 2; 3;0,1,2;, 3;0,2,3;;
  MeshMaterialList { 2; 2; 1,1;; Material Red { 1.0;0.0;0.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "red.png"; } }
   Material Glass { 1.0;1.0;1.0;0.25;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
  XSkinMeshHeader { 1; 1; 2; }
  SkinWeights { "BONE"; 3; 0,1,2; 1.0,1.0,1.0; )") + mtest::kIdentity +
                                        R"( }
  SkinWeights { "Lost"; 1; 3; 1.0; )" + mtest::kIdentity + R"( }
 } }
}
AnimationSet fly { Animation { AnimationKey { 2; 2; 0; 3; 0.0,0.0,0.0;;, 10; 3; 1.0,0.0,0.0;;; } { Bone } }
 Animation { AnimationKey { 0; 1; 0; 4; 1.0,0.0,0.0,0.0;;; } { Skin } } }
)"),
              S_OK);
    std::ostringstream out;
    WriteModelReport(model, out);
    const std::string report = out.str();
    const char* lines[] = {
        "frame \"CD3DFile_Root\"\n",
        "  frame \"Second\"\n",
        "    frame \"Skin\"\n",
        "      mesh: 4 vertices, 6 indices, 2 materials, skinned\n",
        "        material 0 \"Red\": 0 indices, alpha 1, texture \"red.png\"\n",
        "        material 1 \"Glass\": 6 indices, alpha 0.25\n",
        "        bone \"BONE\": 3 weights, binds to frame \"Bone\"\n",
        "        bone \"Lost\": 1 weights, no frame of that name\n",
        "    frame \"Bone\"\n",
        "  frame \"First\"\n",
        "bounds: x 0 .. 1, y 0 .. 1, z 0 .. 0\n",
        "animation set \"fly\": 2 animations, on track 0\n",
        "  frame \"Bone\": 0 rotation, 2 position, 0 scale keys\n",
        "  frame \"Skin\": 1 rotation, 0 position, 0 scale keys (frame carries a skinned mesh: not driven)\n",
    };
    // Each search starts where the last match ended, so a line printed too early is not found.
    // Other text between two expected lines would pass unnoticed.
    std::size_t at = 0;
    for (const char* line : lines) {
        std::size_t found = report.find(line, at);
        // This has to stop the test: adding a length to npos would wrap around and restart the
        // search near the beginning.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << report;
        at = found + std::strlen(line);
    }
}

TEST(ModelReport, StatusNamesOfTheReader)
{
    EXPECT_STREQ(XFileStatusName(DXFILEERR_PARSEERROR), "DXFILEERR_PARSEERROR");
    EXPECT_STREQ(XFileStatusName(DXFILEERR_BADFILECOMPRESSIONTYPE), "DXFILEERR_BADFILECOMPRESSIONTYPE");
    // Success has no name, so the result must be checked for null before it is printed.
    EXPECT_EQ(XFileStatusName(S_OK), nullptr);
}

}  // namespace
