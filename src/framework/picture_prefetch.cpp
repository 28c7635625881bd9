/*
 * Hands each requested picture to exactly one thread through a slot's state. Workers claim waiting
 * slots in list order, decode with the mutex released and store the result; Take claims a waiting
 * slot for its caller or waits for the worker on it. The mutex guards the states, the next index
 * and the byte total, and one condition variable announces both finished pictures and freed
 * budget.
 */
#include "framework/picture_prefetch.h"

#include <system_error>

PicturePrefetch::PicturePrefetch(VfsArchive& archive, std::vector<PictureRequest> requests, int threads,
                                 std::size_t byteBudget)
    : archive_(archive), budget_(byteBudget)
{
    // The slots are complete before the first worker starts and the vector never changes size
    // afterwards, so references to a slot stay valid while the mutex is released.
    slots_.reserve(requests.size());
    for (PictureRequest& request : requests) {
        Slot slot;
        slot.request = std::move(request);
        slots_.push_back(std::move(slot));
    }
    for (int i = 0; i < threads && static_cast<std::size_t>(i) < slots_.size(); ++i) {
        try {
            workers_.emplace_back(&PicturePrefetch::WorkerMain, this);
        } catch (const std::system_error&) {
            break; // fewer workers; the main thread decodes what none begins
        }
    }
}

PicturePrefetch::~PicturePrefetch()
{
    {
        // Set under the mutex, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

std::size_t PicturePrefetch::PixelBytes(const DecodedImage& image)
{
    std::size_t bytes = 0;
    for (int i = 0; i < image.LevelCount(); ++i) {
        bytes += image.Level(i)->rgba.size();
    }
    return bytes;
}

PrefetchedPicture PicturePrefetch::ReadPicture(VfsArchive& archive, const PictureRequest& request)
{
    PrefetchedPicture picture;
    FileBuffer file;
    if (FAILED(archive.Read(request.file.c_str(), file))) {
        picture.status = PrefetchedPicture::Status::Unreadable;
        return picture;
    }
    if (!picture.image.Decode(file.data, file.size)) {
        picture.status = PrefetchedPicture::Status::Undecodable;
        picture.error = picture.image.Error();
        return picture;
    }
    // The archive's bytes go before the mip chain is made, so that the
    // file and all its levels never sit side by side.
    file.Clear();
    if (request.mipmap) {
        picture.image.BuildMipLevels();
    }
    picture.status = PrefetchedPicture::Status::Decoded;
    return picture;
}

void PicturePrefetch::WorkerMain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The budget holds a new picture back while others wait to be
        // taken; with none waiting one is always begun.
        changed_.wait(lock, [this] {
            return stopping_ || (next_ < slots_.size() && (heldBytes_ == 0 || heldBytes_ < budget_));
        });
        if (stopping_) {
            return;
        }
        // Take may have claimed slots ahead of the workers; with slot 0 Taken and slot 1 Waiting,
        // slot 1 is claimed and next_ becomes 2.
        while (next_ < slots_.size() && slots_[next_].state != State::Waiting) {
            ++next_;
        }
        if (next_ >= slots_.size()) {
            return;
        }
        Slot& slot = slots_[next_++];
        slot.state = State::Working;
        lock.unlock();
        PrefetchedPicture picture = ReadPicture(archive_, slot.request);
        const std::size_t bytes = PixelBytes(picture.image);
        lock.lock();
        slot.result = std::move(picture);
        slot.bytes = bytes;
        slot.state = State::Done;
        heldBytes_ += bytes;
        changed_.notify_all();
    }
}

std::optional<PrefetchedPicture> PicturePrefetch::Take(const std::string& file)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Slot* found = nullptr;
    for (Slot& slot : slots_) {
        if (slot.request.file == file && slot.state != State::Taken) {
            found = &slot;
            break;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    if (found->state == State::Waiting) {
        // No worker has begun it: decoding it here is quicker than waiting.
        found->state = State::Taken;
        const PictureRequest request = found->request;
        lock.unlock();
        return ReadPicture(archive_, request);
    }
    changed_.wait(lock, [found] { return found->state == State::Done; });
    found->state = State::Taken;
    heldBytes_ -= found->bytes;
    found->bytes = 0;
    PrefetchedPicture picture = std::move(found->result);
    lock.unlock();
    // Workers held back by the budget sleep on this same condition and must test it again now that
    // bytes are freed.
    changed_.notify_all();
    return picture;
}

std::size_t PicturePrefetch::HeldBytes() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return heldBytes_;
}
