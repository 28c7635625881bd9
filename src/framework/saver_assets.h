// SaverAssets: what a run loads from its install. It opens the resource
// archive, reads the scene's pictures ahead on worker threads while they are
// loaded, builds textures and sounds from archive entries, and holds the rule
// for an entry that cannot be used. The textures and sounds it makes belong
// to the application's texture manager and sound system.
#pragma once

#include "archive/vfs_archive.h"
#include "framework/picture_prefetch.h"
#include "sound/sound_system.h"
#include "textures/tex_manager.h"

#include <memory>
#include <string>
#include <vector>

// How a run takes an asset entry that is missing or cannot be decoded; in
// both cases one line on standard error names the entry.
enum class AssetUse {
    // The scene cannot be drawn without it: the run ends (its stop flag is
    // set) and the entry is kept as UnusableAsset, for the message box after
    // the run.
    Required,
    // The scene does without it: left out, and the run goes on.
    Optional,
};

class SaverAssets {
public:
    // `runStopped` is the run's stop flag, set when a required entry cannot
    // be used; all three outlive this object.
    SaverAssets(CTexManager6& textures, SoundSystem& sound, bool& runStopped);
    ~SaverAssets();
    SaverAssets(const SaverAssets&) = delete;
    SaverAssets& operator=(const SaverAssets&) = delete;

    // Records the install path and opens "<path>/resources". True also when
    // there is no such file (loose files are then read from a directory of
    // that name); false, with a line on standard error, for a file that is
    // not a usable archive or that is cut short.
    bool OpenResources(const std::string& path);
    const std::string& InstallPath() const { return installPath_; }
    VfsArchive& Archive() { return archive_; }

    // Starts reading and decoding these pictures on worker threads (nothing
    // for none); LoadTexture takes those done. EndPrefetch drops what was
    // not taken and ends the workers.
    void BeginPrefetch(std::vector<PictureRequest> pictures);
    void EndPrefetch();

    // Reads fileName from the archive into a texture named `name`. False for
    // an entry that is missing or a picture the manager cannot build, which
    // is then reported as `use` says.
    bool LoadTexture(const char* name, const char* fileName, int format, int pool, int flags,
                     AssetUse use = AssetUse::Required);
    // Creates a sound from an archive entry; a streamed sound keeps its bytes
    // in a kept buffer until ReleaseKeptBuffers. False for an entry that is
    // missing or not a sound, reported as `use` says; without a running sound
    // system the sound is none and the call still succeeds.
    bool LoadSound(const char* fileName, SoundHandle* sound, SoundStorage storage, int voiceCount,
                   AssetUse use = AssetUse::Required);
    // The line on standard error for an entry the run cannot use (`why`:
    // what is wrong with it), and for a required one the end of the run.
    void ReportUnusableAsset(const char* fileName, const char* why, AssetUse use);
    // The first required entry that could not be used; empty while none.
    const std::string& UnusableAsset() const { return unusableAsset_; }

    // The bytes streamed sounds read from, in the order they were loaded.
    const std::vector<std::unique_ptr<FileBuffer>>& KeptBuffers() const { return keptBuffers_; }
    // Only once no sound streams from them any more (the sound thread ended).
    void ReleaseKeptBuffers() { keptBuffers_.clear(); }

private:
    CTexManager6& textures_;
    SoundSystem& sound_;
    bool& runStopped_;
    VfsArchive archive_;
    std::string installPath_;
    std::vector<std::unique_ptr<FileBuffer>> keptBuffers_;
    std::string unusableAsset_;
    // While the scene's assets load: the pictures read ahead (reads archive_).
    std::unique_ptr<PicturePrefetch> prefetch_;
};
