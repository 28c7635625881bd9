#include "settings/settings.h"

#include "settings/settings_document.h"
#include "settings/xml_text.h"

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

void ApplySettingsDocument(TiXmlDocument& document, SaverSettings& settings)
{
    TiXmlHandle root = TiXmlHandle(&document).FirstChild("settings");

    int mode = 0;
    TiXmlHandle videomode = root.FirstChild("videomode");
    // A negative number names no mode element (TinyXML's Child would
    // answer the first one).
    if (ReadIntAttribute(videomode.ToElement(), "value", mode) && mode >= 0) {
        const TiXmlElement* element = videomode.Child("mode", mode).ToElement();
        ReadIntAttribute(element, "width", settings.displayWidth);
        ReadIntAttribute(element, "height", settings.displayHeight);
        ReadIntAttribute(element, "colordepth", settings.displayBitDepth);
    }

    TiXmlElement* index = root.FirstChild("scene").FirstChild("index").ToElement();
    ReadIntAttribute(index, "value", settings.sceneIndex);
    if (settings.sceneIndex == 0) {
        // Rotation: the scene after the one the previous run showed.
        ReadIntAttribute(index, "last", settings.sceneIndex);
        long long next = static_cast<long long>(settings.sceneIndex) + 1;
        if (next > 3 || next < 1) {
            next = 1;
        }
        settings.sceneIndex = static_cast<int>(next);
        if (index != nullptr) {
            index->SetAttribute("last", settings.sceneIndex);
        }
    }

    TiXmlHandle switches = root.FirstChild("settings");
    ReadIntAttribute(switches.FirstChild("music").ToElement(), "value", settings.musicEnabled);
    ReadIntAttribute(switches.FirstChild("sound").ToElement(), "value", settings.soundEnabled);
    ReadIntAttribute(switches.FirstChild("owl").ToElement(), "value", settings.owlEnabled);
    ReadIntAttribute(switches.FirstChild("bat").ToElement(), "value", settings.batEnabled);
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
    std::vector<char> text;
    const XmlTextStatus status = ReadSettingsText(file, text);
    TiXmlDocument document;
    if (status == XmlTextStatus::Missing) {
        outcome.state = SettingsFileState::Missing;
        BuildDefaultSettingsDocument(document, settings);
    } else if (status != XmlTextStatus::Ok) {
        // A file we cannot read, or one TinyXML must not see, is the
        // user's: it is left exactly as it is.
        outcome.state = SettingsFileState::Unreadable;
        return outcome;
    } else {
        document.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
        if (document.Error()) {
            outcome.state = SettingsFileState::Unreadable;
            return outcome;
        }
        outcome.state = SettingsFileState::Loaded;
        ApplySettingsDocument(document, settings);
    }
    const std::string printed = PrintSettingsDocument(document);
    outcome.written = !printed.empty() && SUCCEEDED(WriteSettingsText(file, printed));
    return outcome;
}
