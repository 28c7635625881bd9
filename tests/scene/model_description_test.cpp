// Loading models by file name: .x files, .ani descriptions that list files
// and fit the model, and the names that load nothing.
#include "scene/rize_scene.h"

#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A square 2 units wide and 2 high, with a one-key animation set.
const char* kSquare = R"(xof 0303txt 0032
Frame Square {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }
 Mesh { 4; -1.0;-1.0;0.0;, 1.0;-1.0;0.0;, 1.0;1.0;0.0;, -1.0;1.0;0.0;; 2; 3;0,1,2;, 3;0,2,3;; }
}
AnimationSet %s { Animation { AnimationKey { 2; 1; 0; 3; 0.0,0.0,0.0;;; } { Square } } }
)";

// Gives each test its own temporary directory with two square models and a scene opened on it.
// Tests add further files through Write after the scene is open, which works because the files are
// read loose.
class ModelDescriptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/velmora-ani-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // No "resources" file: the archive reads loose files from the directory.
        fs::create_directories(root_ / "resources" / "models");
        Write("models/one.x", Square("one"));
        Write("models/two.x", Square("two"));
        ASSERT_TRUE(scene_.OpenResources(root_.string()));
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string Square(const char* setName)
    {
        char text[1024];
        // kSquare serves as the format string: its one %s takes the set name, and a literal
        // percent sign added to it would have to be doubled. Text beyond 1023 characters would be
        // cut off.
        std::snprintf(text, sizeof(text), kSquare, setName);
        return text;
    }
    void Write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and a load right after it sees the whole text.
        std::ofstream(root_ / "resources" / name) << text;
    }
    float Height(CModel& model)
    {
        const ModelBounds box = model.ComputeBounds();
        // The bounds are multiplied by the model's scale here to get the height after the fit. A
        // model without valid bounds gives -1, which matches no expected height.
        return box.valid ? (box.maxY - box.minY) * model.scale : -1.0f;
    }

    fs::path root_;
    CRizeScene scene_;
};

TEST_F(ModelDescriptions, ExtensionDecidesWithoutRegardToCase)
{
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"models/one.x", 1},
        {"MODELS/ONE.X", 1},
        {"models/one", 0},
        {"models/one.obj", 0},
        {".x", 0},
    };
    for (const auto& c : cases) {
        CModel model;
        EXPECT_EQ(scene_.LoadModelFile(c.name, model), c.result) << c.name;
    }
    CModel missing;
    EXPECT_EQ(scene_.LoadModelFile("models/none.x", missing), 0);
    // A model is left out, never the end of the run.
    EXPECT_FALSE(scene_.stopped) << "a missing .x file ends the run";
    EXPECT_TRUE(scene_.UnusableAsset().empty());
}

TEST_F(ModelDescriptions, DescriptionLoadsItsFilesAndFitsTheModel)
{
    Write("models/pair.ani",
          "<model><animation value=\"models/one.x\"/><animation value=\"models/two.x\"/>"
          "<height value=\"0.5\"/></model>");
    CModel model;
    ASSERT_EQ(scene_.LoadModelFile("models/pair.ani", model), 1);
    ASSERT_TRUE(model.controller);
    // Both files' sets joined in one controller.
    EXPECT_EQ(model.controller->SetCount(), 2u);
    // The square is 2 units high, so a height of 0.5 means a scale of 0.25.
    EXPECT_NEAR(Height(model), 0.5f, 1e-4);
}

TEST_F(ModelDescriptions, BrokenOrSelfListingDescriptionsFailWithoutEnd)
{
    // The closing tag lacks its final bracket, so the description is not well-formed XML.
    Write("models/broken.ani", "<model><animation value=\"models/one.x\"></model");
    Write("models/self.ani", "<model><animation value=\"models/self.ani\"/></model>");
    // These two list each other, so a check against a file naming itself directly would not be
    // enough to stop the loading.
    Write("models/a.ani", "<model><animation value=\"models/b.ani\"/></model>");
    Write("models/b.ani", "<model><animation value=\"models/a.ani\"/></model>");
    Write("models/gap.ani", "<model><animation value=\"models/one.x\"/><animation value=\"models/none.x\"/>"
                            "<height value=\"9\"/></model>");
    CModel model;
    // -1 means the description itself could not be read or parsed; 0 means it was read but a file
    // it lists failed.
    EXPECT_EQ(scene_.LoadModelFile("models/broken.ani", model), -1);
    EXPECT_EQ(scene_.LoadModelFile("models/missing.ani", model), -1);
    EXPECT_EQ(scene_.LoadModelFile("models/self.ani", model), 0);
    EXPECT_EQ(scene_.LoadModelFile("models/a.ani", model), 0);
    // A failing file stops the list: what loaded stays, the fit is not applied.
    CModel partial;
    EXPECT_EQ(scene_.LoadModelFile("models/gap.ani", partial), 0);
    EXPECT_NEAR(Height(partial), 2.0f, 1e-4);
}

TEST_F(ModelDescriptions, SizesReadAsAtofWouldWithoutLocaleOrUnusableNumbers)
{
    // The square is 2 high before any fit; an unusable size leaves it so.
    struct Case {
        const char* value;
        float height;
    } cases[] = {
        {"0.5", 0.5f},
        {" +1.25cm", 1.25f},
        {"3e-1", 0.3f},
        {"tall", 0.0f},
        {"nan", 2.0f},
        {"-inf", 2.0f},
        {"1e39", 2.0f},
        {"1e300", 2.0f},
    };
    // Under a decimal comma, atof would stop at the point and read "0.5" as 0. The object is local
    // to the test body, so it is gone before TearDown removes the directory it was built in.
    test_locale::CommaDecimalLocale locale(root_ / "locale");
    ASSERT_TRUE(locale.active()) << "the comma-decimal locale could not be built with localedef";
    for (const auto& c : cases) {
        // The same name is rewritten for every case, so each load has to read the file afresh.
        Write("models/sized.ani",
              std::string("<model><animation value=\"models/one.x\"/><height value=\"") + c.value + "\"/></model>");
        CModel model;
        ASSERT_EQ(scene_.LoadModelFile("models/sized.ani", model), 1) << c.value;
        EXPECT_NEAR(Height(model), c.height, 1e-4) << "height value \"" << c.value << '"';
    }
}

} // namespace
