// The settings reader: the checked XML text, TinyXML's parse of it, the
// values and rotation, and the document printed back.
#include "settings/settings_document.h"
#include "settings/xml_text.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> text;
    if (PrepareXmlText(data, size, text) != XmlTextStatus::Ok) {
        return 0;
    }
    TiXmlDocument document;
    const char* end = document.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
    // The settings model refuses what TinyXML stopped reading early, since
    // writing it back would lose the rest; such a file is never printed.
    if (document.Error() || (end != nullptr && *end != '\0')) {
        return 0;
    }
    SaverSettings settings;
    ApplySettingsDocument(document, settings);
    if (settings.sceneIndex == 0) {
        __builtin_trap();  // the rotation never leaves 0
    }
    // What is written back must read again next time, or the rotation
    // would stop at this run.
    const std::string printed = PrintSettingsDocument(document);
    std::vector<char> again;
    if (printed.size() <= kXmlTextMaxSize &&
        PrepareXmlText(reinterpret_cast<const BYTE*>(printed.data()), printed.size(), again) != XmlTextStatus::Ok) {
        __builtin_trap();
    }
    return 0;
}
