#include "settings/settings_model.h"

#include "settings/settings_document.h"
#include "settings/xml_text.h"

#include "platform/file_mapping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The first child node of that name, as the reading's lookups take it.
TiXmlNode* FirstNamed(TiXmlNode* parent, const char* name)
{
    return parent != nullptr ? parent->FirstChild(name) : nullptr;
}

// The element the reading finds under parent by name, made when there is
// none; made in front of a node of that name that is no element, so that
// the reading finds the new one first.
TiXmlElement* Ensure(TiXmlNode* parent, const char* name)
{
    if (parent == nullptr) {
        return nullptr;
    }
    TiXmlNode* node = FirstNamed(parent, name);
    if (node != nullptr && node->ToElement() != nullptr) {
        return node->ToElement();
    }
    TiXmlElement element(name);
    TiXmlNode* added = node != nullptr ? parent->InsertBeforeChild(node, element) : parent->InsertEndChild(element);
    return added != nullptr ? added->ToElement() : nullptr;
}

struct Mode {
    int width;
    int height;
    int bitDepth;
};

// A mode element's values, with the defaults where it says nothing.
Mode ReadMode(const TiXmlElement* element)
{
    const SaverSettings defaults;
    Mode mode{defaults.displayWidth, defaults.displayHeight, defaults.displayBitDepth};
    ReadIntAttribute(element, "width", mode.width);
    ReadIntAttribute(element, "height", mode.height);
    ReadIntAttribute(element, "colordepth", mode.bitDepth);
    return mode;
}

bool SameMode(const Mode& a, int width, int height, int bitDepth)
{
    return a.width == width && a.height == height && a.bitDepth == bitDepth;
}

void SetDisplayMode(TiXmlElement* videomode, int width, int height, int bitDepth)
{
    if (videomode == nullptr) {
        return;
    }
    int number = 0;
    if (ReadIntAttribute(videomode, "value", number)) {
        const TiXmlElement* current = TiXmlHandle(videomode).Child("mode", number < 0 ? 0 : number).ToElement();
        if (current != nullptr && SameMode(ReadMode(current), width, height, bitDepth)) {
            return;
        }
    }
    // Numbered as the reading numbers them: every child node of that name.
    int count = 0;
    for (TiXmlNode* node = videomode->FirstChild("mode"); node != nullptr; node = node->NextSibling("mode"), ++count) {
        const TiXmlElement* element = node->ToElement();
        if (element != nullptr && element->Attribute("width") != nullptr && element->Attribute("height") != nullptr &&
            element->Attribute("colordepth") != nullptr && SameMode(ReadMode(element), width, height, bitDepth)) {
            videomode->SetAttribute("value", count);
            return;
        }
    }
    TiXmlElement mode("mode");
    mode.SetAttribute("width", width);
    mode.SetAttribute("height", height);
    mode.SetAttribute("colordepth", bitDepth);
    videomode->InsertEndChild(mode);
    videomode->SetAttribute("value", count);
}

// A switch is on when its value is not 0; one that already says so keeps
// its text.
void SetSwitch(TiXmlElement* switches, const char* name, int on)
{
    TiXmlElement* element = Ensure(switches, name);
    if (element == nullptr) {
        return;
    }
    int current = 1;
    const bool read = ReadIntAttribute(element, "value", current);
    if (!read || (current != 0) != (on != 0)) {
        element->SetAttribute("value", on != 0 ? 1 : 0);
    }
}

// A frame rate is an element only when chosen: without one the renderer
// decides, as in a file that predates the setting.
void SetFrameRate(TiXmlElement* switches, int framesPerSecond)
{
    if (switches == nullptr) {
        return;
    }
    if (framesPerSecond == kFrameRateFromRenderer) {
        while (TiXmlNode* node = switches->FirstChild("fps_limit")) {
            switches->RemoveChild(node);
        }
        return;
    }
    TiXmlElement* element = Ensure(switches, "fps_limit");
    int current = 0;
    if (element != nullptr && (!ReadIntAttribute(element, "value", current) || current != framesPerSecond)) {
        element->SetAttribute("value", framesPerSecond);
    }
}

// Why a file that exists could not be read, in the user's terms.
std::string ReadErrorReason(const SettingsFileChoice& file)
{
    struct stat info {};
    const std::string& path = ::stat(file.path.c_str(), &info) == 0 || file.seedPath.empty() ? file.path : file.seedPath;
    if (::stat(path.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "a folder, not a file";
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    if (::access(path.c_str(), R_OK) != 0) {
        return "no permission to read it";
    }
    return "reading it failed";
}

}  // namespace

SettingsModel::SettingsModel() { BuildDefaultSettingsDocument(document_, SaverSettings{}); }

SettingsFileState SettingsModel::Load(const SettingsFileChoice& file)
{
    problem_.clear();
    mayWrite_ = true;
    std::vector<char> text;
    const XmlTextStatus status = ReadSettingsText(file, text);
    if (status == XmlTextStatus::Missing) {
        BuildDefaultSettingsDocument(document_, SaverSettings{});
        return SettingsFileState::Missing;
    }
    if (status == XmlTextStatus::Ok) {
        document_.Clear();
        const char* end = document_.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
        // TinyXML ends a whole reading with a null pointer, and stops
        // without an error at text after an element at the top, pointing
        // there: what it did not read would be lost on writing.
        if (!document_.Error() && (end == nullptr || *end == '\0')) {
            return SettingsFileState::Loaded;
        }
        problem_ = document_.Error() ? document_.ErrorDesc() : "not well-formed";
    } else if (status == XmlTextStatus::ReadError) {
        problem_ = ReadErrorReason(file);
    } else {
        problem_ = XmlTextStatusName(status);
    }
    BuildDefaultSettingsDocument(document_, SaverSettings{});
    mayWrite_ = false;
    return SettingsFileState::Unreadable;
}

void SettingsModel::StartFromDefaults()
{
    BuildDefaultSettingsDocument(document_, SaverSettings{});
    setAside_ = !mayWrite_;
    problem_.clear();
    mayWrite_ = true;
}

SaverSettings SettingsModel::Choices() const
{
    SaverSettings choices;
    ReadSettingsValues(document_, choices);
    const SaverSettings defaults;
    if (!IsUsableDisplayMode(choices.displayWidth, choices.displayHeight, choices.displayBitDepth)) {
        choices.displayWidth = defaults.displayWidth;
        choices.displayHeight = defaults.displayHeight;
        choices.displayBitDepth = defaults.displayBitDepth;
    }
    if (!IsUsableScene(choices.sceneIndex)) {
        choices.sceneIndex = 0;
    }
    if (!IsUsableFrameRate(choices.frameRateLimit)) {
        choices.frameRateLimit = defaults.frameRateLimit;
    }
    return choices;
}

void SettingsModel::SetChoices(const SaverSettings& choices)
{
    TiXmlElement* root = Ensure(&document_, "settings");
    if (root == nullptr) {
        return;
    }
    SetDisplayMode(Ensure(root, "videomode"), choices.displayWidth, choices.displayHeight, choices.displayBitDepth);

    TiXmlElement* index = Ensure(Ensure(root, "scene"), "index");
    int current = 0;
    if (index != nullptr && (!ReadIntAttribute(index, "value", current) || current != choices.sceneIndex)) {
        index->SetAttribute("value", choices.sceneIndex);
    }

    TiXmlElement* switches = Ensure(root, "settings");
    SetSwitch(switches, "music", choices.musicEnabled);
    SetSwitch(switches, "sound", choices.soundEnabled);
    SetSwitch(switches, "owl", choices.owlEnabled);
    SetSwitch(switches, "bat", choices.batEnabled);
    // Written once chosen, so that a file that never had it stays as it was.
    if (choices.hostedSound != 0 || (switches != nullptr && switches->FirstChildElement("hosted_sound") != nullptr)) {
        SetSwitch(switches, "hosted_sound", choices.hostedSound);
    }
    if (choices.tonightsMoon != 0 || (switches != nullptr && switches->FirstChildElement("tonights_moon") != nullptr)) {
        SetSwitch(switches, "tonights_moon", choices.tonightsMoon);
    }
    SetFrameRate(switches, IsUsableFrameRate(choices.frameRateLimit) ? choices.frameRateLimit : kFrameRateFromRenderer);
}

std::vector<std::string> SettingsModel::BeginRun(SaverSettings& settings)
{
    std::vector<std::string> notes;
    ApplySettingsDocument(document_, settings, &notes);
    return notes;
}

std::string SettingsModel::Text() const { return PrintSettingsDocument(document_); }

HRESULT SettingsModel::Save(const SettingsFileChoice& file) const
{
    if (!mayWrite_) {
        return E_FAIL;
    }
    const std::string text = Text();
    if (text.empty()) {
        return E_FAIL;
    }
    if (setAside_) {
        // The unreadable file, or the link that led to it, goes aside whole
        // under its own name: the new file is written in its place and never
        // through a link into whatever it named.
        const std::string aside = UnreadableCopyPath(file.path);
        if (::rename(file.path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            return HresultFromErrno();
        }
        setAside_ = false;
    }
    return WriteSettingsText(file, text);
}

std::string UnreadableCopyPath(const std::string& path) { return path + ".unreadable"; }
