// Reads and decodes a list of the archive's pictures on a few worker
// threads while the main thread, which owns the GL context, builds textures
// from the ones already done. The pictures decoded and not yet taken are
// bounded in bytes, so that reading ahead cannot raise the loading peak by
// more than that budget; a picture the main thread asks for before any
// worker has begun it is decoded on the main thread.
#pragma once

#include "archive/vfs_archive.h"
#include "textures/image_decoder.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct PictureRequest {
    std::string file;     // the archive entry
    bool mipmap = false;  // the texture wants its mip chain: built on the worker too
};

struct PrefetchedPicture {
    enum class Status { Decoded, Unreadable, Undecodable };
    Status status = Status::Unreadable;
    DecodedImage image;   // Decoded only
    std::string error;    // Undecodable: the decoder's reason
};

class PicturePrefetch {
public:
    // Starts `threads` workers (none: every Take decodes on the caller) over
    // the requests, in their order. The archive must outlive this object.
    PicturePrefetch(VfsArchive& archive, std::vector<PictureRequest> requests, int threads, std::size_t byteBudget);
    // Lets the workers finish the pictures they are on and joins them;
    // pictures not taken are dropped.
    ~PicturePrefetch();
    PicturePrefetch(const PicturePrefetch&) = delete;
    PicturePrefetch& operator=(const PicturePrefetch&) = delete;

    // The picture read from `file`, waiting for the worker on it; nothing
    // when the file is not in the list or was taken already.
    std::optional<PrefetchedPicture> Take(const std::string& file);

    // Bytes of decoded pixels waiting to be taken.
    std::size_t HeldBytes() const;

    // The reading and decoding of one picture, as a worker does it.
    static PrefetchedPicture ReadPicture(VfsArchive& archive, const PictureRequest& request);

private:
    enum class State { Waiting, Working, Done, Taken };
    struct Slot {
        PictureRequest request;
        State state = State::Waiting;
        PrefetchedPicture result;
        std::size_t bytes = 0;
    };

    void WorkerMain();
    static std::size_t PixelBytes(const DecodedImage& image);

    VfsArchive& archive_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;          // the first slot no worker has begun
    std::size_t heldBytes_ = 0;
    const std::size_t budget_;
    bool stopping_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> workers_;
};
