// Codecs that turn an archive's stored bytes into plain bytes: the
// scrambler for a whole archive and the LZMA decompressor for the
// directory and for the files whose extensions it lists.
#pragma once

#include "platform/com.h"
#include "platform/win_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Returned by Transform when the stored bytes cannot be decoded at all (a
// stream header that is cut short or announces more than kVfsMaxPlainSize).
constexpr DWORD kVfsTransformFailed = 0xFFFFFFFFu;

class VfsCodec {
public:
    virtual GUID GetId() const = 0;
    // Two-call protocol. Size query: dst null and *dstLen 0; the plain size
    // goes to *dstLen and 0 is returned. Decode: dst holds *dstLen bytes;
    // returns the count produced, which the caller compares with the size.
    // name is the stored last path component, or null for the directory.
    virtual DWORD Transform(const char* name, const BYTE* src, DWORD srcLen, BYTE* dst, DWORD* dstLen) = 0;
    // True when the codec applies to the file of that name; null is the directory.
    virtual bool AppliesTo(const char* name) const = 0;
    virtual ~VfsCodec() = default;
    // Receives the parameter block stored after the codec descriptor.
    virtual void SetParams(const BYTE* block, DWORD size) = 0;
};

// The same operation scrambles and unscrambles.
class XorCodec final : public VfsCodec {
public:
    GUID GetId() const override;
    DWORD Transform(const char* name, const BYTE* src, DWORD srcLen, BYTE* dst, DWORD* dstLen) override;
    bool AppliesTo(const char* name) const override;
    void SetParams(const BYTE* block, DWORD size) override;

private:
    // Nothing fills this list, so the codec applies to every file.
    const BYTE* extensions_ = nullptr;
    DWORD extensionsLength_ = 0;
};

class LzmaCodec final : public VfsCodec {
public:
    GUID GetId() const override;
    DWORD Transform(const char* name, const BYTE* src, DWORD srcLen, BYTE* dst, DWORD* dstLen) override;
    bool AppliesTo(const char* name) const override;
    void SetParams(const BYTE* block, DWORD size) override;

    int lc() const { return lc_; }
    int lp() const { return lp_; }
    int pb() const { return pb_; }
    // Number of 16-bit probabilities the decoder keeps for the current lc
    // and lp (liblzma holds them; the count follows the LZMA layout).
    std::size_t ProbabilityCount() const { return probabilityCount_; }
    // The unmasked extension list: reversed extensions, each zero-terminated,
    // ended by an empty entry.
    const std::vector<BYTE>& ExtensionList() const { return extensions_; }

private:
    int lc_ = 0;
    int lp_ = 0;
    int pb_ = 0;
    std::size_t probabilityCount_ = 0;
    std::vector<BYTE> extensions_;
};

// The codec for an identifier, or null for an identifier we do not know.
std::unique_ptr<VfsCodec> CreateCodec(const GUID& id);

// The list test: does a file name end in ".ext" for an entry of the list?
bool ExtensionListMatches(const BYTE* list, std::size_t length, const char* name);
// Builds the stored (reversed, zero-terminated) form of a list of extensions.
std::vector<BYTE> BuildExtensionList(const std::vector<std::string>& extensions);
