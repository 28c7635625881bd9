#include "settings/settings.h"

#include "settings/settings_document.h"
#include "settings/settings_model.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

bool ReadIntAttribute(const TiXmlElement* element, const char* name, int& value)
{
    if (element == nullptr) {
        return false;
    }
    const char* text = element->Attribute(name);
    if (text == nullptr) {
        return false;
    }
    const char* p = text;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    const char* digits = p;
    if (*digits == '+' || *digits == '-') {
        ++digits;
    }
    if (!std::isdigit(static_cast<unsigned char>(*digits))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(p, &end, 10);
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

namespace {

// The elements a run may have to mend, as the reading found them.
struct ReadElements {
    TiXmlElement* mode = nullptr;
    TiXmlElement* index = nullptr;
    TiXmlElement* frameRate = nullptr;
};

ReadElements ReadValues(TiXmlDocument& document, SaverSettings& settings)
{
    ReadElements found;
    TiXmlHandle root = TiXmlHandle(&document).FirstChild("settings");

    int mode = 0;
    TiXmlHandle videomode = root.FirstChild("videomode");
    // A negative number takes the first mode element, as TinyXML's Child
    // lookup does for any number below 1.
    if (ReadIntAttribute(videomode.ToElement(), "value", mode)) {
        found.mode = videomode.Child("mode", mode < 0 ? 0 : mode).ToElement();
        ReadIntAttribute(found.mode, "width", settings.displayWidth);
        ReadIntAttribute(found.mode, "height", settings.displayHeight);
        ReadIntAttribute(found.mode, "colordepth", settings.displayBitDepth);
    }

    found.index = root.FirstChild("scene").FirstChild("index").ToElement();
    ReadIntAttribute(found.index, "value", settings.sceneIndex);

    TiXmlHandle switches = root.FirstChild("settings");
    ReadIntAttribute(switches.FirstChild("music").ToElement(), "value", settings.musicEnabled);
    ReadIntAttribute(switches.FirstChild("sound").ToElement(), "value", settings.soundEnabled);
    ReadIntAttribute(switches.FirstChild("owl").ToElement(), "value", settings.owlEnabled);
    ReadIntAttribute(switches.FirstChild("bat").ToElement(), "value", settings.batEnabled);
    ReadIntAttribute(switches.FirstChild("hosted_sound").ToElement(), "value", settings.hostedSound);
    found.frameRate = switches.FirstChild("fps_limit").ToElement();
    ReadIntAttribute(found.frameRate, "value", settings.frameRateLimit);
    return found;
}

std::string ModeText(int width, int height, int bitDepth)
{
    return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(bitDepth) + " bits";
}

}  // namespace

bool IsUsableDisplayMode(int width, int height, int bitDepth)
{
    const bool screenSize = width == 0 && height == 0;
    const bool sized = width >= 1 && width <= kMaxDisplaySide && height >= 1 && height <= kMaxDisplaySide;
    return (screenSize || sized) && (bitDepth == 16 || bitDepth == 24 || bitDepth == 32);
}

bool IsUsableScene(int sceneIndex) { return sceneIndex >= 0 && sceneIndex <= 3; }

bool IsUsableFrameRate(int framesPerSecond)
{
    return framesPerSecond == kFrameRateFromRenderer || (framesPerSecond >= 0 && framesPerSecond <= kMaxFrameRateSetting);
}

void ReadSettingsValues(const TiXmlDocument& document, SaverSettings& settings)
{
    // The lookups only read; TinyXML's handles want a node they may change.
    ReadValues(const_cast<TiXmlDocument&>(document), settings);
}

void ApplySettingsDocument(TiXmlDocument& document, SaverSettings& settings, std::vector<std::string>* notes)
{
    const ReadElements found = ReadValues(document, settings);
    const SaverSettings defaults;

    if (!IsUsableDisplayMode(settings.displayWidth, settings.displayHeight, settings.displayBitDepth)) {
        if (notes != nullptr) {
            notes->push_back("display mode " +
                             ModeText(settings.displayWidth, settings.displayHeight, settings.displayBitDepth) +
                             " cannot be used; using " +
                             ModeText(defaults.displayWidth, defaults.displayHeight, defaults.displayBitDepth));
        }
        settings.displayWidth = defaults.displayWidth;
        settings.displayHeight = defaults.displayHeight;
        settings.displayBitDepth = defaults.displayBitDepth;
        // Only a mode element can hold a bad value; the next run reads the
        // default from it.
        if (found.mode != nullptr) {
            found.mode->SetAttribute("width", settings.displayWidth);
            found.mode->SetAttribute("height", settings.displayHeight);
            found.mode->SetAttribute("colordepth", settings.displayBitDepth);
        }
    }
    if (!IsUsableScene(settings.sceneIndex)) {
        if (notes != nullptr) {
            notes->push_back("scene " + std::to_string(settings.sceneIndex) +
                             " does not exist (1 to 3, or 0 for a different scene each time); the scenes rotate");
        }
        settings.sceneIndex = 0;
        if (found.index != nullptr) {
            found.index->SetAttribute("value", 0);
        }
    }

    if (!IsUsableFrameRate(settings.frameRateLimit) || (found.frameRate != nullptr && settings.frameRateLimit < 0)) {
        if (notes != nullptr) {
            const char* value = found.frameRate != nullptr ? found.frameRate->Attribute("value") : nullptr;
            const std::string said = value != nullptr ? std::string("frame rate \"") + value + "\""
                                                      : std::string("a frame rate without a value");
            notes->push_back(said + " cannot be used (0 to " + std::to_string(kMaxFrameRateSetting) +
                             " frames a second, 0 for no limit); the renderer chooses");
        }
        settings.frameRateLimit = defaults.frameRateLimit;
        // Without the element the renderer chooses, as it does by default.
        if (found.frameRate != nullptr && found.frameRate->Parent() != nullptr) {
            found.frameRate->Parent()->RemoveChild(found.frameRate);
        }
    }
    if (settings.sceneIndex == 0 || settings.forceRotation) {
        // Rotation: the scene after the one the previous run showed.
        ReadIntAttribute(found.index, "last", settings.sceneIndex);
        long long next = static_cast<long long>(settings.sceneIndex) + 1;
        if (next > 3 || next < 1) {
            next = 1;
        }
        settings.sceneIndex = static_cast<int>(next);
        if (found.index != nullptr) {
            found.index->SetAttribute("last", settings.sceneIndex);
        }
    }
}

void BuildDefaultSettingsDocument(TiXmlDocument& document, const SaverSettings& settings)
{
    document.Clear();
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("settings");
    document.LinkEndChild(root);

    auto* videomode = new TiXmlElement("videomode");
    videomode->SetAttribute("value", 0);
    auto* mode = new TiXmlElement("mode");
    mode->SetAttribute("width", settings.displayWidth);
    mode->SetAttribute("height", settings.displayHeight);
    mode->SetAttribute("colordepth", settings.displayBitDepth);
    videomode->LinkEndChild(mode);
    root->LinkEndChild(videomode);

    auto* scene = new TiXmlElement("scene");
    auto* index = new TiXmlElement("index");
    index->SetAttribute("value", settings.sceneIndex);
    scene->LinkEndChild(index);
    root->LinkEndChild(scene);

    auto* switches = new TiXmlElement("settings");
    const std::pair<const char*, int> values[] = {{"music", settings.musicEnabled},
                                                  {"sound", settings.soundEnabled},
                                                  {"owl", settings.owlEnabled},
                                                  {"bat", settings.batEnabled}};
    for (const auto& [name, value] : values) {
        auto* element = new TiXmlElement(name);
        element->SetAttribute("value", value);
        switches->LinkEndChild(element);
    }
    root->LinkEndChild(switches);
}

std::string PrintSettingsDocument(const TiXmlDocument& document)
{
    // SaveFile(FILE*) itself, into memory, so the layout is TinyXML's own
    // (with its byte-order mark when the file had one).
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* memory = ::open_memstream(&bytes, &length);
    if (memory == nullptr) {
        return {};
    }
    document.SaveFile(memory);
    std::fclose(memory);
    std::string out(bytes != nullptr ? bytes : "", length);
    std::free(bytes);
    return out;
}

SettingsOutcome ReadSettingsFile(const SettingsFileChoice& file, SaverSettings& settings)
{
    SettingsOutcome outcome;
    SettingsModel model;
    outcome.state = model.Load(file);
    if (outcome.state == SettingsFileState::Unreadable) {
        // A file we cannot read, or one TinyXML must not see, is the
        // user's: it is left exactly as it is.
        return outcome;
    }
    outcome.notes = model.BeginRun(settings);
    outcome.written = SUCCEEDED(model.Save(file));
    return outcome;
}
