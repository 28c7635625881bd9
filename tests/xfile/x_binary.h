// Test helper: re-encodes a text .x image in the binary encoding, the way a
// binary writer lays it out: names, strings with their terminators, GUIDs,
// runs of integers and of floats packed into lists (a number with a '.' or
// an exponent is a float), separators kept only inside templates.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xtest {

// One object converts one text: output and pending numbers are members that Convert does not
// reset, so a second call would append to the first result.
class BinaryWriter {
public:
    explicit BinaryWriter(bool doubles) : doubles_(doubles) {}

    // Reads the text token by token. Numbers outside templates wait in ints_ or floats_ so that
    // neighbours share one list; whatever writes another token calls Flush first, or the numbers
    // would land behind it.
    std::vector<std::uint8_t> Convert(std::string_view text)
    {
        // The header takes the first 16 characters. Bytes 8 to 11 name the encoding and 12 to 15
        // the float size; the signature and version before them are kept as they are.
        if (text.size() < 16) {
            throw std::runtime_error("no header");
        }
        std::string header(text.substr(0, 16));
        header.replace(8, 4, "bin ");
        header.replace(12, 4, doubles_ ? "0064" : "0032");
        Bytes(header.data(), 16);
        std::size_t i = 16;
        int templateDepth = 0;  // brace depth inside a template definition
        bool inTemplate = false;
        while (i < text.size()) {
            char c = text[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
                // Stops at the newline, which the whitespace branch then skips.
                while (i < text.size() && text[i] != '\n') {
                    ++i;
                }
                continue;
            }
            if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ';') {
                ++i;
                if (c == ',' || c == ';') {
                    // Outside templates a separator is dropped without a Flush, so numbers on both
                    // sides of it stay in one list: "3;0,1,2;;" becomes a single list of four
                    // integers.
                    if (inTemplate) {
                        Flush();
                        Word(c == ',' ? 19 : 20);
                    }
                    continue;  // number lists need no separators
                }
                Flush();
                Word(c == '{' ? 10 : c == '}' ? 11 : c == '[' ? 14 : 15);
                if (inTemplate) {
                    // Only braces count. The template ends with the brace that brings the depth
                    // back to 0, and from there on numbers are packed and separators dropped
                    // again.
                    templateDepth += c == '{' ? 1 : c == '}' ? -1 : 0;
                    if (templateDepth == 0 && c == '}') {
                        inTemplate = false;
                    }
                }
                continue;
            }
            if (c == '"') {
                std::size_t end = text.find('"', i + 1);
                std::string s(text.substr(i + 1, end - i - 1));
                i = end + 1;
                // The terminator is the separator that follows, or ';'.
                std::size_t j = i;
                // Looks past whitespace for the separator. If there is one it is consumed here, as
                // it is already stored as the terminator and a template would otherwise write it
                // twice.
                while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) {
                    ++j;
                }
                std::uint32_t terminator = 20;
                if (j < text.size() && (text[j] == ',' || text[j] == ';')) {
                    terminator = text[j] == ',' ? 19 : 20;
                    i = j + 1;
                }
                Flush();
                Word(2);
                Dword(static_cast<std::uint32_t>(s.size()));
                Bytes(s.data(), s.size());
                Dword(terminator);
                continue;
            }
            if (c == '<') {
                std::size_t end = text.find('>', i);
                std::string g(text.substr(i + 1, end - i - 1));
                i = end + 1;
                Flush();
                Word(5);
                Guid(g);
                continue;
            }
            // Anything left is a bare word, which ends at whitespace or at one of the listed
            // delimiters.
            std::size_t start = i;
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
                   std::strchr("{}[],;\"<", text[i]) == nullptr) {
                ++i;
            }
            std::string word(text.substr(start, i - start));
            if (IsNumber(word) && !inTemplate) {
                // A change between integers and floats closes the pending list, so at most one of
                // the two is filled at a time. "2;1.5;2.5;" gives an integer list of one and a
                // float list of two.
                bool isFloat = word.find_first_of(".eE") != std::string::npos;
                if (isFloat) {
                    if (!ints_.empty()) {
                        Flush();
                    }
                    floats_.push_back(std::stod(word));
                } else {
                    if (!floats_.empty()) {
                        Flush();
                    }
                    // Negative values wrap to 32 bits, so -1 is stored as 0xFFFFFFFF.
                    ints_.push_back(static_cast<std::uint32_t>(std::stoll(word)));
                }
                continue;
            }
            Flush();
            // A number in a template, such as an array dimension, is written as a token of its
            // own, not as a list.
            if (inTemplate && IsNumber(word)) {
                Word(3);
                Dword(static_cast<std::uint32_t>(std::stoll(word)));
                continue;
            }
            int keyword = Keyword(word);
            if (keyword == 31) {
                // Set as soon as the word is read, before the template's name and opening brace,
                // so the depth starts at 0 and the first '{' raises it to 1.
                inTemplate = true;
                templateDepth = 0;
            }
            if (keyword != 0) {
                Word(static_cast<std::uint16_t>(keyword));
                continue;
            }
            // The three dots of an open template are three separate tokens.
            if (word == "..." && inTemplate) {
                Word(18);
                Word(18);
                Word(18);
                continue;
            }
            Word(1);
            Dword(static_cast<std::uint32_t>(word.size()));
            Bytes(word.data(), word.size());
        }
        // Numbers at the very end of the text have no later token to push them out.
        Flush();
        return out_;
    }

private:
    // Accepts an optional sign followed by a digit or a point, with at least one digit somewhere:
    // "-.5" passes, while "..." and "e5" do not.
    static bool IsNumber(const std::string& w)
    {
        if (w.empty()) {
            return false;
        }
        std::size_t i = (w[0] == '-' || w[0] == '+') ? 1 : 0;
        bool digit = false;
        for (std::size_t k = i; k < w.size(); ++k) {
            digit = digit || std::isdigit(static_cast<unsigned char>(w[k]));
        }
        return digit && i < w.size() && (std::isdigit(static_cast<unsigned char>(w[i])) || w[i] == '.');
    }

    // Exact, case-sensitive match; 0 means the word is an ordinary name.
    static int Keyword(const std::string& w)
    {
        static const std::pair<const char*, int> kWords[] = {
            {"template", 31}, {"array", 52}, {"WORD", 40},  {"DWORD", 41},  {"FLOAT", 42},  {"DOUBLE", 43},
            {"CHAR", 44},     {"UCHAR", 45}, {"SWORD", 46}, {"SDWORD", 47}, {"LPSTR", 49},  {"STRING", 49},
            {"CSTRING", 51},  {"UNICODE", 50},
        };
        for (const auto& [name, token] : kWords) {
            if (w == name) {
                return token;
            }
        }
        return 0;
    }

    // Writes the pending list as token, count and values, then empties it. With nothing pending it
    // writes nothing, so it can be called before any token.
    void Flush()
    {
        if (!ints_.empty()) {
            Word(6);
            Dword(static_cast<std::uint32_t>(ints_.size()));
            for (std::uint32_t v : ints_) {
                Dword(v);
            }
            ints_.clear();
        }
        if (!floats_.empty()) {
            Word(7);
            Dword(static_cast<std::uint32_t>(floats_.size()));
            for (double v : floats_) {
                // The width has to match the size announced in the header, "0064" or "0032".
                if (doubles_) {
                    Bytes(&v, 8);
                } else {
                    float f = static_cast<float>(v);
                    Bytes(&f, 4);
                }
            }
            floats_.clear();
        }
    }

    // Keeps only the hex digits, so dashes do not matter. The first three fields are written as
    // numbers and the last eight bytes in text order: 00112233-4455-6677-8899-AABBCCDDEEFF gives
    // 33 22 11 00 55 44 77 66 88 99 AA and so on where the low byte comes first.
    void Guid(const std::string& g)
    {
        std::string hex;
        for (char ch : g) {
            if (std::isxdigit(static_cast<unsigned char>(ch))) {
                hex += ch;
            }
        }
        auto part = [&](std::size_t at, std::size_t n) {
            return static_cast<std::uint32_t>(std::stoul(hex.substr(at, n), nullptr, 16));
        };
        Dword(part(0, 8));
        Word(static_cast<std::uint16_t>(part(8, 4)));
        Word(static_cast<std::uint16_t>(part(12, 4)));
        for (std::size_t k = 0; k < 8; ++k) {
            std::uint8_t b = static_cast<std::uint8_t>(part(16 + 2 * k, 2));
            Bytes(&b, 1);
        }
    }

    // Word and Dword copy the value as it lies in memory, so the output follows the byte order of
    // the machine.
    void Word(std::uint16_t v) { Bytes(&v, 2); }
    void Dword(std::uint32_t v) { Bytes(&v, 4); }
    void Bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }

    bool doubles_;
    std::vector<std::uint8_t> out_;
    std::vector<std::uint32_t> ints_;
    // Kept as double until written, so the 64-bit encoding loses no precision.
    std::vector<double> floats_;
};

// Uses a fresh writer for each text, as BinaryWriter requires.
inline std::vector<std::uint8_t> ToBinary(std::string_view text, bool doubles = false)
{
    return BinaryWriter(doubles).Convert(text);
}

}  // namespace xtest
