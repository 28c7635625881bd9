#include "framework/saver_assets.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>

namespace {

// Decoded pictures waiting for the main thread at most; with the one each
// worker is on, loading's peak stays within a few pictures of a serial load.
constexpr std::size_t kPrefetchBudgetBytes = 4u << 20;
constexpr int kMaxPrefetchThreads = 2;

// Workers for the prefetch: the processors this process may run on, one
// left to the main thread's uploads.
int PrefetchThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(processors - 1, 0, kMaxPrefetchThreads);
}

} // namespace

SaverAssets::SaverAssets(CTexManager6& textures, SoundSystem& sound, bool& runStopped)
    : textures_(textures), sound_(sound), runStopped_(runStopped)
{
}

SaverAssets::~SaverAssets() = default;

bool SaverAssets::OpenResources(const std::string& path)
{
    installPath_ = path;
    const std::string archivePath = installPath_ + "/resources";
    const HRESULT hr = archive_.Open(archivePath.c_str());
    if (FAILED(hr)) {
        std::fprintf(stderr, "velmora: %s: %s\n", archivePath.c_str(), VfsArchive::OpenFailureText(hr));
        return false;
    }
    // A cut archive still opens, and what the scene needs most lies far
    // into it: it is as damaged as one with a broken header.
    const std::string cut = archive_.FirstCutEntry();
    if (!cut.empty()) {
        std::fprintf(stderr, "velmora: %s is cut short: %s and what follows it lie past its end\n",
                     archivePath.c_str(), cut.c_str());
        return false;
    }
    return true;
}

void SaverAssets::BeginPrefetch(std::vector<PictureRequest> pictures)
{
    if (!pictures.empty()) {
        prefetch_ = std::make_unique<PicturePrefetch>(archive_, std::move(pictures), PrefetchThreads(),
                                                      kPrefetchBudgetBytes);
    }
}

void SaverAssets::EndPrefetch() { prefetch_.reset(); }

void SaverAssets::ReportUnusableAsset(const char* fileName, const char* why, AssetUse use)
{
    if (use == AssetUse::Optional) {
        std::fprintf(stderr, "velmora: %s %s; the run goes on without it\n", fileName, why);
        return;
    }
    std::fprintf(stderr, "velmora: %s %s; the scene cannot be drawn without it\n", fileName, why);
    runStopped_ = true;
    if (unusableAsset_.empty()) {
        unusableAsset_ = fileName;
    }
}

bool SaverAssets::LoadTexture(const char* name, const char* fileName, int format, int pool, int flags, AssetUse use)
{
    std::optional<PrefetchedPicture> picture;
    if (prefetch_ != nullptr) {
        picture = prefetch_->Take(fileName);
    }
    if (picture.has_value()) {
        // The same reports as the reading below gives, whichever thread read it.
        switch (picture->status) {
        case PrefetchedPicture::Status::Unreadable:
            ReportUnusableAsset(fileName, "is missing or cannot be read", use);
            return false;
        case PrefetchedPicture::Status::Undecodable:
            ReportUnusableAsset(fileName, "is not a picture that can be used", use);
            return false;
        case PrefetchedPicture::Status::Decoded:
            break;
        }
        if (textures_.LoadDecoded(name, std::move(picture->image), format, pool, flags) == nullptr) {
            ReportUnusableAsset(fileName, "is not a picture that can be used", use);
            return false;
        }
        return true;
    }
    FileBuffer file;
    if (FAILED(archive_.Read(fileName, file))) {
        ReportUnusableAsset(fileName, "is missing or cannot be read", use);
        return false;
    }
    // The archive's bytes (the whole decompressed file) go before the
    // surface is made, so that they never sit beside its copies.
    if (textures_.Load(name, file.data, file.size, format, pool, flags, [&file] { file.Clear(); }) == nullptr) {
        ReportUnusableAsset(fileName, "is not a picture that can be used", use);
        return false;
    }
    return true;
}

bool SaverAssets::LoadSound(const char* fileName, SoundHandle* out, SoundStorage storage, int voiceCount,
                            AssetUse use)
{
    *out = nullptr;
    const bool streamed = storage != SoundStorage::Decoded;
    FileBuffer temporary;
    FileBuffer* file = &temporary;
    if (streamed) {
        keptBuffers_.push_back(std::make_unique<FileBuffer>());
        file = keptBuffers_.back().get();
    }
    if (FAILED(archive_.Read(fileName, *file))) {
        if (streamed) {
            keptBuffers_.pop_back();
        }
        ReportUnusableAsset(fileName, "is missing or cannot be read", use);
        return false;
    }
    // Without a sound system nothing plays, and nothing is left out.
    if (sound_.IsRunning() && !IsPlayableSound(file->data, file->size)) {
        if (streamed) {
            keptBuffers_.pop_back();
        }
        ReportUnusableAsset(fileName, "is not a sound that can be played", use);
        return false;
    }
    *out = sound_.CreateSound(file->data, file->size, storage, voiceCount);
    return true;
}
