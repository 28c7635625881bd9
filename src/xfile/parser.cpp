// The .x reader: one token stream over the text and the binary encodings,
// and a parser of templates and data objects that works on tokens only, so
// that both encodings give the same objects and the same data blocks.
#include "xfile/document.h"
#include "xfile/xfile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace xfile {
namespace {

// What the parser can be handed from either encoding. Bad stands for malformed or cut-off input
// and End for the end of the bytes, which is an error except between top-level objects. Text gives
// numbers, the words template and array, and the ellipsis all as Name, while binary has kinds of
// its own for them.
enum class Tok {
    End,
    Bad,
    Name,
    String,
    Integer,
    Float,
    Guid,
    OBrace,
    CBrace,
    OParen,
    CParen,
    OBracket,
    CBracket,
    OAngle,
    CAngle,
    Dot,
    Comma,
    Semicolon,
    Template,
    Array,
    Primitive,  // binary type keywords; `primitive` says which
};

// Only the field that belongs to kind has a meaning. The lexers clear text before each token but
// not the other fields, so integer, real or guid read under the wrong kind may be left from an
// earlier token.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    std::uint32_t integer = 0;
    double real = 0.0;
    GUID guid{};
    Primitive primitive = Primitive::None;
};

// Folds A to Z only, whatever the locale; bytes from 0x80 up, which names may hold, must match
// exactly.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto la = static_cast<unsigned char>(a[i]);
        auto lb = static_cast<unsigned char>(b[i]);
        if (la >= 'A' && la <= 'Z') {
            la = static_cast<unsigned char>(la - 'A' + 'a');
        }
        if (lb >= 'A' && lb <= 'Z') {
            lb = static_cast<unsigned char>(lb - 'A' + 'a');
        }
        if (la != lb) {
            return false;
        }
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "3D82AB44-62DA-11cf-AB39-0020AF71E433", the text between the angle brackets.
bool ParseGuidText(std::string_view text, GUID& guid)
{
    // Drop surrounding blanks.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    // 36 characters less the four dashes leave 32 hex digits, or 16 bytes. A dash anywhere else
    // breaks a digit pair or leaves the count short, and is refused below.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return false;
    }
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        int hi = HexDigit(text[i]);
        int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n >= 16) {
            return false;
        }
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    if (n != 16) {
        return false;
    }
    // The digits are written most significant first, so the first three fields are put together by
    // shifts: 3D 82 AB 44 becomes Data1 = 0x3D82AB44 whatever the machine's byte order. The last
    // eight bytes keep their written order.
    guid.Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
    guid.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return true;
}

// None tells the caller that the word is no built-in type and so must be a template's name.
// Several words share a kind, as BYTE and UCHAR do.
Primitive PrimitiveNamed(std::string_view word)
{
    struct Entry {
        const char* name;
        Primitive primitive;
    };
    static constexpr Entry kTypes[] = {
        {"WORD", Primitive::Word},     {"DWORD", Primitive::Dword},     {"FLOAT", Primitive::Float},
        {"DOUBLE", Primitive::Double}, {"CHAR", Primitive::Char},       {"UCHAR", Primitive::Uchar},
        {"BYTE", Primitive::Uchar},    {"SWORD", Primitive::Sword},     {"SDWORD", Primitive::Sdword},
        {"STRING", Primitive::String}, {"LPSTR", Primitive::String},    {"UNICODE", Primitive::String},
        {"CSTRING", Primitive::String},
    };
    for (const Entry& e : kTypes) {
        if (EqualNoCase(word, e.name)) {
            return e.primitive;
        }
    }
    return Primitive::None;
}

// One token of lookahead over an encoding-specific Read. Peek returns a reference to a slot that
// Next moves from and the following Read overwrites, so callers must look at it before taking
// another token, and keep what Next returns if they need it longer.
class Lexer {
public:
    virtual ~Lexer() = default;
    const Token& Peek()
    {
        if (!hasPeek_) {
            Read(peek_);
            hasPeek_ = true;
        }
        return peek_;
    }
    Token Next()
    {
        Peek();
        hasPeek_ = false;
        return std::move(peek_);
    }
    // Bytes not yet read: no array of the file can have more elements.
    virtual std::size_t Remaining() const = 0;
    virtual bool IsBinary() const = 0;

protected:
    virtual void Read(Token& token) = 0;

private:
    Token peek_;
    bool hasPeek_ = false;
};

// Walks p_ up to end_ without reading there, so the text needs no terminating zero. The bytes are
// borrowed and must outlive the lexer; token texts are copies.
class TextLexer final : public Lexer {
public:
    TextLexer(const std::uint8_t* bytes, std::size_t size) : p_(bytes), end_(bytes + size) {}
    std::size_t Remaining() const override { return static_cast<std::size_t>(end_ - p_); }
    bool IsBinary() const override { return false; }

protected:
    // Signs, dots and digits count as word characters, so -1.5, 1e+3 and the ellipsis each come
    // out as one Name. Such a name is made a number only where the parser knows which type it
    // wants.
    static bool IsWordChar(std::uint8_t c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '+' || c == '.' || c >= 0x80;
    }

    void Read(Token& t) override
    {
        t.kind = Tok::End;
        t.text.clear();
        for (;;) {
            while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n' || *p_ == '\f' || *p_ == '\v')) {
                ++p_;
            }
            if (p_ < end_ && (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/'))) {
                while (p_ < end_ && *p_ != '\n') {
                    ++p_;
                }
                continue;
            }
            break;
        }
        if (p_ >= end_) {
            return;
        }
        std::uint8_t c = *p_;
        switch (c) {
        case '{': ++p_; t.kind = Tok::OBrace; return;
        case '}': ++p_; t.kind = Tok::CBrace; return;
        case '(': ++p_; t.kind = Tok::OParen; return;
        case ')': ++p_; t.kind = Tok::CParen; return;
        case '[': ++p_; t.kind = Tok::OBracket; return;
        case ']': ++p_; t.kind = Tok::CBracket; return;
        case ',': ++p_; t.kind = Tok::Comma; return;
        case ';': ++p_; t.kind = Tok::Semicolon; return;
        default: break;
        }
        if (c == '"') {
            // The text runs to the next quote and has no escape sequences: a backslash is kept as
            // it stands. A string still open at the end of the input is Bad.
            const std::uint8_t* start = ++p_;
            while (p_ < end_ && *p_ != '"') {
                ++p_;
            }
            if (p_ >= end_) {
                t.kind = Tok::Bad;
                return;
            }
            t.text.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
            ++p_;
            t.kind = Tok::String;
            return;
        }
        if (c == '<') {
            const std::uint8_t* start = ++p_;
            // The limit of 64 leaves room for blanks around the GUID's 36 characters and keeps an
            // unclosed bracket from being searched for through the whole input.
            while (p_ < end_ && *p_ != '>' && p_ - start < 64) {
                ++p_;
            }
            if (p_ >= end_ || *p_ != '>' ||
                !ParseGuidText({reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start)}, t.guid)) {
                t.kind = Tok::Bad;
                return;
            }
            ++p_;
            t.kind = Tok::Guid;
            return;
        }
        if (IsWordChar(c)) {
            const std::uint8_t* start = p_;
            while (p_ < end_ && IsWordChar(*p_)) {
                ++p_;
            }
            t.text.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
            t.kind = Tok::Name;
            return;
        }
        // p_ stays on the byte that starts no token, so another Read would give Bad again; the
        // parser has to stop at the first.
        t.kind = Tok::Bad;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// Reads records that begin with a two-byte token number. Number lists are unrolled: a float list
// of 3 comes out as three Float tokens, which lets one parser serve both encodings. While
// listLeft_ is not zero, p_ stands inside the list's data and not at a record.
class BinaryLexer final : public Lexer {
public:
    BinaryLexer(const std::uint8_t* bytes, std::size_t size, std::size_t floatSize)
        : p_(bytes), end_(bytes + size), floatSize_(floatSize)
    {
    }
    // Elements of an open list count on top of their bytes, so this is an upper bound, fit for
    // refusing impossible counts but not for use as a position.
    std::size_t Remaining() const override { return static_cast<std::size_t>(end_ - p_) + listLeft_; }
    bool IsBinary() const override { return true; }

protected:
    bool Take(void* out, std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - p_) < n) {
            return false;
        }
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }

    void Read(Token& t) override
    {
        for (;;) {
            if (ReadOne(t)) {
                return;
            }
        }
    }

    // False when a list header was read and the token is still to come.
    bool ReadOne(Token& t)
    {
        // Bad until the token is whole, so that each early return after a failed Take reports
        // cut-off input.
        t.kind = Tok::Bad;
        t.text.clear();
        if (listLeft_ > 0) {
            // The list's header was accepted only with all its elements present, so the reads
            // below cannot run short.
            --listLeft_;
            if (listIsFloat_) {
                if (floatSize_ == 8) {
                    double d;
                    Take(&d, 8);
                    t.real = d;
                } else {
                    float f;
                    Take(&f, 4);
                    t.real = f;
                }
                t.kind = Tok::Float;
            } else {
                Take(&t.integer, 4);
                t.kind = Tok::Integer;
            }
            return true;
        }
        if (p_ == end_) {
            t.kind = Tok::End;
            return true;
        }
        WORD token;
        if (!Take(&token, 2)) {
            return true;
        }
        DWORD count = 0;
        switch (token) {
        case 1:  // TOKEN_NAME
        case 2:  // TOKEN_STRING
            if (!Take(&count, 4) || count > static_cast<std::size_t>(end_ - p_)) {
                return true;
            }
            t.text.assign(reinterpret_cast<const char*>(p_), count);
            p_ += count;
            if (token == 2) {
                // The terminator (a semicolon or comma token) is a DWORD in
                // the published layout; some writers put the plain two-byte
                // token there.
                const auto separator = [](std::uint32_t v) { return v == 19 || v == 20; };
                DWORD terminator = 0;
                // The four-byte form is accepted only when the whole value is 19 or 20. A two-byte
                // 20 followed by token 11 reads as 20 + 11 * 65536 = 720916, so it falls to the
                // short form and the 11 stays for the next record. The terminator is swallowed
                // here and not handed on as a token.
                if (end_ - p_ >= 4 && (std::memcpy(&terminator, p_, 4), separator(terminator))) {
                    p_ += 4;
                } else {
                    WORD shortTerminator = 0;
                    if (!Take(&shortTerminator, 2) || !separator(shortTerminator)) {
                        return true;
                    }
                }
                t.kind = Tok::String;
            } else {
                t.kind = Tok::Name;
            }
            return true;
        case 3:  // TOKEN_INTEGER
            if (Take(&t.integer, 4)) {
                t.kind = Tok::Integer;
            }
            return true;
        case 5:  // TOKEN_GUID
            if (Take(&t.guid.Data1, 4) && Take(&t.guid.Data2, 2) && Take(&t.guid.Data3, 2) && Take(t.guid.Data4, 8)) {
                t.kind = Tok::Guid;
            }
            return true;
        case 6:  // TOKEN_INTEGER_LIST
        case 7:  // TOKEN_FLOAT_LIST
        {
            if (!Take(&count, 4)) {
                return true;
            }
            std::size_t element = token == 6 ? 4 : floatSize_;
            // Dividing avoids the overflow that count * element could bring. With 36 bytes left
            // and 8-byte floats, 36 / 8 = 4, so a count of 5 is refused.
            if (count > static_cast<std::size_t>(end_ - p_) / element) {
                return true;
            }
            listIsFloat_ = token == 7;
            listLeft_ = count;
            return false;  // an empty list stands for nothing
        }
        case 10: t.kind = Tok::OBrace; return true;
        case 11: t.kind = Tok::CBrace; return true;
        case 12: t.kind = Tok::OParen; return true;
        case 13: t.kind = Tok::CParen; return true;
        case 14: t.kind = Tok::OBracket; return true;
        case 15: t.kind = Tok::CBracket; return true;
        case 16: t.kind = Tok::OAngle; return true;
        case 17: t.kind = Tok::CAngle; return true;
        case 18: t.kind = Tok::Dot; return true;
        case 19: t.kind = Tok::Comma; return true;
        case 20: t.kind = Tok::Semicolon; return true;
        case 31: t.kind = Tok::Template; return true;
        case 52: t.kind = Tok::Array; return true;
        default: break;
        }
        static constexpr Primitive kKeywords[] = {
            Primitive::Word,   Primitive::Dword,  Primitive::Float,  Primitive::Double, Primitive::Char,
            Primitive::Uchar,  Primitive::Sword,  Primitive::Sdword, Primitive::None,   Primitive::String,
            Primitive::String, Primitive::String,
        };
        // The type keywords are numbered without gaps, so the number less 40 is the index: 42
        // gives Float. A number not known here leaves the token Bad.
        if (token >= 40 && token <= 51) {
            t.kind = Tok::Primitive;
            t.primitive = kKeywords[token - 40];  // TOKEN_VOID (48) stays None
        }
        return true;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::size_t floatSize_;
    std::size_t listLeft_ = 0;
    bool listIsFloat_ = false;
};

// Letters, digits and '_', not starting with a digit: what a template may
// be called. A number or a stray word where an object belongs is no object
// of some other writer's template, and is not passed over.
bool IsTemplateName(std::string_view text)
{
    if (text.empty() || (text.front() >= '0' && text.front() <= '9')) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The whole text must be a number, so 12abc is refused. Negative values keep their bit pattern: -1
// gives 4294967295, the same four bytes a signed member needs. Text that is no plain integer gets
// a second try as a real number, so 3.000 gives 3.
bool ParseIntegerText(std::string_view text, std::uint32_t& value)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && ptr == text.data() + text.size()) {
        value = static_cast<std::uint32_t>(v);
        return true;
    }
    double d = 0.0;
    auto [dptr, dec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // The range is tested before the casts, as converting a double to an integer type that cannot
    // hold it is undefined. A fraction is then cut towards zero.
    if (dec == std::errc() && dptr == text.data() + text.size() && d > -2147483649.0 && d < 4294967296.0) {
        value = static_cast<std::uint32_t>(static_cast<long long>(d));
        return true;
    }
    return false;
}

// The plus sign is dropped first because from_chars accepts only a minus. The decimal point is a
// dot whatever the locale.
bool ParseRealText(std::string_view text, double& value)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Recursive descent: ParseFile tells templates from objects, ParseObject reads an object's head,
// ParseMembers fills its data block, and ParseObject then calls itself for the children. An error
// is passed straight up with no attempt to pick up the thread again, so reading ends at the first
// one. The lexer, the map and the document are borrowed.
class Parser {
public:
    // The budget bounds the total work, because nested arrays of templates can multiply without
    // using up input. An image of 1000 bytes may take 2 * 1000 + 4096 = 6096 steps, a step being
    // an object, a member list, a value or a token passed over.
    Parser(Lexer& lexer, TemplateMap& templates, Document* document, std::size_t size)
        : lex_(lexer), templates_(templates), doc_(document), budget_(2 * size + 4096)
    {
    }

    HRESULT ParseFile()
    {
        for (;;) {
            const Token& t = lex_.Peek();
            if (t.kind == Tok::End) {
                return DXFILEERR_NOMOREOBJECTS;
            }
            if (t.kind == Tok::Template || (t.kind == Tok::Name && EqualNoCase(t.text, "template"))) {
                HRESULT hr = ParseTemplate();
                if (FAILED(hr)) {
                    return hr;
                }
                continue;
            }
            if (doc_ == nullptr) {
                return DXFILEERR_PARSEERROR;
            }
            auto node = std::make_unique<Node>();
            bool skipped = false;
            // The file's top level admits anything, as an open template does.
            HRESULT hr = ParseObject(*node, 1, true, skipped);
            if (FAILED(hr)) {
                return hr;
            }
            // A node joins the document only when wholly read, so an object broken off by an error
            // leaves no half-filled entry.
            if (!skipped) {
                doc_->objects.push_back(std::move(node));
            }
        }
    }

private:
    bool Expect(Tok kind) { return lex_.Next().kind == kind; }

    static bool IsArrayKeyword(const Token& t)
    {
        return t.kind == Tok::Array || (t.kind == Tok::Name && EqualNoCase(t.text, "array"));
    }

    // A member's type: a primitive keyword or a template name.
    bool ReadType(Member& m)
    {
        Token t = lex_.Next();
        if (t.kind == Tok::Primitive) {
            m.primitive = t.primitive;
            // None marks a member of template type, so the binary void keyword, which carries None
            // too, has to be refused here.
            return m.primitive != Primitive::None;
        }
        if (t.kind != Tok::Name) {
            return false;
        }
        m.primitive = PrimitiveNamed(t.text);
        if (m.primitive == Primitive::None) {
            m.typeName = std::move(t.text);
        }
        return true;
    }

    // Builds the template aside and puts it in the map only after its closing brace, so a broken
    // definition changes nothing. Member types are kept as names and looked up when data is read;
    // a template may therefore name one that is defined later.
    HRESULT ParseTemplate()
    {
        lex_.Next();  // the keyword
        Token name = lex_.Next();
        if (name.kind != Tok::Name || !Expect(Tok::OBrace)) {
            return DXFILEERR_PARSEERROR;
        }
        auto tmpl = std::make_shared<Template>();
        tmpl->name = std::move(name.text);
        if (lex_.Peek().kind == Tok::Guid) {
            tmpl->guid = lex_.Next().guid;
        }
        for (;;) {
            const Token& t = lex_.Peek();
            if (t.kind == Tok::CBrace) {
                lex_.Next();
                break;
            }
            if (t.kind == Tok::OBracket) {
                HRESULT hr = ReadRestrictions(*tmpl);
                if (FAILED(hr)) {
                    return hr;
                }
                if (!Expect(Tok::CBrace)) {
                    return DXFILEERR_PARSEERROR;
                }
                break;
            }
            Member m;
            bool isArray = IsArrayKeyword(t);
            if (isArray) {
                lex_.Next();
            }
            if (!ReadType(m)) {
                return DXFILEERR_PARSEERROR;
            }
            if (lex_.Peek().kind == Tok::Name) {
                m.name = lex_.Next().text;
            } else if (isArray) {
                return DXFILEERR_PARSEERROR;
            }
            bool restrictionsRead = false;
            while (isArray && lex_.Peek().kind == Tok::OBracket) {
                lex_.Next();
                // Without the semicolon (binary writers) the restrictions'
                // bracket follows the dimensions directly: an ellipsis, or a
                // name that is neither a number nor an earlier member.
                if (lex_.IsBinary() && lex_.Peek().kind == Tok::Dot) {
                    restrictionsRead = true;
                    break;
                }
                Token d = lex_.Next();
                Dimension dim;
                if (d.kind == Tok::Integer) {
                    dim.size = d.integer;
                } else if (d.kind == Tok::Name) {
                    // In text the size 16 arrives as a Name, so a name is tried as a number first
                    // and taken as a member only if that fails. Whether text names an existing
                    // member is settled in ParseMembers, when data is read.
                    if (!ParseIntegerText(d.text, dim.size)) {
                        if (lex_.IsBinary() && !HasMember(*tmpl, d.text)) {
                            restrictionsRead = true;
                            break;
                        }
                        dim.member = std::move(d.text);
                    }
                } else {
                    return DXFILEERR_PARSEERROR;
                }
                if (!Expect(Tok::CBracket)) {
                    return DXFILEERR_PARSEERROR;
                }
                m.dimensions.push_back(std::move(dim));
            }
            // Also reached when a binary array's first bracket proved to hold the restrictions,
            // which leaves it without a dimension.
            if (isArray && m.dimensions.empty()) {
                return DXFILEERR_BADARRAYSIZE;
            }
            if (restrictionsRead) {
                // The bracket and perhaps its first name are taken already.
                tmpl->members.push_back(std::move(m));
                HRESULT hr = ReadRestrictionItems(*tmpl);
                if (FAILED(hr)) {
                    return hr;
                }
                if (!Expect(Tok::CBrace)) {
                    return DXFILEERR_PARSEERROR;
                }
                break;
            }
            // Binary writers may leave out the member's semicolon before the
            // closing brace or the restrictions, as the published example of
            // a binary Matrix4x4 does.
            const Tok after = lex_.Peek().kind;
            if (after == Tok::Semicolon) {
                lex_.Next();
            } else if (!lex_.IsBinary() || (after != Tok::CBrace && after != Tok::OBracket)) {
                return DXFILEERR_PARSEERROR;
            }
            tmpl->members.push_back(std::move(m));
        }
        // A later definition of a name stands for the data that follows it.
        templates_[tmpl->name] = std::move(tmpl);
        return S_OK;
    }

    // "[...]" (open), "[A <guid>, B]" (restricted), "[BINARY]": which
    // children a template admits. The reader admits any known child; only
    // an open template also admits unknown ones (passed over).
    HRESULT ReadRestrictions(Template& tmpl)
    {
        lex_.Next();  // '['
        return ReadRestrictionItems(tmpl);
    }

    // The list after its '[' up to and with the closing ']'.
    HRESULT ReadRestrictionItems(Template& tmpl)
    {
        int dots = 0;  // the binary ellipsis is three dot tokens
        for (;;) {
            Token t = lex_.Next();
            if (t.kind == Tok::CBracket) {
                return S_OK;
            }
            if (t.kind == Tok::Dot) {
                // Three in a row are needed: another token sets the count back, so two dots, a
                // comma and a dot do not open the template.
                tmpl.open = tmpl.open || ++dots == 3;
                continue;
            }
            dots = 0;
            if (t.kind == Tok::Name && t.text == "...") {
                tmpl.open = true;
                continue;
            }
            // End and Bad fall under this test too, which is what stops the loop on a list that is
            // never closed.
            if (t.kind != Tok::Name && t.kind != Tok::Comma && t.kind != Tok::Guid && t.kind != Tok::Primitive) {
                return DXFILEERR_PARSEERROR;
            }
        }
    }

    static bool HasMember(const Template& tmpl, const std::string& name)
    {
        return std::any_of(tmpl.members.begin(), tmpl.members.end(),
                           [&](const Member& member) { return member.name == name; });
    }

    // The rest of a data object of a template we do not know, after its type
    // name: an optional name and GUID, then its braces with whatever they
    // hold, balanced token by token (so binary records are stepped over whole).
    HRESULT SkipUnknownObject()
    {
        if (lex_.Peek().kind == Tok::Name) {
            lex_.Next();
        }
        if (lex_.Peek().kind == Tok::Guid) {
            lex_.Next();
        }
        if (!Expect(Tok::OBrace)) {
            return DXFILEERR_PARSEERROR;
        }
        // A quoted string is one token, so braces inside it do not upset the balance. The depth
        // starts afresh at 1 and is not added to that of the enclosing objects.
        for (int depth = 1; depth > 0;) {
            if (!Spend()) {
                return DXFILEERR_BADARRAYSIZE;
            }
            const Token t = lex_.Next();
            if (t.kind == Tok::OBrace) {
                if (++depth > kMaxObjectDepth) {
                    return DXFILEERR_BADFILE;
                }
            } else if (t.kind == Tok::CBrace) {
                --depth;
            } else if (t.kind == Tok::End) {
                return DXFILEERR_NOMOREDATA;
            } else if (t.kind == Tok::Bad) {
                return DXFILEERR_PARSEERROR;
            }
        }
        return S_OK;
    }

    // Pays for one step of work. When nothing is left, the callers end the parse with
    // DXFILEERR_BADARRAYSIZE.
    bool Spend()
    {
        if (budget_ == 0) {
            return false;
        }
        --budget_;
        return true;
    }

    // Separators are not checked against the grammar: a run of any length, or none, is accepted.
    // Hence 1;2;3;; and 1,2,3; give the same values, as does a binary list with nothing between
    // its elements.
    void SkipSeparators()
    {
        while (lex_.Peek().kind == Tok::Comma || lex_.Peek().kind == Tok::Semicolon) {
            lex_.Next();
        }
    }

    // Copies the value's bytes as they lie in memory, with no padding: a WORD followed by a DWORD
    // takes 6 bytes, the DWORD at offset 2. Readers of the block must not count on alignment.
    template <typename T>
    static void Append(Node& node, const T& value)
    {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&value);
        node.data.insert(node.data.end(), b, b + sizeof(T));
    }

    // One primitive value; an integer value is also handed back for the
    // dimensions of later members.
    HRESULT ParseValue(Primitive p, Node& node, std::uint32_t* integerOut)
    {
        if (!Spend()) {
            return DXFILEERR_BADARRAYSIZE;
        }
        SkipSeparators();
        Token t = lex_.Next();
        if (p == Primitive::String) {
            if (t.kind != Tok::String) {
                return DXFILEERR_PARSEERROR;
            }
            // The block holds a raw pointer to the characters. Each string has its own allocation
            // because a string stored directly in the vector would move as the vector grows, and
            // short texts kept inside the string object would leave that pointer dangling.
            node.strings.push_back(std::make_unique<std::string>(std::move(t.text)));
            const char* text = node.strings.back()->c_str();
            node.stringOffsets.push_back(node.data.size());
            Append(node, text);
            return S_OK;
        }
        std::uint32_t integer = 0;
        double real = 0.0;
        bool wantReal = p == Primitive::Float || p == Primitive::Double;
        if (t.kind == Tok::Integer) {
            integer = t.integer;
            // Read as signed, so that an integer token of -1 in a float member gives -1.0 and not
            // 4294967295.0.
            real = static_cast<double>(static_cast<std::int32_t>(t.integer));
        } else if (t.kind == Tok::Float) {
            real = t.real;
            if (!wantReal) {
                // Written as a negation so that NaN, for which both comparisons are false, is
                // refused too.
                if (!(real > -2147483649.0 && real < 4294967296.0)) {
                    return DXFILEERR_BADVALUE;
                }
                integer = static_cast<std::uint32_t>(static_cast<long long>(real));
            }
        } else if (t.kind == Tok::Name) {
            if (wantReal ? !ParseRealText(t.text, real) : !ParseIntegerText(t.text, integer)) {
                return DXFILEERR_PARSEERROR;
            }
        } else {
            return DXFILEERR_PARSEERROR;
        }
        // Narrow types keep the low bits: -1 becomes 65535 in a WORD. Signed and unsigned types of
        // one width share a case, as their bytes are the same.
        switch (p) {
        case Primitive::Word:
        case Primitive::Sword: Append(node, static_cast<std::uint16_t>(integer)); break;
        case Primitive::Dword:
        case Primitive::Sdword: Append(node, integer); break;
        case Primitive::Char:
        case Primitive::Uchar: Append(node, static_cast<std::uint8_t>(integer)); break;
        case Primitive::Float: Append(node, static_cast<float>(real)); break;
        case Primitive::Double: Append(node, real); break;
        default: return DXFILEERR_BADTYPE;
        }
        if (integerOut != nullptr) {
            *integerOut = integer;
        }
        return S_OK;
    }

    // Appends the members' values to node.data in template order, calling itself for members of
    // template type, whose bytes land in the same block. Only the outermost call records spans.
    // For a DWORD n and an array of n FLOATs, the input 3; 1.0, 2.0, 3.0; gives n at offset 0 with
    // size 4 and the array at offset 4 with size 12.
    HRESULT ParseMembers(const Template& tmpl, Node& node, int depth, bool topLevel)
    {
        if (depth > kMaxTemplateDepth) {
            return DXFILEERR_BADOBJECT;
        }
        // Charged even for a template with no members, since an array of those reads nothing and
        // would otherwise cost nothing.
        if (!Spend()) {
            return DXFILEERR_BADARRAYSIZE;
        }
        // Values of the integer members read so far: the sizes of later arrays.
        std::vector<std::pair<const std::string*, std::uint32_t>> scope;
        for (const Member& m : tmpl.members) {
            std::size_t start = node.data.size();
            std::size_t count = 1;
            for (const Dimension& d : m.dimensions) {
                std::uint32_t size = d.size;
                if (!d.member.empty()) {
                    // Searched from the newest entry, so of two members with one name the later
                    // gives the size. The list is local to this call: members of an enclosing or a
                    // nested template cannot serve as sizes.
                    auto it = std::find_if(scope.rbegin(), scope.rend(),
                                           [&](const auto& entry) { return *entry.first == d.member; });
                    if (it == scope.rend()) {
                        return DXFILEERR_BADARRAYSIZE;
                    }
                    size = it->second;
                }
                // Every element takes at least one byte of the file: a count
                // beyond what is left is false, and is refused before anything
                // is allocated for it.
                if (size != 0 && count > lex_.Remaining() / size) {
                    return DXFILEERR_BADARRAYSIZE;
                }
                count *= size;
            }
            // The one over lets a single member through when nothing is left to read: its token
            // may have been peeked already and so no longer be counted, and otherwise reading it
            // reports the error.
            if (count > lex_.Remaining() + 1) {
                return DXFILEERR_BADARRAYSIZE;
            }
            std::shared_ptr<const Template> sub;
            if (m.primitive == Primitive::None) {
                auto it = templates_.find(m.typeName);
                if (it == templates_.end()) {
                    return DXFILEERR_NOTEMPLATE;
                }
                sub = it->second;
            }
            for (std::size_t i = 0; i < count; ++i) {
                HRESULT hr;
                if (sub) {
                    hr = ParseMembers(*sub, node, depth + 1, false);
                } else {
                    std::uint32_t value = 0;
                    hr = ParseValue(m.primitive, node, &value);
                    // Array elements stay out, as a size must be one value. The name is only
                    // pointed at; it belongs to the template, which is held for the whole call.
                    if (SUCCEEDED(hr) && m.dimensions.empty() && !m.name.empty()) {
                        scope.emplace_back(&m.name, value);
                    }
                }
                if (FAILED(hr)) {
                    return hr;
                }
            }
            if (topLevel) {
                node.members.push_back({m.name, start, node.data.size() - start});
            }
        }
        return S_OK;
    }

    // Accepts a name, a GUID or a name followed by a GUID; empty braces are refused. The target is
    // not looked up here, as it may stand later in the file: Document::Resolve finds it once
    // everything is indexed.
    HRESULT ParseReference(Node& ref)
    {
        lex_.Next();  // '{'
        ref.isReference = true;
        if (lex_.Peek().kind == Tok::Name) {
            ref.targetName = lex_.Next().text;
            ref.hasTargetName = true;
            ref.name = ref.targetName;
        }
        if (lex_.Peek().kind == Tok::Guid) {
            ref.id = lex_.Next().guid;
            ref.hasId = true;
        }
        if ((!ref.hasTargetName && !ref.hasId) || !Expect(Tok::CBrace)) {
            return DXFILEERR_BADDATAREFERENCE;
        }
        return S_OK;
    }

    // One data object. Within an open parent (`admitsUnknown`) an object of
    // an unknown template is passed over and `skipped` set.
    HRESULT ParseObject(Node& node, int depth, bool admitsUnknown, bool& skipped)
    {
        skipped = false;
        if (depth > kMaxObjectDepth) {
            return DXFILEERR_BADFILE;
        }
        if (!Spend()) {
            return DXFILEERR_BADARRAYSIZE;
        }
        Token type = lex_.Next();
        if (type.kind != Tok::Name) {
            return type.kind == Tok::End ? DXFILEERR_NOMOREDATA : DXFILEERR_PARSEERROR;
        }
        auto it = templates_.find(type.text);
        if (it == templates_.end()) {
            if (!admitsUnknown || !IsTemplateName(type.text)) {
                return DXFILEERR_NOTEMPLATE;
            }
            // The flag may be set although the skipping then fails, so callers test the status
            // before they look at it.
            skipped = true;
            return SkipUnknownObject();
        }
        node.type = it->second;
        if (lex_.Peek().kind == Tok::Name) {
            node.name = lex_.Next().text;
        }
        // Writers put the instance GUID inside the braces, some before them.
        if (lex_.Peek().kind == Tok::Guid) {
            node.id = lex_.Next().guid;
            node.hasId = true;
        }
        if (!Expect(Tok::OBrace)) {
            return DXFILEERR_PARSEERROR;
        }
        // Looked for only when none stood before the brace; a second GUID is met as data and ends
        // the parse with an error.
        if (!node.hasId && lex_.Peek().kind == Tok::Guid) {
            node.id = lex_.Next().guid;
            node.hasId = true;
        }
        HRESULT hr = ParseMembers(*node.type, node, 0, true);
        if (FAILED(hr)) {
            return hr;
        }
        for (;;) {
            // The semicolons that close the last member are still pending here, as ParseValue
            // takes only the separators in front of a value.
            SkipSeparators();
            const Token& t = lex_.Peek();
            if (t.kind == Tok::CBrace) {
                lex_.Next();
                return S_OK;
            }
            auto child = std::make_unique<Node>();
            bool skipped = false;
            if (t.kind == Tok::OBrace) {
                hr = ParseReference(*child);
            } else if (t.kind == Tok::Name) {
                hr = ParseObject(*child, depth + 1, node.type->open, skipped);
            } else {
                return t.kind == Tok::End ? DXFILEERR_NOMOREDATA : DXFILEERR_PARSEERROR;
            }
            // A failed child fails every object around it, so the whole top-level object is
            // dropped, together with the children already read.
            if (FAILED(hr)) {
                return hr;
            }
            if (!skipped) {
                node.children.push_back(std::move(child));
            }
        }
    }

    Lexer& lex_;
    TemplateMap& templates_;
    Document* doc_;
    std::size_t budget_;
};

// Enters an object before its children, which gives the lists their preorder. They hold plain
// pointers into the tree, so a node must not be removed while the document is in use; handing its
// unique_ptr on leaves them valid.
void Index(Document& doc, const Node& node)
{
    // A reference carries its target's name; if it were indexed, it could be found in place of the
    // object it stands for.
    if (node.isReference) {
        return;
    }
    if (!node.name.empty()) {
        // emplace leaves an existing entry alone, so the first object of a name keeps it. Later
        // ones are found through the two lists.
        doc.byName.emplace(node.name, &node);
        doc.named.push_back(&node);
    }
    if (node.hasId) {
        doc.withId.push_back(&node);
    }
    for (const auto& child : node.children) {
        Index(doc, *child);
    }
}

// Expects 16 bytes such as "xof 0302txt 0032": signature, version, encoding and float size, four
// characters each. The version must be four digits starting with 03. The float size must be valid
// in text files as well, though only the binary lexer uses it. The pointer must not be null, which
// Parse checks first.
HRESULT CheckHeader(const std::uint8_t* bytes, std::size_t size, bool& binary, std::size_t& floatSize)
{
    if (size < 16 || std::memcmp(bytes, "xof ", 4) != 0) {
        return DXFILEERR_BADFILETYPE;
    }
    auto digits = [&](std::size_t at) {
        return std::all_of(bytes + at, bytes + at + 4, [](std::uint8_t c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(4) || std::memcmp(bytes + 4, "03", 2) != 0) {
        return DXFILEERR_BADFILEVERSION;
    }
    std::string_view format(reinterpret_cast<const char*>(bytes + 8), 4);
    if (format == "tzip" || format == "bzip") {
        return DXFILEERR_BADFILECOMPRESSIONTYPE;
    }
    if (format != "txt " && format != "bin ") {
        return DXFILEERR_BADFILETYPE;
    }
    binary = format == "bin ";
    std::string_view floats(reinterpret_cast<const char*>(bytes + 12), 4);
    if (floats == "0032") {
        floatSize = 4;
    } else if (floats == "0064") {
        floatSize = 8;
    } else {
        return DXFILEERR_BADFILEFLOATSIZE;
    }
    return S_OK;
}

}  // namespace

// With a document, an error after the header is not returned but left in endStatus, and the
// objects read before it are indexed all the same. Without one, reaching the end becomes S_OK and
// an error is returned. In both cases templates defined before an error stay in the map.
HRESULT Parse(const std::uint8_t* bytes, std::size_t size, TemplateMap& templates, Document* document)
{
    if (bytes == nullptr) {
        return DXFILEERR_BADVALUE;
    }
    bool binary = false;
    std::size_t floatSize = 4;
    HRESULT hr = CheckHeader(bytes, size, binary, floatSize);
    if (FAILED(hr)) {
        return hr;
    }
    std::unique_ptr<Lexer> lexer;
    if (binary) {
        lexer = std::make_unique<BinaryLexer>(bytes + 16, size - 16, floatSize);
    } else {
        lexer = std::make_unique<TextLexer>(bytes + 16, size - 16);
    }
    Parser parser(*lexer, templates, document, size);
    hr = parser.ParseFile();
    if (document != nullptr) {
        document->endStatus = hr;
        for (const auto& node : document->objects) {
            Index(*document, *node);
        }
        return S_OK;
    }
    return hr == DXFILEERR_NOMOREOBJECTS ? S_OK : hr;
}

// A reference that has both a name and a GUID must match on both. Of several candidates the first
// in preorder is returned, and null means that there is none. The node stays the document's.
const Node* Document::Resolve(const Node& reference) const
{
    if (reference.hasTargetName) {
        auto it = byName.find(reference.targetName);
        if (it == byName.end()) {
            // Exporters are not consistent about the capitals of the names
            // they refer to; a name that matches only without case still
            // finds its object.
            for (const Node* node : named) {
                if (EqualNoCase(node->name, reference.targetName) &&
                    (!reference.hasId || (node->hasId && node->id == reference.id))) {
                    return node;
                }
            }
            return nullptr;
        }
        // byName holds only the first object of a name, so when its GUID differs, a later object
        // of that name is looked for in withId. The match without case is not tried here, since
        // the exact name exists.
        if (!reference.hasId || (it->second->hasId && it->second->id == reference.id)) {
            return it->second;
        }
        for (const Node* node : withId) {
            if (node->id == reference.id && node->name == reference.targetName) {
                return node;
            }
        }
        return nullptr;
    }
    for (const Node* node : withId) {
        if (node->id == reference.id) {
            return node;
        }
    }
    return nullptr;
}

}  // namespace xfile
