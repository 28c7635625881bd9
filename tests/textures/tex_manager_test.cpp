/*
 * Checks CTexManager6 from format classification to surface release, with a fake DirectDraw and
 * device in place of a driver. Most tests build a Rig from a list of pixel formats, let the
 * manager create or load textures, then inspect the descriptions collected in control.created and
 * the bytes held by the fake surfaces. The global count fake::liveObjects ties the tests together:
 * Rig notes it before Init and compares it again when it is destroyed. Images are built in memory
 * as DDS or JPEG bytes, so each expected pixel can be worked out by hand. The last test calls the
 * surface copy directly on a small buffer.
 */
#include "textures/tex_manager.h"

#include "textures/fake_ddraw.h"
#include "textures/image_fixtures.h"
#include "textures/surface_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::DdsHeader;
using fixtures::MakeDds;
using fixtures::MakeJpeg;

// The numbered formats as a DirectX 6 driver reports them.
DDPIXELFORMAT FormatOf(PixelFormatId id)
{
    // The arguments are bit count, then red, green, blue and, where there is one, alpha mask.
    // R5G6B5 and B5G6R5 hold the same three masks with red and blue exchanged, so only the masks
    // tell such pairs apart.
    switch (id) {
    case PF_A4R4G4B4: return fake::Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    case PF_R5G6B5: return fake::Rgb(16, 0xF800, 0x07E0, 0x001F);
    case PF_B5G6R5: return fake::Rgb(16, 0x001F, 0x07E0, 0xF800);
    case PF_R5G5B5: return fake::Rgb(16, 0x7C00, 0x03E0, 0x001F);
    case PF_A1R5G5B5: return fake::Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    case PF_R8G8B8: return fake::Rgb(24, 0xFF0000, 0xFF00, 0xFF);
    case PF_B8G8R8: return fake::Rgb(24, 0xFF, 0xFF00, 0xFF0000);
    case PF_X8R8G8B8: return fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    case PF_X8B8G8R8: return fake::Rgb(32, 0xFF, 0xFF00, 0xFF0000);
    case PF_A8R8G8B8: return fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    case PF_A8B8G8R8: return fake::Rgb(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    // An id outside the table gives a zeroed description instead of failing.
    default: return DDPIXELFORMAT{};
    }
}

std::vector<DDPIXELFORMAT> Formats(std::initializer_list<PixelFormatId> ids)
{
    // The order of the ids is kept, because the device reports the formats in this order and
    // FindFormat answers with an index into it.
    std::vector<DDPIXELFORMAT> out;
    for (PixelFormatId id : ids) {
        out.push_back(FormatOf(id));
    }
    return out;
}

// A manager on fake DirectDraw and device objects; checks on destruction
// that every surface and texture it made is gone again.
struct Rig {
    // Members are initialised in the order they are declared, not in the order written here, so
    // control already exists when the DirectDraw object is built on it.
    explicit Rig(std::vector<DDPIXELFORMAT> formats) : device(std::move(formats)), directDraw(new fake::DirectDraw(control))
    {
        // Taken after the fake DirectDraw exists and before Init, so whatever the manager creates
        // later counts on top of this number.
        baseline = fake::liveObjects;
        manager.Init(directDraw, &device);
    }
    ~Rig()
    {
        // The manager member is destroyed only after this body has run, so its records must be
        // dropped by hand before the count is compared.
        manager.ReleaseAll();
        EXPECT_EQ(fake::liveObjects, baseline) << "surfaces or textures leaked";
        // Released after the comparison, because the object was already there when the baseline
        // was taken.
        directDraw->Release();
    }
    // The cast holds because the manager's surfaces come from the fake DirectDraw. An unknown name
    // gives null, which the cast passes on as null.
    fake::Surface* Surface(std::string_view name) { return static_cast<fake::Surface*>(manager.FindSurface(name)); }

    // Must stay declared above directDraw, whose initialiser uses it.
    fake::Control control;
    fake::Device device;
    fake::DirectDraw* directDraw;
    CTexManager6 manager;
    int baseline = 0;
};

TEST(TexManagerFormats, EveryTableRowIsRecognisedAndOthersGetNoNumber)
{
    // The ids run from 1 to kPixelFormatCount without a gap, so classifying the description of an
    // id has to give back that same id.
    for (int id = 1; id <= kPixelFormatCount; ++id) {
        EXPECT_EQ(CTexManager6::ClassifyPixelFormat(FormatOf(static_cast<PixelFormatId>(id))), id)
            << CTexManager6::FormatName(id);
    }
    struct Case {
        const char* name;
        DDPIXELFORMAT format;
        PixelFormatId expected;
    };
    // Only the flag is removed here and the alpha mask 0xFF000000 stays. The expected X8R8G8B8
    // shows that the flag, not the mask, decides whether a format has alpha.
    DDPIXELFORMAT argbWithoutFlag = FormatOf(PF_A8R8G8B8);
    argbWithoutFlag.dwFlags = DDPF_RGB;
    DDPIXELFORMAT eightBitAlpha = fake::Rgb(8, 0xE0, 0x1C, 0x03, 0xFF);
    DDPIXELFORMAT palette{};
    palette.dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
    palette.dwRGBBitCount = 8;
    const Case cases[] = {
        {"Dxt1", fake::FourCcFormat(fixtures::FourCc("DXT1")), PF_NONE},
        {"Palette", palette, PF_NONE},
        {"R3G3B2", fake::Rgb(8, 0xE0, 0x1C, 0x03), PF_NONE},
        {"AlphaFlagUnder16Bits", eightBitAlpha, PF_NONE},
        {"A2R10G10B10", fake::Rgb(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), PF_NONE},
        {"A4R4G4B4WrongColours", fake::Rgb(16, 0x000F, 0x00F0, 0x0F00, 0xF000), PF_NONE},
        {"A8R8G8B8As24Bits", fake::Rgb(24, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), PF_NONE},
        {"A8R8G8B8WithoutAlphaFlag", argbWithoutFlag, PF_X8R8G8B8},
        {"R5G6B5In32Bits", fake::Rgb(32, 0xF800, 0x07E0, 0x001F), PF_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTexManager6::ClassifyPixelFormat(c.format), c.expected) << c.name;
    }
}

TEST(TexManagerFormats, NamesFollowTheNumbers)
{
    // Entry id - 1 belongs to format id, so the order must follow the enumeration, and the array
    // needs a new entry whenever kPixelFormatCount grows; the loop below would otherwise read past
    // its end.
    const char* names[] = {"A4R4G4B4", "R5G6B5",   "B5G6R5",   "R5G5B5",   "A1R5G5B5", "R8G8B8",
                           "B8G8R8",   "X8R8G8B8", "X8B8G8R8", "A8R8G8B8", "A8B8G8R8"};
    for (int id = 1; id <= kPixelFormatCount; ++id) {
        ASSERT_NE(CTexManager6::FormatName(id), nullptr) << id;
        EXPECT_STREQ(CTexManager6::FormatName(id), names[id - 1]);
    }
    // Numbers below, at and just above the ends of the table give null rather than a neighbouring
    // name.
    EXPECT_EQ(CTexManager6::FormatName(0), nullptr);
    EXPECT_EQ(CTexManager6::FormatName(12), nullptr);
    EXPECT_EQ(CTexManager6::FormatName(-3), nullptr);
}

// One question to FindFormat: the formats a device reports, the code asked for and the position
// that should be chosen.
struct SelectorCase {
    const char* name;
    std::vector<DDPIXELFORMAT> device;
    int code;
    int expected;   // index into the enumeration, or -1
};

TEST(TexManagerFormats, SelectorsChooseAsTheirRulesSay)
{
    const std::vector<DDPIXELFORMAT> twoFormats = Formats({PF_R5G6B5, PF_A4R4G4B4});
    // The DXT1 entry has no number but still takes index 0, which moves X8R8G8B8 to 1 and A8R8G8B8
    // to 2. The expected indices therefore show that unnumbered formats are kept in the list and
    // merely passed over.
    std::vector<DDPIXELFORMAT> unnumberedFirst = Formats({PF_X8R8G8B8, PF_A8R8G8B8});
    unnumberedFirst.insert(unnumberedFirst.begin(), fake::FourCcFormat(fixtures::FourCc("DXT1")));
    // A driver of the time: 16-bit formats first, ties between them.
    const std::vector<DDPIXELFORMAT> driver =
        Formats({PF_R5G5B5, PF_R5G6B5, PF_A1R5G5B5, PF_A4R4G4B4, PF_R8G8B8, PF_X8R8G8B8, PF_A8R8G8B8});
    // Codes from 100 choose among opaque formats, codes from 200 among those with alpha, and small
    // codes name a format directly. In the driver list R5G5B5 and R5G6B5 are both 16 bits wide, so
    // code 101 takes the earlier one at index 0; code 201 likewise takes A1R5G5B5 at 2 before
    // A4R4G4B4 at 3. A code that fits nothing gives -1.
    const SelectorCase cases[] = {
        {"TwoFormatsAlphaWidest", twoFormats, 200, 1},
        {"TwoFormatsAlphaNarrowest", twoFormats, 201, 1},
        {"TwoFormatsOpaqueWidest", twoFormats, 100, 0},
        {"TwoFormatsOpaqueNarrowest", twoFormats, 101, 0},
        {"TwoFormatsNoOpaque32", twoFormats, 102, -1},
        {"TwoFormatsNoAlpha32", twoFormats, 202, -1},
        {"UnnumberedOpaqueNarrowest", unnumberedFirst, 101, 1},
        {"UnnumberedAlphaNarrowest", unnumberedFirst, 201, 2},
        {"UnnumberedIsNeverWidest", unnumberedFirst, 100, 1},
        {"DriverOpaqueWidest", driver, 100, 5},
        {"DriverOpaqueNarrowestTieFirst", driver, 101, 0},
        {"DriverOpaque24", driver, 103, 4},
        {"DriverOpaque16First", driver, 104, 0},
        {"DriverAlphaWidest", driver, 200, 6},
        {"DriverAlphaNarrowestTieFirst", driver, 201, 2},
        {"DriverAlpha32", driver, 202, 6},
        {"DriverAlpha16First", driver, 203, 2},
        {"DriverNumberChoosesFirstOfIt", driver, PF_R5G6B5, 1},
        {"DriverAbsentNumber", driver, PF_B8G8R8, -1},
        {"UnknownSelector", driver, 150, -1},
        {"UnknownHighSelector", driver, 300, -1},
        {"NegativeCode", driver, -1, -1},
    };
    for (const SelectorCase& c : cases) {
        // Each case needs its own manager, since Init appends to the format list and a shared one
        // would shift the indices. No DirectDraw object is needed, because no surface is created.
        fake::Control control;
        fake::Device device(c.device);
        CTexManager6 manager;
        ASSERT_EQ(manager.Init(nullptr, &device), S_OK);
        EXPECT_EQ(manager.FindFormat(c.code), c.expected) << c.name;
    }
}

TEST(TexManagerFormats, ASecondInitAppendsAndReleasesEveryRecord)
{
    Rig rig(Formats({PF_R5G6B5, PF_A8R8G8B8}));
    ASSERT_EQ(rig.manager.Formats().size(), 2u);
    EXPECT_EQ(rig.manager.Formats()[1].id, PF_A8R8G8B8);
    ASSERT_NE(rig.manager.CreateTexture("t", 8, 8, PF_A8R8G8B8, 0, 0), nullptr);
    // Counted with the texture alive, so that the second Init must bring the number down by
    // releasing the record.
    const int before = fake::liveObjects;
    rig.manager.Init(rig.directDraw, &rig.device);
    EXPECT_EQ(rig.manager.RecordCount(), 0u);
    EXPECT_LT(fake::liveObjects, before);
    // Two formats from each Init make four. A8R8G8B8 now stands at 1 and at 3, and the
    // widest-alpha search has to stay with 1.
    EXPECT_EQ(rig.manager.Formats().size(), 4u);
    EXPECT_EQ(rig.manager.FindFormat(200), 1) << "the earliest entry keeps winning";

    // Without a device there is nothing to enumerate; Init still reports success and leaves the
    // list empty.
    CTexManager6 untouched;
    EXPECT_EQ(untouched.Init(rig.directDraw, nullptr), S_OK);
    EXPECT_TRUE(untouched.Formats().empty());
}

TEST(TexManagerLoad, DdsFillsA32BitTextureWithItsPixels)
{
    Rig rig(Formats({PF_R5G6B5, PF_A4R4G4B4, PF_A8R8G8B8}));
    DdsHeader h;
    h.width = 3;
    h.height = 2;
    Bytes data;
    // Each pixel is written lowest byte first, so 0xFF102030 becomes 30 20 10 FF. The six values
    // differ, so a swapped row, column or channel shows up as a wrong pixel.
    for (std::uint32_t v : {0xFF102030u, 0x80405060u, 0x00708090u, 0x11223344u, 0x55667788u, 0x99AABBCCu}) {
        for (int i = 0; i < 4; ++i) {
            data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    const Bytes file = MakeDds(h, data);
    TextureRecord* record = rig.manager.Load("moon", file.data(), file.size(), SELECT_ALPHA_WIDEST, 0, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->format, PF_A8R8G8B8);
    EXPECT_EQ(rig.manager.GetWidth("moon"), 3);
    EXPECT_EQ(rig.manager.GetHeight("moon"), 2);
    EXPECT_NE(rig.manager.FindTexture("moon"), nullptr);
    fake::Surface* s = rig.Surface("moon");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Pixel(0, 0), 0xFF102030u);
    // This pixel has alpha 0 but keeps its colour 708090: the copy must not blank transparent
    // texels.
    EXPECT_EQ(s->Pixel(2, 0), 0x00708090u);
    EXPECT_EQ(s->Pixel(0, 1), 0x11223344u);
    EXPECT_EQ(s->Pixel(2, 1), 0x99AABBCCu);
    EXPECT_EQ(s->lockFlags, DDLOCK_WAIT | DDLOCK_WRITEONLY);
    EXPECT_EQ(s->locks, 0) << "surface left locked";

    // Entry 0 is the first surface requested from DirectDraw. Flags 0 and no mipmap flag have to
    // lead to a managed texture with a single level.
    const DDSURFACEDESC2& desc = rig.control.created.at(0);
    EXPECT_EQ(desc.dwFlags, 0x1007u);
    EXPECT_EQ(desc.ddsCaps.dwCaps, DDSCAPS_TEXTURE);
    EXPECT_EQ(desc.ddsCaps.dwCaps2, DDSCAPS2_TEXTUREMANAGE);
}

TEST(TexManagerLoad, OpaqueWhiteJpegGivesAllOnesInSixteenBitFormats)
{
    // A single flat colour survives the lossy JPEG coding, so the pixels can be compared exactly.
    const Bytes jpeg = MakeJpeg(8, 4, fixtures::Solid(8, 4, 255, 255, 255));
    // The masks of these four formats cover all 16 bits. R5G5B5 would not fit here, since its
    // masks leave the top bit out. The format's own number is passed to Load as the selection
    // code.
    for (PixelFormatId id : {PF_R5G6B5, PF_A4R4G4B4, PF_A1R5G5B5, PF_B5G6R5}) {
        Rig rig(Formats({id}));
        ASSERT_NE(rig.manager.Load("bg", jpeg.data(), jpeg.size(), id, 0, 0), nullptr) << CTexManager6::FormatName(id);
        fake::Surface* s = rig.Surface("bg");
        const std::uint32_t white = 0xFFFF;   // every channel at its top value, alpha 255 included
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(s->Pixel(x, y), white) << CTexManager6::FormatName(id) << " at " << x << ", " << y;
            }
        }
    }
}

TEST(TexManagerLoad, TwentyFourBitSurfaceIsWrittenThreeBytesAPixelAtItsPitch)
{
    Rig rig(Formats({PF_R8G8B8}));
    DdsHeader h;
    h.width = 3;
    h.height = 2;
    Bytes data;
    for (std::uint32_t v : {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu, 0xFF0D0E0Fu, 0xFF101112u}) {
        for (int i = 0; i < 4; ++i) {
            data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    const Bytes file = MakeDds(h, data);
    ASSERT_NE(rig.manager.Load("t", file.data(), file.size(), SELECT_OPAQUE_24, 0, 0), nullptr);
    fake::Surface* s = rig.Surface("t");
    // Three pixels of three bytes make 9, and the fake adds its own padding, so the rows do not
    // lie next to each other in memory.
    ASSERT_EQ(s->pitch, 3 * 3 + rig.control.rowPadding);
    // Row 0: blue, green, red of each pixel, then the padding untouched.
    const Bytes row0(s->memory.begin(), s->memory.begin() + 9);
    // Pixel 0xFF010203 becomes 03 02 01: the alpha byte is dropped and the lowest byte comes
    // first.
    EXPECT_EQ(row0, (Bytes{0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07}));
    EXPECT_EQ(s->memory[9], 0xCD) << "the copy wrote into the row padding";
    // The second row is looked up at the pitch, not at byte 9, which catches a copy that packs its
    // rows.
    const auto row1Start = s->memory.begin() + s->pitch;
    EXPECT_EQ(Bytes(row1Start, row1Start + 9), (Bytes{0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10}));
}

// A 256 × 256 DDS with three levels of its own: red, green, blue.
Bytes ThreeLevelDds(std::uint32_t width, std::uint32_t height)
{
    // Other sizes work too, but both sides must be at least 4: the third level is a quarter of
    // each side, and there is no lower limit of 1. For 512 x 256 the levels are 512 x 256, 256 x
    // 128 and 128 x 64.
    DdsHeader h;
    h.width = width;
    h.height = height;
    h.mipCount = 3;
    Bytes data;
    const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int level = 0; level < 3; ++level) {
        const std::size_t pixels = std::size_t{width >> level} * (height >> level);
        for (std::size_t i = 0; i < pixels; ++i) {
            for (int b = 0; b < 4; ++b) {
                data.push_back(static_cast<std::uint8_t>(colours[level] >> (8 * b)));
            }
        }
    }
    return MakeDds(h, data);
}

TEST(TexManagerLoad, MipChainHasTheHalvingCountAndIsFilledFromTheImageLevels)
{
    struct Case {
        std::uint32_t width, height;
        DWORD levels;
    };
    // The expected chains stop at a width of 4: 256 halved six times gives 7 levels, 512 halved
    // seven times gives 8.
    for (const Case& c : {Case{256, 256, 7}, Case{512, 256, 8}}) {
        Rig rig(Formats({PF_A8R8G8B8}));
        const Bytes file = ThreeLevelDds(c.width, c.height);
        ASSERT_NE(rig.manager.Load("water_a", file.data(), file.size(), SELECT_ALPHA_WIDEST, 0, TEXFLAG_MIPMAP),
                  nullptr);
        const DDSURFACEDESC2& desc = rig.control.created.at(0);
        // One bit more than the 0x1007 of a texture without levels, matching the level count that
        // is now filled in.
        EXPECT_EQ(desc.dwFlags, 0x21007u);
        EXPECT_EQ(desc.dwMipMapCount, c.levels) << c.width << " x " << c.height;
        EXPECT_EQ(desc.ddsCaps.dwCaps, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX);
        // Levels 0..2 come from the file, the rest are built from level 2.
        const std::uint32_t expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF,
                                          0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
        fake::Surface* level = rig.Surface("water_a");
        for (DWORD i = 0; i < c.levels; ++i) {
            ASSERT_NE(level, nullptr) << "level " << i;
            EXPECT_EQ(level->Desc().dwWidth, std::max<DWORD>(1, c.width >> i));
            const int w = static_cast<int>(level->Desc().dwWidth);
            const int h = static_cast<int>(level->Desc().dwHeight);
            // Checking the first and last pixel catches a level that was filled only in part or
            // with the size of another level.
            EXPECT_EQ(level->Pixel(0, 0), expected[i]) << "level " << i;
            EXPECT_EQ(level->Pixel(w - 1, h - 1), expected[i]) << "level " << i;
            // Steps down the chain of attached surfaces; the check at the top of the loop stops
            // the test if the chain ends too early.
            level = level->nextLevel;
        }
    }
}

TEST(TexManagerCreate, RenderTargetsAndPlainSurfacesAskForTheirCaps)
{
    Rig rig(Formats({PF_R5G6B5, PF_X8R8G8B8, PF_A8R8G8B8}));
    ASSERT_NE(rig.manager.CreateTexture("scene_water", 512, 256, PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET),
              nullptr);
    // A copy, so that the surfaces created further down, which add to the same list, cannot
    // disturb it.
    const DDSURFACEDESC2 target = rig.control.created.back();
    EXPECT_EQ(target.ddsCaps.dwCaps, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE);
    // A render target in video memory is not handed to the texture management that an ordinary
    // managed texture asks for.
    EXPECT_EQ(target.ddsCaps.dwCaps2, 0u);
    EXPECT_EQ(target.dwWidth, 512u);
    EXPECT_EQ(target.dwHeight, 256u);
    EXPECT_EQ(CTexManager6::ClassifyPixelFormat(target.ddpfPixelFormat), PF_A8R8G8B8);
    EXPECT_NE(rig.manager.FindTexture("scene_water"), nullptr);

    // The plain flag wins over the mipmap flag and the managed pool: neither leaves a trace in the
    // caps.
    ASSERT_NE(rig.manager.CreateTexture("splash", 64, 48, PF_R5G6B5, POOL_MANAGED, TEXFLAG_PLAIN | TEXFLAG_MIPMAP),
              nullptr);
    const DDSURFACEDESC2 plain = rig.control.created.back();
    EXPECT_EQ(plain.ddsCaps.dwCaps, DDSCAPS_OFFSCREENPLAIN);
    EXPECT_EQ(plain.ddsCaps.dwCaps2, 0u);
    EXPECT_EQ(plain.dwFlags, 0x1007u) << "a plain surface has no mip chain";
    // A plain surface has a record and a surface but no texture interface, so the two lookups
    // differ for the same name.
    EXPECT_EQ(rig.manager.FindTexture("splash"), nullptr);
    EXPECT_NE(rig.manager.FindSurface("splash"), nullptr);

    ASSERT_NE(rig.manager.CreateTexture("sys", 4, 4, PF_X8R8G8B8, POOL_SYSTEM, 0), nullptr);
    EXPECT_EQ(rig.control.created.back().ddsCaps.dwCaps, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);

    // The device of this rig does not report A4R4G4B4, and a width of 0 is refused as well. Both
    // give null, and the failed name must not leave a record behind.
    EXPECT_EQ(rig.manager.CreateTexture("none", 4, 4, PF_A4R4G4B4, 0, 0), nullptr);
    EXPECT_EQ(rig.manager.CreateTexture("zero", 0, 4, PF_X8R8G8B8, 0, 0), nullptr);
    EXPECT_EQ(rig.manager.FindSurface("none"), nullptr);
}

TEST(TexManagerCreate, DepthBufferTakesTheGivenFormatAndReplacesTheOldOne)
{
    Rig rig(Formats({PF_A8R8G8B8}));
    // Only the pixel format of this surface should reach the new depth buffer. Its 640 x 480
    // differs from the 128 x 128 target on purpose, so that a size taken from the wrong surface is
    // noticed.
    DDSURFACEDESC2 mainDepthDesc{};
    mainDepthDesc.dwSize = sizeof(mainDepthDesc);
    mainDepthDesc.dwWidth = 640;
    mainDepthDesc.dwHeight = 480;
    mainDepthDesc.ddpfPixelFormat = fake::Depth16();
    mainDepthDesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
    // The test holds this reference itself and has to release it before the rig compares its
    // object count.
    auto* mainDepth = new fake::Surface(rig.control, mainDepthDesc);

    // No record has this name yet, so there is nothing to attach to.
    EXPECT_EQ(rig.manager.AttachDepthBuffer("moon_alpha", mainDepth), E_FAIL);
    ASSERT_NE(rig.manager.CreateTexture("moon_alpha", 128, 128, PF_A8R8G8B8, POOL_VIDEO, TEXFLAG_RENDERTARGET),
              nullptr);
    ASSERT_EQ(rig.manager.AttachDepthBuffer("moon_alpha", mainDepth), S_OK);
    const DDSURFACEDESC2 depth = rig.control.created.back();
    EXPECT_EQ(depth.dwFlags, 0x1007u);
    EXPECT_EQ(depth.ddsCaps.dwCaps, 0x24000u);
    EXPECT_EQ(depth.dwWidth, 128u);
    EXPECT_EQ(depth.dwHeight, 128u);
    EXPECT_EQ(depth.ddpfPixelFormat.dwFlags, DDPF_ZBUFFER);
    EXPECT_EQ(depth.ddpfPixelFormat.dwZBufferBitDepth, 16u);
    fake::Surface* target = rig.Surface("moon_alpha");
    ASSERT_NE(target->depth, nullptr);
    IDirectDrawSurface4* first = target->depth;

    // The second call has to detach the old depth surface first, which the counter shows, and the
    // record must then point to the surface that is really attached.
    ASSERT_EQ(rig.manager.AttachDepthBuffer("moon_alpha", mainDepth), S_OK);
    EXPECT_EQ(rig.control.detached, 1);
    EXPECT_NE(target->depth, nullptr);
    EXPECT_EQ(target->depth, rig.manager.FindRecord("moon_alpha")->depth);
    (void)first;

    // The setting is the index of the creation that fails. With n surfaces created so far, n is
    // the next one, so the coming call fails and must return DirectDraw's own error code.
    rig.control.failCreateSurfaceAt = static_cast<int>(rig.control.created.size());
    EXPECT_EQ(rig.manager.AttachDepthBuffer("moon_alpha", mainDepth), DDERR_OUTOFVIDEOMEMORY);
    mainDepth->Release();
}

TEST(TexManagerLookup, FirstRecordOfANameAnswersAndAbsentNamesGiveNothing)
{
    Rig rig(Formats({PF_X8R8G8B8}));
    // Creating a name twice is allowed and keeps both records. The different sizes, 16 x 8 and 32
    // x 4, show which one answers.
    TextureRecord* first = rig.manager.CreateTexture("same", 16, 8, PF_X8R8G8B8, 0, 0);
    TextureRecord* second = rig.manager.CreateTexture("same", 32, 4, PF_X8R8G8B8, 0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(rig.manager.FindSurface("same"), first->surface);
    EXPECT_EQ(rig.manager.FindTexture("same"), first->texture);
    EXPECT_EQ(rig.manager.GetWidth("same"), 16);
    EXPECT_EQ(rig.manager.FindTexture("Same"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(rig.manager.FindSurface("other"), nullptr);
    EXPECT_EQ(rig.manager.GetWidth("other"), 0);
    EXPECT_EQ(rig.manager.GetHeight("other"), 0);
    // Releasing a name lets go of its first record only; then the next one answers.
    TextureRecord* kept = rig.manager.CreateTexture("kept", 8, 8, PF_X8R8G8B8, 0, 0);
    ASSERT_NE(kept, nullptr);
    const int live = fake::liveObjects;
    // From here on the pointer first must not be read, since its record is gone. The pointers
    // second and kept are still used below, so removing one record must not move the others.
    EXPECT_TRUE(rig.manager.Release("same"));
    EXPECT_LT(fake::liveObjects, live) << "the released record's surfaces were kept";
    EXPECT_EQ(rig.manager.FindSurface("same"), second->surface);
    EXPECT_EQ(rig.manager.FindSurface("kept"), kept->surface);
    EXPECT_FALSE(rig.manager.Release("other"));
    // Three records minus the one released; the attempt on an unknown name changed nothing.
    EXPECT_EQ(rig.manager.RecordCount(), 2u);
    rig.manager.ReleaseAll();
    EXPECT_EQ(rig.manager.FindSurface("same"), nullptr);
    EXPECT_EQ(fake::liveObjects, rig.baseline);
}

TEST(TexManagerFailures, BadImagesCreateNothing)
{
    // One byte short of a complete file, so only the last pixel of the smallest level is
    // incomplete.
    Bytes truncated = ThreeLevelDds(256, 256);
    truncated.resize(truncated.size() - 1);
    Bytes jpeg = MakeJpeg(16, 16, fixtures::Solid(16, 16, 1, 2, 3), 80);
    jpeg.resize(jpeg.size() / 2);
    // The header claims a width of 0x200004 texels, which is 524289 blocks of 4, while the data
    // holds a single block of 8 bytes.
    Bytes huge = MakeDds(fixtures::Compressed("DXT1", 0x200004, 4), Bytes(8, 0));
    Bytes garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    for (Bytes* bytes : {&truncated, &jpeg, &huge, &garbage}) {
        // A new rig for each picture keeps the list of created surfaces and the decode error
        // apart. The format itself would fit, so the failure has to come from decoding, which must
        // happen before any surface is requested.
        Rig rig(Formats({PF_A8R8G8B8}));
        EXPECT_EQ(rig.manager.Load("x", bytes->data(), bytes->size(), SELECT_ALPHA_WIDEST, 0, TEXFLAG_MIPMAP), nullptr);
        EXPECT_TRUE(rig.control.created.empty()) << "a surface was made for an undecodable picture";
        EXPECT_EQ(rig.manager.RecordCount(), 0u);
        EXPECT_FALSE(rig.manager.LastDecodeError().empty());
    }
}

TEST(TexManagerFailures, SurfaceFailuresReturnNothingAndLeakNothing)
{
    const Bytes file = ThreeLevelDds(64, 64);
    struct Case {
        const char* name;
        // Index of the creation that should fail; -1 lets them all succeed.
        int failCreateAt;
        bool failLock;
        bool failQuery;
        int format;
    };
    const Case cases[] = {
        {"CreateSurfaceFails", 0, false, false, SELECT_ALPHA_WIDEST},
        {"LockFails", -1, true, false, SELECT_ALPHA_WIDEST},
        {"NoTextureInterface", -1, false, true, SELECT_ALPHA_WIDEST},
        {"NoFormatFits", -1, false, false, SELECT_OPAQUE_WIDEST},
        {"UnnumberedFormatCannotBeFilled", -1, false, false, PF_NONE},
    };
    for (const Case& c : cases) {
        std::vector<DDPIXELFORMAT> formats = Formats({PF_A8R8G8B8});
        // Gives the last case an entry without a number to ask for. The opaque search finds
        // nothing in this list, as A8R8G8B8 has alpha.
        formats.push_back(fake::FourCcFormat(fixtures::FourCc("DXT5")));
        Rig rig(formats);
        rig.control.failCreateSurfaceAt = c.failCreateAt;
        rig.control.failLock = c.failLock;
        rig.control.failQueryTexture = c.failQuery;
        EXPECT_EQ(rig.manager.Load("x", file.data(), file.size(), c.format, 0, TEXFLAG_MIPMAP), nullptr) << c.name;
        EXPECT_EQ(rig.manager.RecordCount(), 0u) << c.name;
        // Compared before the rig calls ReleaseAll, so a surface that Load left behind is seen
        // here even if the later clean-up would remove it.
        EXPECT_EQ(fake::liveObjects, rig.baseline) << c.name << ": surfaces leaked";
    }
}

TEST(SurfaceCopy, LargerSurfaceIsClearedBeyondThePicture)
{
    ImageLevel image;
    image.width = 1;
    image.height = 1;
    image.rgba = {255, 255, 255, 255};
    // Two rows of two 2-byte pixels plus one byte of padding each: 10 bytes at a pitch of 5. The
    // fill value 0xCD marks bytes that were not written.
    std::uint8_t memory[2 * 2 * 2 + 2] = {};
    std::fill(std::begin(memory), std::end(memory), 0xCD);
    ASSERT_TRUE(CopyImageToMemory(image, PF_R5G6B5, memory, 5, 2, 2));
    EXPECT_EQ(memory[0], 0xFF);
    EXPECT_EQ(memory[1], 0xFF);
    // The picture covers one pixel, so the rest of its row (bytes 2 and 3) and the next row from
    // byte 5 must be zeroed, while the padding at byte 4 keeps its fill.
    EXPECT_EQ(memory[2], 0x00);
    EXPECT_EQ(memory[3], 0x00);
    EXPECT_EQ(memory[4], 0xCD) << "padding written";
    EXPECT_EQ(memory[5], 0x00);
    // Two pixels of 2 bytes need 4 bytes a row, so a pitch of 3 is refused. In the next check the
    // pitch of 8 is ample, and the refusal comes from the format.
    EXPECT_FALSE(CopyImageToMemory(image, PF_R5G6B5, memory, 3, 2, 2)) << "a pitch narrower than a row";
    EXPECT_FALSE(CopyImageToMemory(image, PF_NONE, memory, 8, 2, 2));
    EXPECT_EQ(CopyImageToSurface(image, PF_R5G6B5, nullptr), E_INVALIDARG);
}

} // namespace
