#include "settings/settings.h"

#include "settings/settings_document.h"
#include "settings/settings_model.h"
#include "settings/rotation_share.h"

#include "platform/number_text.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// The text without the blanks around it.
std::string_view Trimmed(const char* text)
{
    std::string_view view(text);
    while (!view.empty() && std::isspace(static_cast<unsigned char>(view.front()))) {
        view.remove_prefix(1);
    }
    while (!view.empty() && std::isspace(static_cast<unsigned char>(view.back()))) {
        view.remove_suffix(1);
    }
    return view;
}

} // namespace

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

bool ReadWholeIntAttribute(const TiXmlElement* element, const char* name, int& value)
{
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr) {
        return false;
    }
    const std::string_view whole = Trimmed(text);
    const bool negative = !whole.empty() && whole.front() == '-';
    std::uint64_t magnitude = 0;
    if (!ParseWholeNumber(negative ? whole.substr(1) : whole, 10, magnitude) ||
        magnitude > (negative ? std::uint64_t{1} << 31 : std::uint64_t{INT_MAX})) {
        return false;
    }
    value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

namespace {

// A value read as ReadIntAttribute reads it, with one sentence into notes
// (when given) where that reading is not what the text says: a number
// followed by more ("800px"), no number at all, or one beyond an int.
void ReadNotedIntAttribute(const TiXmlElement* element, const char* what, const char* name, int& value,
                           std::vector<std::string>* notes)
{
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr) {
        return;
    }
    const bool read = ReadIntAttribute(element, name, value);
    if (notes == nullptr) {
        return;
    }
    int whole = 0;
    const std::string said = std::string(what) + " " + name + " \"" + text + "\"";
    if (read && !ReadWholeIntAttribute(element, name, whole)) {
        notes->push_back(said + " is not a whole number; read as " + std::to_string(value));
    } else if (!read) {
        const std::string_view trimmed = Trimmed(text);
        const std::size_t sign = !trimmed.empty() && (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
        const bool digits = trimmed.size() > sign && std::isdigit(static_cast<unsigned char>(trimmed[sign]));
        notes->push_back(said + (digits ? " is out of range" : " is not a number") + "; ignored");
    }
}

// A value of an element of our own, read whole (ReadWholeIntAttribute),
// with one sentence into notes (when given) for a text that is no whole
// number, whose default is then kept.
void ReadOwnIntAttribute(const TiXmlElement* element, const char* what, int& value, std::vector<std::string>* notes)
{
    const char* text = element != nullptr ? element->Attribute("value") : nullptr;
    if (text != nullptr && !ReadWholeIntAttribute(element, "value", value) && notes != nullptr) {
        notes->push_back(std::string(what) + " value \"" + text + "\" is not a whole number; ignored");
    }
}

// The elements a run may have to mend, as the reading found them.
struct ReadElements {
    TiXmlElement* mode = nullptr;
    TiXmlElement* index = nullptr;
    TiXmlElement* frameRate = nullptr;
};

ReadElements ReadValues(TiXmlDocument& document, SaverSettings& settings, std::vector<std::string>* notes)
{
    ReadElements found;
    TiXmlHandle root = TiXmlHandle(&document).FirstChild("settings");

    int mode = 0;
    TiXmlHandle videomode = root.FirstChild("videomode");
    // A negative number takes the first mode element, as TinyXML's Child
    // lookup does for any number below 1.
    const bool modeNumbered = ReadIntAttribute(videomode.ToElement(), "value", mode);
    ReadNotedIntAttribute(videomode.ToElement(), "videomode", "value", mode, notes);
    if (modeNumbered) {
        found.mode = videomode.Child("mode", mode < 0 ? 0 : mode).ToElement();
        ReadNotedIntAttribute(found.mode, "mode", "width", settings.displayWidth, notes);
        ReadNotedIntAttribute(found.mode, "mode", "height", settings.displayHeight, notes);
        ReadNotedIntAttribute(found.mode, "mode", "colordepth", settings.displayBitDepth, notes);
    }

    found.index = root.FirstChild("scene").FirstChild("index").ToElement();
    ReadNotedIntAttribute(found.index, "index", "value", settings.sceneIndex, notes);

    TiXmlHandle switches = root.FirstChild("settings");
    ReadNotedIntAttribute(switches.FirstChild("music").ToElement(), "music", "value", settings.musicEnabled, notes);
    ReadNotedIntAttribute(switches.FirstChild("sound").ToElement(), "sound", "value", settings.soundEnabled, notes);
    ReadNotedIntAttribute(switches.FirstChild("owl").ToElement(), "owl", "value", settings.owlEnabled, notes);
    ReadNotedIntAttribute(switches.FirstChild("bat").ToElement(), "bat", "value", settings.batEnabled, notes);
    // Our own elements are read strictly: a text that is not wholly a number
    // leaves the default, and the run says so.
    ReadOwnIntAttribute(switches.FirstChild("hosted_sound").ToElement(), "hosted_sound", settings.hostedSound, notes);
    ReadOwnIntAttribute(switches.FirstChild("tonights_moon").ToElement(), "tonights_moon", settings.tonightsMoon, notes);
    found.frameRate = switches.FirstChild("fps_limit").ToElement();
    ReadWholeIntAttribute(found.frameRate, "value", settings.frameRateLimit);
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
    ReadValues(const_cast<TiXmlDocument&>(document), settings, nullptr);
}

void ApplySettingsDocument(TiXmlDocument& document, SaverSettings& settings, std::vector<std::string>* notes)
{
    const ReadElements found = ReadValues(document, settings, notes);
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
    if ((settings.sceneIndex == 0 || settings.forceRotation) && IsUsableScene(settings.sharedRotationScene) &&
        settings.sharedRotationScene != 0) {
        // Another copy started with this one advanced the rotation already.
        settings.sceneIndex = settings.sharedRotationScene;
    } else if (settings.sceneIndex == 0 || settings.forceRotation) {
        // Rotation: the scene after the one the previous run showed.
        ReadNotedIntAttribute(found.index, "index", "last", settings.sceneIndex, notes);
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
    // The copies a host starts together agree on the rotation's scene: the
    // decision is taken one copy at a time, from reading to writing.
    RotationShare share;
    const bool deciding = settings.shareRotation && share.Begin();
    SettingsModel model;
    outcome.state = model.Load(file);
    if (outcome.state == SettingsFileState::Unreadable) {
        // A file we cannot read, or one TinyXML must not see, is the
        // user's: it is left exactly as it is.
        outcome.notes.push_back("cannot be read (" + model.Problem() +
                                "); this run uses the default settings and leaves the file as it is");
        return outcome;
    }
    bool decided = false;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    settings.sharedRotationScene = 0;
    if (deciding) {
        SaverSettings peek = settings;
        ReadSettingsValues(model.Document(), peek);
        if (peek.forceRotation || peek.sceneIndex == 0 || !IsUsableScene(peek.sceneIndex)) {
            decided = true;
            settings.sharedRotationScene = share.SharedScene(now);
        }
    }
    outcome.notes = model.BeginRun(settings);
    errno = 0;
    outcome.written = SUCCEEDED(model.Save(file));
    if (!outcome.written) {
        // Said, so that a rotation that never advances has its reason.
        const int error = errno;
        outcome.notes.push_back(std::string("cannot be written") +
                                (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()) +
                                "; this run's settings are not kept and the scene rotation does not advance");
    }
    if (decided) {
        share.Finish(settings.sceneIndex, now, settings.sharedRotationScene != 0);
    }
    return outcome;
}
