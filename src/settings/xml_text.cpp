#include "settings/xml_text.h"

#include "platform/file_mapping.h"

#include <cstring>

namespace {

// Checks that every byte forms a complete UTF-8 sequence. TinyXML steps over
// multi-byte characters by their lead byte in UTF-8 documents; with whole
// sequences it can never step over a '<', a quote or the end.
bool IsWellFormedUtf8(const BYTE* p, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        const BYTE c = p[i];
        if (c == 0) {
            return false;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        BYTE low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) {
                low = 0xA0;
            } else if (c == 0xED) {
                high = 0x9F;
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (size - i < length) {
            return false;
        }
        if (p[i + 1] < low || p[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The structure check walks the text as TinyXML 2.6's parser does (its
// document, element, attribute, text, comment, CDATA, declaration and
// "unknown" readers), without building nodes, so that the depth counted
// here is the depth TinyXML recurses to. It refuses only what TinyXML
// cannot read safely or would read only in part without an error (which
// would lose the rest on writing back): elements nested too deeply, an
// unclosed comment or CDATA section (read past the end), text at the top
// level or a broken declaration there (the reading stops there quietly), a
// repeated attribute (the same), and, where TinyXML steps by UTF-8
// sequences, a sequence that is cut or invalid. Other encodings, DOCTYPE
// and other "unknown" nodes, processing instructions and unquoted
// attribute values are read as TinyXML reads them; what TinyXML itself
// reports as an error is left to its parse.
class StructureCheck {
public:
    StructureCheck(const BYTE* text, std::size_t size) : p_(text), end_(text + size) {}

    XmlTextStatus Run()
    {
        // A byte-order mark makes the whole reading UTF-8, as a declaration
        // of UTF-8 (or of no encoding) does from there on.
        if (Starts("\xEF\xBB\xBF")) {
            utf8_ = true;
        }
        SkipSpace();
        while (p_ < end_) {
            // TinyXML's document loop ends at anything but markup, with no
            // error: the rest of the file would be dropped.
            if (*p_ != '<') {
                return XmlTextStatus::Malformed;
            }
            const bool declaration = StartsIgnoringCase("<?xml");
            std::string encoding;
            const XmlTextStatus status = Node(0, declaration ? &encoding : nullptr);
            if (status != XmlTextStatus::Ok) {
                return status;
            }
            if (declaration && !encodingKnown_) {
                encodingKnown_ = true;
                utf8_ = utf8_ || encoding.empty() || PrefixIgnoringCase(encoding, "UTF-8") ||
                        PrefixIgnoringCase(encoding, "UTF8");
            }
            SkipSpace();
        }
        return XmlTextStatus::Ok;
    }

    // TinyXML steps over multi-byte characters by their lead byte in UTF-8
    // documents; elsewhere it reads byte by byte.
    bool ReadsUtf8() const { return utf8_; }

private:
    static bool IsSpace(BYTE c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool IsAsciiAlpha(BYTE c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    // TinyXML counts every byte from 127 up as a letter.
    static bool IsNameStart(BYTE c) { return IsAsciiAlpha(c) || c == '_' || c >= 127; }
    static bool IsNameChar(BYTE c)
    {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }
    static BYTE Lower(BYTE c) { return c >= 'A' && c <= 'Z' ? static_cast<BYTE>(c - 'A' + 'a') : c; }
    static bool PrefixIgnoringCase(const std::string& text, const char* prefix)
    {
        const std::size_t n = std::strlen(prefix);
        if (text.size() < n) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (Lower(static_cast<BYTE>(text[i])) != Lower(static_cast<BYTE>(prefix[i]))) {
                return false;
            }
        }
        return true;
    }

    bool Starts(const char* token) const
    {
        const std::size_t n = std::strlen(token);
        return static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, token, n) == 0;
    }
    bool StartsIgnoringCase(const char* token) const
    {
        const std::size_t n = std::strlen(token);
        if (static_cast<std::size_t>(end_ - p_) < n) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (Lower(p_[i]) != Lower(static_cast<BYTE>(token[i]))) {
                return false;
            }
        }
        return true;
    }
    bool SkipPast(const char* token)
    {
        const std::size_t n = std::strlen(token);
        while (static_cast<std::size_t>(end_ - p_) >= n) {
            if (std::memcmp(p_, token, n) == 0) {
                p_ += n;
                return true;
            }
            ++p_;
        }
        return false;
    }
    void SkipSpace()
    {
        while (p_ < end_) {
            // In UTF-8 TinyXML passes over these three marks as blanks.
            if (utf8_ && (Starts("\xEF\xBB\xBF") || Starts("\xEF\xBF\xBE") || Starts("\xEF\xBF\xBF"))) {
                p_ += 3;
            } else if (IsSpace(*p_)) {
                ++p_;
            } else {
                break;
            }
        }
    }
    bool ReadName(std::string* name)
    {
        if (p_ >= end_ || !IsNameStart(*p_)) {
            return false;
        }
        const BYTE* start = p_;
        while (p_ < end_ && IsNameChar(*p_)) {
            ++p_;
        }
        if (name != nullptr) {
            name->assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
        }
        return true;
    }
    // name = "value", 'value' or value (up to a blank, '/' or '>'), as
    // TiXmlAttribute::Parse reads it.
    bool ReadAttribute(std::string* name, std::string* value)
    {
        if (!ReadName(name)) {
            return false;
        }
        SkipSpace();
        if (p_ >= end_ || *p_ != '=') {
            return false;
        }
        ++p_;
        SkipSpace();
        if (p_ >= end_) {
            return false;
        }
        const BYTE* start = p_;
        if (*p_ == '"' || *p_ == '\'') {
            const BYTE quote = *p_++;
            start = p_;
            while (p_ < end_ && *p_ != quote) {
                ++p_;
            }
            if (p_ >= end_) {
                return false;
            }
            if (value != nullptr) {
                value->assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
            }
            ++p_;
            return true;
        }
        while (p_ < end_ && !IsSpace(*p_) && *p_ != '/' && *p_ != '>') {
            if (*p_ == '"' || *p_ == '\'') {
                return false;
            }
            ++p_;
        }
        if (value != nullptr) {
            value->assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
        }
        return p_ < end_;
    }

    // One node at '<', as TiXmlNode::Identify tells them apart.
    XmlTextStatus Node(int depth, std::string* encoding)
    {
        if (StartsIgnoringCase("<?xml")) {
            return Declaration(encoding);
        }
        if (Starts("<!--")) {
            p_ += 4;
            return SkipPast("-->") ? XmlTextStatus::Ok : XmlTextStatus::Malformed;
        }
        if (Starts("<![CDATA[")) {
            p_ += 9;
            return SkipPast("]]>") ? XmlTextStatus::Ok : XmlTextStatus::Malformed;
        }
        if (p_ + 1 < end_ && !Starts("<!") && IsNameStart(p_[1])) {
            return Element(depth + 1);
        }
        // DOCTYPE, processing instructions and the like: TinyXML keeps
        // them as they are, up to the first '>'.
        while (p_ < end_ && *p_ != '>') {
            ++p_;
        }
        if (p_ >= end_) {
            return XmlTextStatus::Malformed;
        }
        ++p_;
        return XmlTextStatus::Ok;
    }

    // TiXmlDeclaration::Parse: it ends at the first '>' outside a value;
    // a value it cannot read ends the whole reading quietly.
    XmlTextStatus Declaration(std::string* encoding)
    {
        p_ += 5;
        while (p_ < end_) {
            if (*p_ == '>') {
                ++p_;
                return XmlTextStatus::Ok;
            }
            SkipSpace();
            if (StartsIgnoringCase("version") || StartsIgnoringCase("encoding") || StartsIgnoringCase("standalone")) {
                const bool isEncoding = StartsIgnoringCase("encoding");
                std::string value;
                if (!ReadAttribute(nullptr, &value)) {
                    return XmlTextStatus::Malformed;
                }
                // TinyXML prints a declaration's values back as they were
                // decoded and in double quotes: an entity there, or a double
                // quote inside single ones, would come back as a stray quote.
                if (value.find_first_of("&\"") != std::string::npos) {
                    return XmlTextStatus::Malformed;
                }
                if (isEncoding && encoding != nullptr) {
                    *encoding = value;
                }
            } else {
                while (p_ < end_ && *p_ != '>' && !IsSpace(*p_)) {
                    ++p_;
                }
            }
        }
        return XmlTextStatus::Malformed;
    }

    // TiXmlElement::Parse and ReadValue: the start tag with its attributes,
    // then text and nodes up to the end tag "</name>".
    XmlTextStatus Element(int depth)
    {
        if (depth > kXmlMaxDepth) {
            return XmlTextStatus::TooDeep;
        }
        ++p_;  // the '<'
        std::string name;
        if (!ReadName(&name)) {
            return XmlTextStatus::Malformed;
        }
        std::vector<std::string> attributes;
        for (;;) {
            SkipSpace();
            if (p_ >= end_) {
                return XmlTextStatus::Malformed;
            }
            if (*p_ == '/') {
                ++p_;
                if (p_ >= end_ || *p_ != '>') {
                    return XmlTextStatus::Malformed;
                }
                ++p_;
                return XmlTextStatus::Ok;
            }
            if (*p_ == '>') {
                ++p_;
                break;
            }
            std::string attribute;
            if (!ReadAttribute(&attribute, nullptr)) {
                return XmlTextStatus::Malformed;
            }
            // TinyXML ends the element at a repeated attribute without an
            // error; the rest of the file would be lost.
            for (const std::string& seen : attributes) {
                if (seen == attribute) {
                    return XmlTextStatus::Malformed;
                }
            }
            attributes.push_back(std::move(attribute));
        }
        for (;;) {
            SkipSpace();
            if (p_ >= end_) {
                return XmlTextStatus::Malformed;
            }
            if (*p_ != '<') {
                while (p_ < end_ && *p_ != '<') {
                    ++p_;
                }
                continue;
            }
            if (Starts("</")) {
                break;
            }
            const XmlTextStatus status = Node(depth, nullptr);
            if (status != XmlTextStatus::Ok) {
                return status;
            }
        }
        const std::string endTag = "</" + name + ">";
        if (!Starts(endTag.c_str())) {
            return XmlTextStatus::Malformed;
        }
        p_ += endTag.size();
        return XmlTextStatus::Ok;
    }

    const BYTE* p_;
    const BYTE* end_;
    bool utf8_ = false;
    bool encodingKnown_ = false;
};

}  // namespace

const char* XmlTextStatusName(XmlTextStatus status)
{
    switch (status) {
    case XmlTextStatus::Ok:
        return "ok";
    case XmlTextStatus::Missing:
        return "missing";
    case XmlTextStatus::ReadError:
        return "cannot be read";
    case XmlTextStatus::TooLarge:
        return "too large";
    case XmlTextStatus::TooDeep:
        return "nested too deeply";
    case XmlTextStatus::Malformed:
        return "not well-formed";
    }
    return "unknown";
}

XmlTextStatus PrepareXmlText(const BYTE* data, std::size_t size, std::vector<char>& text)
{
    text.clear();
    if (size > kXmlTextMaxSize) {
        return XmlTextStatus::TooLarge;
    }
    if (size > 0 && data == nullptr) {
        return XmlTextStatus::ReadError;
    }
    // TinyXML stops at a zero byte as at the end of the text.
    if (size > 0 && std::memchr(data, 0, size) != nullptr) {
        return XmlTextStatus::Malformed;
    }
    StructureCheck structure(data, size);
    const XmlTextStatus status = structure.Run();
    if (status != XmlTextStatus::Ok) {
        return status;
    }
    if (structure.ReadsUtf8() && !IsWellFormedUtf8(data, size)) {
        return XmlTextStatus::Malformed;
    }
    text.assign(size + kXmlTextPadding, '\0');
    if (size > 0) {
        std::memcpy(text.data(), data, size);
    }
    return XmlTextStatus::Ok;
}

XmlTextStatus ReadCappedXmlText(const std::string& path, std::vector<char>& text)
{
    text.clear();
    ReadOnlyFile file;
    const HRESULT opened = file.Open(path.c_str());
    if (FAILED(opened)) {
        return opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || opened == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
                   ? XmlTextStatus::Missing
                   : XmlTextStatus::ReadError;
    }
    std::uint64_t size = 0;
    if (FAILED(file.GetSize(size))) {
        return XmlTextStatus::ReadError;
    }
    if (size > kXmlTextMaxSize) {
        return XmlTextStatus::TooLarge;
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    if (!bytes.empty() && FAILED(file.ReadExact(bytes.data(), bytes.size()))) {
        return XmlTextStatus::ReadError;
    }
    // The file may have grown since its size was taken; one more byte
    // tells.
    BYTE extra = 0;
    if (SUCCEEDED(file.ReadExact(&extra, 1))) {
        return XmlTextStatus::TooLarge;
    }
    return PrepareXmlText(bytes.data(), bytes.size(), text);
}
