// Loading a model by file name: a .x file straight into the model, or an
// .ani description that lists files to load into the same model and the
// size to fit it to.
#include "scene/model_description.h"

#include "scene/rize_scene.h"

#include "platform/number_text.h"
#include "settings/xml_text.h"

#include <tinyxml.h>

#include <cctype>
#include <optional>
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

// A size element's number; none for an absent element or a number that no
// float can hold (NaN, an infinity, 1e300).
std::optional<float> SizeOf(const TiXmlElement* description, const char* name)
{
    const TiXmlElement* element = description->FirstChildElement(name);
    float size = 0.0f;
    if (element == nullptr || !ReadLeadingFloat(ValueOf(element, "value"), size)) {
        return std::nullopt;
    }
    return size;
}

} // namespace

bool ParseModelDescription(const BYTE* data, std::size_t size, ModelDescription& description)
{
    description = ModelDescription{};
    std::vector<char> text;
    if (PrepareXmlText(data, size, text) != XmlTextStatus::Ok) {
        return false;
    }
    TiXmlDocument document;
    document.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) {
        return false;
    }
    const TiXmlNode* first = document.FirstChild();
    const TiXmlElement* root = first != nullptr ? first->ToElement() : nullptr;
    if (root == nullptr) {
        return true;
    }
    for (const TiXmlElement* entry = root->FirstChildElement("animation"); entry != nullptr;
         entry = entry->NextSiblingElement("animation")) {
        // An entry without a file name has nothing to load and is passed over.
        if (const char* listed = entry->Attribute("value")) {
            description.files.emplace_back(listed);
        }
    }
    description.width = SizeOf(root, "width");
    description.height = SizeOf(root, "height");
    description.depth = SizeOf(root, "depth");
    return true;
}

int CRizeScene::LoadModelFile(const char* fileName, CModel& model)
{
    const std::string extension = LowerExtension(fileName);
    if (extension == ".x") {
        // A model is something the scene does without: one that cannot be
        // read is left out.
        FileBuffer file;
        if (FAILED(Assets().Archive().Read(fileName, file))) {
            ReportUnusableAsset(fileName, "is missing or cannot be read", AssetUse::Optional);
            modelIncomplete_ = true;
            return 0;
        }
        if (FAILED(model.Load(file.data, file.size, this))) {
            ReportUnusableAsset(fileName, "is not a model that can be read", AssetUse::Optional);
            modelIncomplete_ = true;
        }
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
    ModelDescription description;
    {
        FileBuffer file;
        if (FAILED(Assets().Archive().Read(fileName, file)) ||
            !ParseModelDescription(static_cast<const BYTE*>(file.data), file.size, description)) {
            ReportUnusableAsset(fileName, "is missing or not a model description that can be read", AssetUse::Optional);
            modelIncomplete_ = true;
            return -1;
        }
    }
    for (const std::string& listed : description.files) {
        ++aniDepth_;
        const int result = LoadModelFile(listed.c_str(), model);
        --aniDepth_;
        if (result == 0) {
            return 0;
        }
    }
    if (description.width) {
        model.FitWidth(*description.width);
    }
    if (description.height) {
        model.FitHeight(*description.height);
    }
    if (description.depth) {
        model.FitDepth(*description.depth);
    }
    return 1;
}
