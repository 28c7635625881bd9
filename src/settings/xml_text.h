// Our own checked reading of XML text for TinyXML 2.6, which reads past the
// end of its buffer on a truncated UTF-8 sequence and recurses once per
// nesting level without a limit. The text is size-capped, checked to be
// well-formed UTF-8 XML no deeper than a small limit, and ended with
// several zero bytes before TiXmlDocument::Parse sees it.
//
// Use: std::vector<char> text;
//      if (PrepareXmlText(file.data, file.size, text) == XmlTextStatus::Ok)
//          document.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kXmlTextMaxSize = 1024 * 1024;
constexpr int kXmlMaxDepth = 64;
// Zero bytes after the text: more than the longest UTF-8 step TinyXML takes.
constexpr std::size_t kXmlTextPadding = 8;

enum class XmlTextStatus {
    Ok,
    Missing,    // no such file
    ReadError,  // the file exists but cannot be read
    TooLarge,   // more than kXmlTextMaxSize bytes
    TooDeep,    // elements nested deeper than kXmlMaxDepth
    Malformed,  // not well-formed UTF-8 XML of the kind TinyXML reads alike
};

const char* XmlTextStatusName(XmlTextStatus status);

// Checks size bytes of XML and copies them, followed by kXmlTextPadding
// zero bytes, into text. text is left empty unless the result is Ok.
XmlTextStatus PrepareXmlText(const BYTE* data, std::size_t size, std::vector<char>& text);
// The same for a whole file.
XmlTextStatus ReadCappedXmlText(const std::string& path, std::vector<char>& text);
