#include "settings/xml_text.h"

#include "platform/file_mapping.h"

#include <cstring>

namespace {

// Checks that every byte forms a complete UTF-8 sequence and that no zero
// byte hides inside. TinyXML steps over multi-byte characters by their
// lead byte; with whole sequences it can never step over a '<' or the end.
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

// The structure check reads the text the way TinyXML tokenises it, but
// accepts only plain well-formed XML: elements with quoted attributes,
// text, comments, CDATA and an <?xml ...?> declaration. Anything where
// TinyXML's lenient reading could part from ours is refused, so the
// depth counted here is the depth TinyXML will recurse to.
class StructureCheck {
public:
    StructureCheck(const BYTE* text, std::size_t size) : p_(text), end_(text + size) {}

    XmlTextStatus Run()
    {
        while (p_ < end_) {
            if (*p_ != '<') {
                ++p_;
                continue;
            }
            XmlTextStatus status = Markup();
            if (status != XmlTextStatus::Ok) {
                return status;
            }
        }
        return open_.empty() ? XmlTextStatus::Ok : XmlTextStatus::Malformed;
    }

private:
    static bool IsSpace(BYTE c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool IsAsciiAlpha(BYTE c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    // TinyXML counts every byte from 127 up as a letter.
    static bool IsNameStart(BYTE c) { return IsAsciiAlpha(c) || c == '_' || c >= 127; }
    static bool IsNameChar(BYTE c)
    {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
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
            BYTE a = p_[i];
            if (a >= 'A' && a <= 'Z') {
                a = static_cast<BYTE>(a - 'A' + 'a');
            }
            if (a != static_cast<BYTE>(token[i])) {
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
        while (p_ < end_ && IsSpace(*p_)) {
            ++p_;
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
    // name = "value" or name = 'value'; the value holds no '<' (nor '>'
    // in a declaration, whose end TinyXML finds by the first '>', nor '&').
    bool ReadAttribute(bool inDeclaration)
    {
        if (!ReadName(nullptr)) {
            return false;
        }
        SkipSpace();
        if (p_ >= end_ || *p_ != '=') {
            return false;
        }
        ++p_;
        SkipSpace();
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) {
            return false;
        }
        const BYTE quote = *p_++;
        while (p_ < end_ && *p_ != quote) {
            // TinyXML prints a declaration's values back unescaped, so an
            // entity there would come back as a stray quote or bracket.
            if (*p_ == '<' || (inDeclaration && (*p_ == '>' || *p_ == '&'))) {
                return false;
            }
            ++p_;
        }
        if (p_ >= end_) {
            return false;
        }
        ++p_;
        return true;
    }

    XmlTextStatus Markup()
    {
        if (Starts("<!--")) {
            p_ += 4;
            return SkipPast("-->") ? XmlTextStatus::Ok : XmlTextStatus::Malformed;
        }
        if (Starts("<![CDATA[")) {
            p_ += 9;
            return SkipPast("]]>") ? XmlTextStatus::Ok : XmlTextStatus::Malformed;
        }
        if (StartsIgnoringCase("<?xml")) {
            p_ += 5;
            for (;;) {
                SkipSpace();
                if (Starts("?>")) {
                    p_ += 2;
                    return XmlTextStatus::Ok;
                }
                if (!ReadAttribute(true)) {
                    return XmlTextStatus::Malformed;
                }
            }
        }
        if (Starts("</")) {
            p_ += 2;
            std::string name;
            if (open_.empty() || !ReadName(&name) || name != open_.back()) {
                return XmlTextStatus::Malformed;
            }
            SkipSpace();
            if (p_ >= end_ || *p_ != '>') {
                return XmlTextStatus::Malformed;
            }
            ++p_;
            open_.pop_back();
            return XmlTextStatus::Ok;
        }
        ++p_;  // the '<'
        std::string name;
        if (!ReadName(&name)) {
            // Processing instructions, DOCTYPE and stray '<' are refused.
            return XmlTextStatus::Malformed;
        }
        for (;;) {
            SkipSpace();
            if (Starts("/>")) {
                p_ += 2;
                return XmlTextStatus::Ok;
            }
            if (p_ < end_ && *p_ == '>') {
                ++p_;
                open_.push_back(std::move(name));
                return static_cast<int>(open_.size()) > kXmlMaxDepth ? XmlTextStatus::TooDeep : XmlTextStatus::Ok;
            }
            if (!ReadAttribute(false)) {
                return XmlTextStatus::Malformed;
            }
        }
    }

    const BYTE* p_;
    const BYTE* end_;
    std::vector<std::string> open_;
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
    if (!IsWellFormedUtf8(data, size)) {
        return XmlTextStatus::Malformed;
    }
    const XmlTextStatus status = StructureCheck(data, size).Run();
    if (status != XmlTextStatus::Ok) {
        return status;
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
