#include "archive/vfs_codec.h"

#include "archive/vfs_format.h"

#include <lzma.h>

#include <cstring>

GUID XorCodec::GetId() const { return kXorCodecId; }

DWORD XorCodec::Transform(const char* /*name*/, const BYTE* src, DWORD srcLen, BYTE* dst, DWORD* dstLen)
{
    if (dstLen == nullptr) {
        return kVfsTransformFailed;
    }
    if (*dstLen < srcLen || dst == nullptr) {
        *dstLen = srcLen;
        return 0;
    }
    for (DWORD i = 0; i < srcLen; ++i) {
        dst[i] = static_cast<BYTE>(src[i] ^ static_cast<BYTE>(kVfsScrambleKey[i % sizeof(kVfsScrambleKey)]));
    }
    *dstLen = srcLen;
    return srcLen;
}

bool XorCodec::AppliesTo(const char* name) const
{
    if (name == nullptr || extensionsLength_ == 0) {
        return true;
    }
    return ExtensionListMatches(extensions_, extensionsLength_, name);
}

void XorCodec::SetParams(const BYTE* /*block*/, DWORD /*size*/) {}

GUID LzmaCodec::GetId() const { return kLzmaCodecId; }

void LzmaCodec::SetParams(const BYTE* block, DWORD size)
{
    extensions_.assign(size, 0);
    for (DWORD i = 0; i < size && block != nullptr; ++i) {
        extensions_[i] = static_cast<BYTE>(block[i] ^ kVfsListMask[i % sizeof(kVfsListMask)]);
    }
}

bool LzmaCodec::AppliesTo(const char* name) const
{
    if (name == nullptr || extensions_.empty()) {
        return true;
    }
    return ExtensionListMatches(extensions_.data(), extensions_.size(), name);
}

namespace {

DWORD ReadLe32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

DWORD LzmaCodec::Transform(const char* name, const BYTE* src, DWORD srcLen, BYTE* dst, DWORD* dstLen)
{
    if (dstLen == nullptr) {
        return kVfsTransformFailed;
    }
    if (!AppliesTo(name)) {
        *dstLen = 0;
        return 0;
    }
    // A stream too short for its header, or one announcing more than any
    // entry may hold, cannot be decoded; saying so here keeps the caller
    // from allocating what the header claims.
    if (src == nullptr || srcLen < kLzmaHeaderSize) {
        return kVfsTransformFailed;
    }
    // Only the low half of the 64-bit plain size is read: entries are
    // 32-bit sized.
    const DWORD plainSize = ReadLe32(src + 5);
    if (plainSize > kVfsMaxPlainSize) {
        return kVfsTransformFailed;
    }
    if (*dstLen < plainSize || dst == nullptr) {
        *dstLen = plainSize;
        return 0;
    }
    const BYTE properties = src[0];
    if (properties <= 224) {
        pb_ = properties / 45;
        lp_ = (properties % 45) / 9;
        lc_ = properties % 9;
        probabilityCount_ = 1846 + (static_cast<std::size_t>(768) << (lc_ + lp_));
    }
    if (plainSize == 0) {
        return 0;
    }

    // The raw LZMA1 decoder is set up from our lc, lp and pb, so a stream
    // whose properties byte is out of range decodes with the previous ones.
    // Distances never reach past what was produced, so a dictionary of the
    // plain size holds every match.
    lzma_options_lzma options{};
    options.dict_size = plainSize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : plainSize;
    options.lc = static_cast<uint32_t>(lc_);
    options.lp = static_cast<uint32_t>(lp_);
    options.pb = static_cast<uint32_t>(pb_);
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) {
        // liblzma refuses lc + lp above 4; such a stream yields nothing.
        lzma_end(&stream);
        return 0;
    }
    stream.next_in = src + kLzmaHeaderSize;
    stream.avail_in = srcLen - kLzmaHeaderSize;
    stream.next_out = dst;
    stream.avail_out = plainSize;
    while (stream.avail_out > 0) {
        // The end marker, damaged data or input that ran out stop the loop
        // (liblzma reports a buffer error once no progress is possible);
        // what was produced so far is the result.
        if (lzma_code(&stream, stream.avail_in > 0 ? LZMA_RUN : LZMA_FINISH) != LZMA_OK) {
            break;
        }
    }
    const DWORD produced = plainSize - static_cast<DWORD>(stream.avail_out);
    lzma_end(&stream);
    return produced;
}

bool ExtensionListMatches(const BYTE* list, std::size_t length, const char* name)
{
    if (length == 0 || list == nullptr || name == nullptr) {
        return false;
    }
    if (list[0] == 0) {
        return false;
    }
    const std::size_t nameLength = std::strlen(name);
    std::size_t pos = 0;
    while (pos < length && list[pos] != 0) {
        // An entry runs to its zero; a list cut short ends at its length.
        std::size_t end = pos;
        while (end < length && list[end] != 0) {
            ++end;
        }
        const std::size_t entryLength = end - pos;
        if (nameLength >= entryLength + 2 && name[nameLength - entryLength - 1] == '.') {
            bool same = true;
            for (std::size_t i = 0; i < entryLength; ++i) {
                if (static_cast<BYTE>(name[nameLength - 1 - i]) != list[pos + i]) {
                    same = false;
                    break;
                }
            }
            if (same) {
                return true;
            }
        }
        pos = end + 1;
    }
    return false;
}

std::vector<BYTE> BuildExtensionList(const std::vector<std::string>& extensions)
{
    std::vector<BYTE> list;
    for (const std::string& extension : extensions) {
        if (extension.empty()) {
            continue;
        }
        for (auto it = extension.rbegin(); it != extension.rend(); ++it) {
            list.push_back(static_cast<BYTE>(*it));
        }
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

std::unique_ptr<VfsCodec> CreateCodec(const GUID& id)
{
    if (id == kLzmaCodecId) {
        return std::make_unique<LzmaCodec>();
    }
    if (id == kXorCodecId) {
        return std::make_unique<XorCodec>();
    }
    return nullptr;
}
