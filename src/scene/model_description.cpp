// Loading a model by file name: a .x file straight into the model, or an
// .ani description that lists files to load into the same model and the
// size to fit it to.
#include "scene/rize_scene.h"

#include "platform/number_text.h"
#include "settings/xml_text.h"

#include <tinyxml.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// An .ani that lists itself, directly or through others, must end.
constexpr int kMaxDescriptionDepth = 8;

std::string LowerExtension(const char* fileName)
{
    const std::string name(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

const char* ValueOf(const TiXmlElement* element, const char* attribute)
{
    const char* text = element->Attribute(attribute);
    return text != nullptr ? text : "";
}

} // namespace

int CRizeScene::LoadModelFile(const char* fileName, CModel& model)
{
    const std::string extension = LowerExtension(fileName);
    if (extension == ".x") {
        FileBuffer file;
        if (FAILED(archive.Read(fileName, file))) {
            stopped = true;
            return 0;
        }
        model.Load(file.data, file.size, this);
        if (model.controller) {
            model.controller->Advance(0.0f);
        }
        return 1;
    }
    if (extension != ".ani") {
        return 0;
    }
    if (aniDepth_ >= kMaxDescriptionDepth) {
        return 0;
    }
    FileBuffer file;
    if (FAILED(archive.Read(fileName, file))) {
        return -1;
    }
    std::vector<char> text;
    if (PrepareXmlText(static_cast<const BYTE*>(file.data), file.size, text) != XmlTextStatus::Ok) {
        return -1;
    }
    TiXmlDocument document;
    document.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) {
        return -1;
    }
    const TiXmlNode* first = document.FirstChild();
    const TiXmlElement* description = first != nullptr ? first->ToElement() : nullptr;
    if (description == nullptr) {
        return 1;
    }
    for (const TiXmlElement* entry = description->FirstChildElement("animation"); entry != nullptr;
         entry = entry->NextSiblingElement("animation")) {
        // An entry without a file name has nothing to load and is passed over.
        const char* listed = entry->Attribute("value");
        if (listed == nullptr) {
            continue;
        }
        ++aniDepth_;
        const int result = LoadModelFile(listed, model);
        --aniDepth_;
        if (result == 0) {
            return 0;
        }
    }
    // A size that no float can hold (NaN, an infinity, 1e300) is not applied.
    float size = 0.0f;
    if (const TiXmlElement* width = description->FirstChildElement("width")) {
        if (ReadLeadingFloat(ValueOf(width, "value"), size)) {
            model.FitWidth(size);
        }
    }
    if (const TiXmlElement* height = description->FirstChildElement("height")) {
        if (ReadLeadingFloat(ValueOf(height, "value"), size)) {
            model.FitHeight(size);
        }
    }
    if (const TiXmlElement* depth = description->FirstChildElement("depth")) {
        if (ReadLeadingFloat(ValueOf(depth, "value"), size)) {
            model.FitDepth(size);
        }
    }
    return 1;
}
