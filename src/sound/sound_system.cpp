/*
 * Runs a private thread that turns posted messages into calls on sound objects and answers each
 * request by signalling its event or deleting it. Start launches the thread and waits for ready_
 * or stopped_; the thread itself goes through OpenDevice, RunLoop and Shutdown. Each pass of
 * RunLoop rebuilds its wait list from the sounds, then serves one notification, one refill request
 * or the whole message queue through Dispatch. The lists sounds_ and sources3D_ are touched by
 * that thread alone, so they need no lock. ready_ is set while requests are accepted, and stopped_
 * is the thread's last signal.
 */
#include "sound/sound_system.h"

#include "sound/sound_objects.h"
#include "sound/sound_protocol.h"
#include "platform/clock.h"

#include <algorithm>

namespace {

// The most notification events one wait takes besides the message queue
// and the refill hand-shake's request.
constexpr std::size_t kMaxWaits = MAXIMUM_WAIT_OBJECTS - 2;

// A zero timeout only polls. It is used on ready_ and stopped_, which must still be set after
// being looked at, so an auto-reset event would not do here.
bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// "event or free": the poster waits for the event and frees, else we free.
template <typename Request>
void Complete(Request* request)
{
    // A message posted with wParam 0 has nobody to answer and nothing to free.
    if (request == nullptr) {
        return;
    }
    if (request->event != nullptr) {
        // From this call on the poster may free the request, so nothing may read it after
        // Complete.
        SetEvent(request->event);
    } else {
        delete request;
    }
}

// Frees or completes a request that will never be handled.
void Abandon(const ThreadMessage& message)
{
    // The casts must match those in Dispatch, because Complete deletes through the type it is
    // given. A new message with a request needs a case here too, or a poster waiting on its event
    // would hang when the thread ends first.
    void* p = reinterpret_cast<void*>(message.wParam);
    switch (message.message) {
    case SM_QUERY_MEMORY: Complete(static_cast<SmQueryMemoryRequest*>(p)); break;
    case SM_CREATE: Complete(static_cast<SmCreateRequest*>(p)); break;
    case SM_PLAY_EX:
    case SM_PLAY: Complete(static_cast<SmPlayRequest*>(p)); break;
    case SM_PAUSE:
    case SM_RESUME:
    case SM_STOP:
    case SM_DESTROY: Complete(static_cast<SmSoundRequest*>(p)); break;
    case SM_SET_VOLUME:
    case SM_SET_PAN: Complete(static_cast<SmSetValueRequest*>(p)); break;
    case SM_CREATE_3D: Complete(static_cast<SmCreate3DRequest*>(p)); break;
    case SM_DESTROY_3D: Complete(static_cast<SmSourceRequest*>(p)); break;
    case SM_ADD_3D_VOICE: Complete(static_cast<SmAddVoiceRequest*>(p)); break;
    case SM_REMOVE_3D_VOICE: Complete(static_cast<SmVoiceRequest*>(p)); break;
    case SM_PLAY_3D_VOICE: Complete(static_cast<SmPlayVoiceRequest*>(p)); break;
    case SM_LISTENER_POSITION:
    case SM_LISTENER_VELOCITY: Complete(static_cast<SmVectorRequest*>(p)); break;
    case SM_VOICE_POSITION:
    case SM_VOICE_VELOCITY: Complete(static_cast<SmVoiceVectorRequest*>(p)); break;
    case SM_LISTENER_ORIENTATION: Complete(static_cast<SmOrientationRequest*>(p)); break;
    // SM_STARTUP, SM_QUIT and SM_COMMIT_3D carry no request, so there is nothing to complete.
    default: break;
    }
}

} // namespace

// Both are manual-reset: ready_ is polled again and again by IsRunning, and stopped_ has to
// remember a failed start until Stop clears it.
SoundSystem::SoundSystem() : ready_(CreateEvent(true, false)), stopped_(CreateEvent(true, false)) {}

SoundSystem::~SoundSystem()
{
    // The thread signals both events, so it must be joined before they are closed.
    Stop();
    CloseHandle(ready_);
    CloseHandle(stopped_);
}

// True from the moment the device is open until Shutdown begins, not until the thread has ended.
bool SoundSystem::IsRunning() const { return ready_ != nullptr && IsSet(ready_); }

HRESULT SoundSystem::Start(HWND window, bool want3D)
{
    if (ready_ == nullptr || stopped_ == nullptr || IsSet(ready_)) {
        return E_FAIL;
    }
    // A failed start stays failed until Stop clears it; a second thread
    // started over it would run unseen.
    if (IsSet(stopped_) || thread_ != nullptr) {
        return E_FAIL;
    }
    window_ = window;
    want3D_ = want3D;
    device_ = nullptr;
    primary_ = nullptr;
    listener_ = nullptr;
    // A fresh one for each start, since the previous thread closed its own on the way out.
    handshake_ = std::make_shared<RefillHandshake>();
    // The thread is created suspended, so thread_ and threadId_ are stored before it runs its
    // first instruction.
    thread_ = BeginThread(&SoundSystem::ThreadMain, this, true, &threadId_);
    if (thread_ == nullptr) {
        return E_FAIL;
    }
    ResumeThread(thread_);
    HANDLE both[2] = {ready_, stopped_};
    // The wake mask is 0, so messages for the calling thread do not end the wait. WAIT_OBJECT_0
    // means ready_; WAIT_OBJECT_0 + 1 means stopped_, the failed start.
    DWORD woke = MsgWaitForMultipleObjects(2, both, false, INFINITE, 0);
    if (woke != WAIT_OBJECT_0) {
        // Opening the device failed and the thread is ending: join it now,
        // since Stop has no thread to wait for in this state.
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
        // stopped_ is left set on purpose: it is what makes the next Start fail until Stop has
        // reset it.
        return E_FAIL;
    }
    // The thread ignores this message; posting it proves its queue exists.
    while (!PostThreadMessage(threadId_, SM_STARTUP, 0, 0)) {
        // A post fails as long as the thread has no queue. ThreadMain makes the queue before it
        // sets ready_, so the first try normally succeeds.
        Sleep(0);
    }
    return S_OK;
}

HRESULT SoundSystem::Stop()
{
    // Requests posted earlier by this thread lie ahead of SM_QUIT in the queue and are still
    // handled. If the post fails, the wait is skipped and the join below does the work.
    if (ready_ != nullptr && IsSet(ready_) && PostThreadMessage(threadId_, SM_QUIT, 0, 0)) {
        WaitForSingleObject(stopped_, INFINITE);
    }
    // Also a thread that an SM_QUIT from elsewhere ended: stopped is set just
    // before the thread returns, and joining makes sure it no longer touches
    // this object.
    if (thread_ != nullptr) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    // With both events clear and thread_ null, Start is accepted again, after a failed start as
    // well as after a normal run.
    ResetEvent(ready_);
    ResetEvent(stopped_);
    return S_OK;
}

SoundHandle SoundSystem::CreateSound(const void* bytes, DWORD size, bool streamed, int voiceCount)
{
    return CreateSound(bytes, size, streamed ? SoundStorage::StreamedMusic : SoundStorage::Decoded, voiceCount);
}

SoundHandle SoundSystem::CreateSound(const void* bytes, DWORD size, SoundStorage storage, int voiceCount)
{
    if (!IsRunning()) {
        return nullptr;
    }
    auto* request = new SmCreateRequest;
    request->device = device_;
    request->bytes = bytes;
    request->size = size;
    switch (storage) {
    case SoundStorage::Decoded: request->kind = kSoundKindStatic; break;
    case SoundStorage::StreamedMusic: request->kind = kSoundKindStreamed; break;
    case SoundStorage::StreamedEffect: request->kind = kSoundKindStreamedEffect; break;
    }
    request->voiceCount = voiceCount;
    // With an event set, the request stays ours to free on each path below; the thread only
    // signals it.
    request->event = CreateEvent(false, false);
    SoundHandle result = nullptr;
    // Without an event the message must not be posted: the thread would delete the request, and so
    // would the code below.
    if (request->event != nullptr && PostThreadMessage(threadId_, SM_CREATE, reinterpret_cast<WPARAM>(request), 0)) {
        // This also ends when the thread quits before reaching the message: Abandon sets the event
        // and result is still null, so the caller gets no sound.
        WaitForSingleObject(request->event, INFINITE);
        result = request->result;
    }
    if (request->event != nullptr) {
        CloseHandle(request->event);
    }
    delete request;
    return result;
}

void SoundSystem::Play(SoundHandle sound, float volume, float pan, bool loop)
{
    if (sound == nullptr || !IsRunning()) {
        return;
    }
    // No event, so the thread deletes the request once it is handled. After a successful post it
    // must not be touched here.
    auto* request = new SmPlayRequest{sound, volume, pan, loop ? 1u : 0u, nullptr};
    if (!PostThreadMessage(threadId_, SM_PLAY_EX, reinterpret_cast<WPARAM>(request), 0)) {
        // A failed post leaves the request with us.
        delete request;
    }
}

void SoundSystem::SetVolume(SoundHandle sound, float volume)
{
    if (sound == nullptr || !IsRunning()) {
        return;
    }
    auto* request = new SmSetValueRequest{sound, volume, nullptr};
    if (!PostThreadMessage(threadId_, SM_SET_VOLUME, reinterpret_cast<WPARAM>(request), 0)) {
        delete request;
        return;
    }
    // Counted after the post, so refused or failed changes do not show in the total.
    ++volumeRequests_;
}

bool SoundSystem::Settle(DWORD timeoutMs)
{
    // The question is answered by RunLoop, in a pass that finds no notification and no message
    // waiting.
    return IsRunning() && handshake_ != nullptr && handshake_->Ask(timeoutMs);
}

bool SoundSystem::Post(UINT message, void* request)
{
    return IsRunning() && PostThreadMessage(threadId_, message, reinterpret_cast<WPARAM>(request), 0);
}

unsigned SoundSystem::ThreadMain(void* argument)
{
    auto* self = static_cast<SoundSystem*>(argument);
    // Must come before ready_ is set, so that a poster released by ready_ finds a queue to post
    // to.
    EnsureThreadMessageQueue();
    // A failed start ends like Shutdown does: the hand-shake is closed so nobody waits on it,
    // leftover requests are answered, and stopped_ comes last to wake Start.
    if (!self->OpenDevice()) {
        self->handshake_->Close();
        for (const ThreadMessage& left : CloseThreadMessageQueue()) {
            Abandon(left);
        }
        SetEvent(self->stopped_);
        return 0;
    }
    // Set once device_ and listener_ have their final values, because CreateSound reads device_ on
    // the caller's thread as soon as IsRunning is true.
    SetEvent(self->ready_);
    self->RunLoop();
    self->Shutdown();
    return 0;
}

// Each failure releases what was opened so far, in reverse order, and leaves the pointers null.
bool SoundSystem::OpenDevice()
{
    if (FAILED(DirectSoundCreate(nullptr, &device_, nullptr))) {
        device_ = nullptr;
        return false;
    }
    // Priority level is needed for the SetFormat call on the primary buffer below.
    if (FAILED(device_->SetCooperativeLevel(window_, DSSCL_PRIORITY))) {
        SafeRelease(device_);
        return false;
    }
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    // Size and format stay zero in desc, as DirectSound requires for a primary buffer; the format
    // is set afterwards.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (want3D_ ? DSBCAPS_CTRL3D : 0);
    HRESULT hr = device_->CreateSoundBuffer(&desc, &primary_, nullptr);
    // An output without 3D support is not an error. Clearing want3D_ also skips the listener query
    // below, so the system goes on in plain stereo.
    if (hr == E_NOTIMPL && want3D_) {
        want3D_ = false;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        hr = device_->CreateSoundBuffer(&desc, &primary_, nullptr);
    }
    if (FAILED(hr)) {
        primary_ = nullptr;
        SafeRelease(device_);
        return false;
    }
    // 16-bit stereo at 44100 Hz: a frame is 2 channels of 2 bytes, or 4 bytes, and 44100 * 4 gives
    // 176400 bytes a second.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    if (FAILED(primary_->SetFormat(&format))) {
        SafeRelease(primary_);
        SafeRelease(device_);
        return false;
    }
    // A missing listener does not fail the start. Listener messages and SM_COMMIT_3D are then
    // taken without effect.
    if (want3D_ && FAILED(primary_->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener_)))) {
        listener_ = nullptr;
    }
    // An output that mixes when asked waits on it for this thread's refills.
    AttachRefillHandshake(device_, handshake_);
    return true;
}

void SoundSystem::RunLoop()
{
    std::vector<WaitRecord> records;
    std::vector<HANDLE> events;
    HANDLE request = handshake_->RequestEvent();
    bool running = true;
    while (running) {
        records.clear();
        records.reserve(kMaxWaits);
        // Asked anew in each pass, since handling an event or message may have created or deleted
        // voices along with their event handles. The call is also where a static sound releases
        // voices that ended unnoticed.
        for (SoundObject* sound : sounds_) {
            sound->CollectWaits(records);
        }
        // Records without an event cannot be waited for; beyond the wait's
        // limit they are dropped for this pass.
        records.erase(std::remove_if(records.begin(), records.end(), [](const WaitRecord& r) { return r.event == nullptr; }),
                      records.end());
        // With 70 records, 62 are kept; the hand-shake's request makes 63, the most
        // MsgWaitForMultipleObjects takes beside its queue. Cutting here, before events is filled,
        // keeps both vectors at matching indexes.
        if (records.size() > kMaxWaits) {
            records.resize(kMaxWaits);
        }
        events.clear();
        for (const WaitRecord& record : records) {
            events.push_back(record.event);
        }
        // Taken before the request is added, so it divides the results. With 3 notifications and a
        // request, 0 to 2 are notifications, 3 is the request and 4 is the message queue.
        const DWORD count = static_cast<DWORD>(events.size());
        // The request comes after the notifications, which a wait reports
        // first; messages come after both.
        if (request != nullptr) {
            events.push_back(request);
        }
        // With a request taken, look without sleeping: a look that finds
        // nothing to do answers it.
        const bool answering = handshake_->Pending();
        DWORD woke = MsgWaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), false,
                                               answering ? 0 : INFINITE, QS_POSTMESSAGE);
        if (woke == WAIT_TIMEOUT) {
            // Stored before the answer, so the thread released by Acknowledge reads the count that
            // belongs to its own question.
            settledWaits_ = count;
            handshake_->Acknowledge();
            continue;
        }
        if (woke < WAIT_OBJECT_0 + count) {
            const WaitRecord& record = records[woke - WAIT_OBJECT_0];
            // One event per pass: OnEvent may delete the voice and close its handle, so the
            // collected records cannot be used again.
            record.sound->OnEvent(record);
            continue;
        }
        if (request != nullptr && woke == WAIT_OBJECT_0 + count) {
            // Taking the request makes Pending true, so the following passes work through what is
            // left without sleeping and then acknowledge.
            handshake_->Take();
            continue;
        }
        // Every queued message is handled, also those behind SM_QUIT.
        ThreadMessage message;
        // The queue must be emptied here. The wait wakes for messages that are new since the queue
        // was last looked at, so one left behind could lie there until another arrives.
        while (PeekThreadMessage(&message, true)) {
            if (!Dispatch(message)) {
                running = false;
            }
        }
    }
}

void SoundSystem::Shutdown()
{
    // A clock waiting for this thread's refills mixes on without them.
    handshake_->Close();
    // Cleared before the teardown, so IsRunning turns callers away while the sounds are being
    // deleted.
    ResetEvent(ready_);
    while (!sounds_.empty()) {
        SoundObject* sound = sounds_.front();
        // -1 addresses all voices of the sound.
        sound->Stop(-1);
        sounds_.erase(sounds_.begin());
        delete sound;
    }
    // The 3D sources go before the listener and the device they were made with.
    for (Sound3DSource* source : sources3D_) {
        delete source;
    }
    sources3D_.clear();
    SafeRelease(listener_);
    SafeRelease(primary_);
    if (device_ != nullptr) {
        device_->SetCooperativeLevel(window_, DSSCL_NORMAL);
    }
    SafeRelease(device_);
    // Whatever was posted after the last batch is answered, not leaked.
    for (const ThreadMessage& left : CloseThreadMessageQueue()) {
        Abandon(left);
    }
    SetEvent(stopped_);
}

// Compares addresses and never follows the pointer, so a handle of a deleted sound can be asked
// about.
bool SoundSystem::IsSound(const SoundObject* sound) const
{
    return sound != nullptr && std::find(sounds_.begin(), sounds_.end(), sound) != sounds_.end();
}

// Finds the owner by asking each source in turn; null means that no living source has the voice,
// and callers then leave the pointer alone.
Sound3DSource* SoundSystem::SourceOfVoice(const Sound3DVoice* voice) const
{
    if (voice == nullptr) {
        return nullptr;
    }
    for (Sound3DSource* source : sources3D_) {
        if (source->Owns(voice)) {
            return source;
        }
    }
    return nullptr;
}

// Runs on the sound thread. Each branch that has a request ends in Complete, even if the handle
// was unknown, because a poster may be waiting; a branch added here must do the same.
bool SoundSystem::Dispatch(const ThreadMessage& message)
{
    void* p = reinterpret_cast<void*>(message.wParam);
    // Handles are checked against the lists, so a stale or foreign pointer
    // is answered without being used.
    switch (message.message) {
    case SM_QUIT:
        // This only tells RunLoop to finish; the messages behind it in the queue are still
        // dispatched.
        return false;
    case SM_QUERY_MEMORY: {
        auto* r = static_cast<SmQueryMemoryRequest*>(p);
        if (r == nullptr) {
            break;
        }
        r->hardwareBytes = 0;
        r->softwareBytes = 0;
        for (SoundObject* sound : sounds_) {
            // Fresh zeros for each sound, because StaticSound::QueryMemory adds to what it is
            // given. Carried over, sounds of 100 and 50 bytes would count as 100 + 150 instead of
            // 150.
            DWORD software = 0;
            DWORD hardware = 0;
            sound->QueryMemory(software, hardware);
            r->softwareBytes += software;
            r->hardwareBytes += hardware;
        }
        Complete(r);
        break;
    }
    case SM_CREATE: {
        auto* r = static_cast<SmCreateRequest*>(p);
        if (r == nullptr) {
            break;
        }
        r->result = nullptr;
        if (r->kind == kSoundKindStatic) {
            r->result = new StaticSound(device_, r->bytes, r->size, static_cast<int>(r->voiceCount));
        } else if (r->kind == kSoundKindStreamed || r->kind == kSoundKindStreamedEffect) {
            r->result = new StreamedSound(device_, r->bytes, r->size,
                                          r->kind == kSoundKindStreamedEffect ? StreamedSound::Volume::Voice
                                                                              : StreamedSound::Volume::Stream);
        }
        // An unknown kind leaves the result null. The sound is listed before the request is
        // completed, so the poster's next message already finds it.
        if (r->result != nullptr) {
            sounds_.push_back(r->result);
        }
        Complete(r);
        break;
    }
    case SM_PLAY_EX:
    case SM_PLAY: {
        auto* r = static_cast<SmPlayRequest*>(p);
        if (r == nullptr) {
            break;
        }
        // Only the low byte counts: 1 loops, while 0x100 plays once.
        bool loop = (r->loop & 0xFF) != 0;
        if (IsSound(r->sound)) {
            if (message.message == SM_PLAY_EX) {
                r->sound->PlayWith(r->volume, r->pan, loop);
            } else {
                r->sound->Play(loop);
            }
        }
        Complete(r);
        break;
    }
    case SM_PAUSE:
    case SM_RESUME:
    case SM_STOP:
    case SM_DESTROY: {
        auto* r = static_cast<SmSoundRequest*>(p);
        if (r == nullptr) {
            break;
        }
        if (IsSound(r->sound)) {
            if (message.message == SM_PAUSE) {
                r->sound->Pause(-1);
            } else if (message.message == SM_RESUME) {
                r->sound->Resume(-1);
            } else {
                // SM_DESTROY comes this way too, so a sound is stopped before it is deleted.
                r->sound->Stop(-1);
            }
            if (message.message == SM_DESTROY) {
                SoundObject* sound = r->sound;
                // Taken off the list before the delete, so neither IsSound nor the next pass of
                // RunLoop meets a dead pointer.
                sounds_.erase(std::remove(sounds_.begin(), sounds_.end(), sound), sounds_.end());
                delete sound;
            }
        }
        Complete(r);
        break;
    }
    case SM_SET_VOLUME:
    case SM_SET_PAN: {
        auto* r = static_cast<SmSetValueRequest*>(p);
        if (r == nullptr) {
            break;
        }
        if (IsSound(r->sound)) {
            if (message.message == SM_SET_VOLUME) {
                r->sound->SetVolume(r->value, -1);
            } else {
                r->sound->SetPan(r->value, -1);
            }
        }
        Complete(r);
        break;
    }
    case SM_CREATE_3D: {
        auto* r = static_cast<SmCreate3DRequest*>(p);
        if (r == nullptr) {
            break;
        }
        // Kept in a list of its own, which RunLoop does not ask for notification events.
        r->result = new Sound3DSource(device_, r->bytes, r->size);
        sources3D_.push_back(r->result);
        Complete(r);
        break;
    }
    case SM_DESTROY_3D: {
        auto* r = static_cast<SmSourceRequest*>(p);
        if (r == nullptr) {
            break;
        }
        auto found = std::find(sources3D_.begin(), sources3D_.end(), r->source);
        if (found != sources3D_.end()) {
            sources3D_.erase(found);
            delete r->source;
        }
        Complete(r);
        break;
    }
    case SM_ADD_3D_VOICE: {
        auto* r = static_cast<SmAddVoiceRequest*>(p);
        if (r == nullptr) {
            break;
        }
        r->result = nullptr;
        // An unknown source leaves the result null, which tells the poster that no voice was made.
        if (std::find(sources3D_.begin(), sources3D_.end(), r->source) != sources3D_.end()) {
            r->result = r->source->AddVoice();
        }
        Complete(r);
        break;
    }
    case SM_REMOVE_3D_VOICE: {
        auto* r = static_cast<SmVoiceRequest*>(p);
        if (r == nullptr) {
            break;
        }
        if (Sound3DSource* source = SourceOfVoice(r->voice)) {
            source->RemoveVoice(r->voice);
        }
        Complete(r);
        break;
    }
    case SM_PLAY_3D_VOICE: {
        auto* r = static_cast<SmPlayVoiceRequest*>(p);
        if (r == nullptr) {
            break;
        }
        if (SourceOfVoice(r->voice) != nullptr) {
            r->voice->PlayVoice((r->loop & 0xFF) != 0);
        }
        Complete(r);
        break;
    }
    case SM_VOICE_POSITION:
    case SM_VOICE_VELOCITY: {
        auto* r = static_cast<SmVoiceVectorRequest*>(p);
        if (r == nullptr) {
            break;
        }
        // A voice may lack a 3D interface; the request is answered all the same. DS3D_DEFERRED
        // holds the new value back until SM_COMMIT_3D.
        if (SourceOfVoice(r->voice) != nullptr && r->voice->buffer3D != nullptr) {
            if (message.message == SM_VOICE_POSITION) {
                r->voice->buffer3D->SetPosition(r->x, r->y, r->z, DS3D_DEFERRED);
            } else {
                r->voice->buffer3D->SetVelocity(r->x, r->y, r->z, DS3D_DEFERRED);
            }
        }
        Complete(r);
        break;
    }
    case SM_LISTENER_POSITION:
    case SM_LISTENER_VELOCITY: {
        auto* r = static_cast<SmVectorRequest*>(p);
        if (r == nullptr) {
            break;
        }
        if (listener_ != nullptr) {
            if (message.message == SM_LISTENER_POSITION) {
                listener_->SetPosition(r->x, r->y, r->z, DS3D_DEFERRED);
            } else {
                listener_->SetVelocity(r->x, r->y, r->z, DS3D_DEFERRED);
            }
        }
        Complete(r);
        break;
    }
    case SM_LISTENER_ORIENTATION: {
        auto* r = static_cast<SmOrientationRequest*>(p);
        if (r == nullptr) {
            break;
        }
        if (listener_ != nullptr) {
            listener_->SetOrientation(r->frontX, r->frontY, r->frontZ, r->topX, r->topY, r->topZ, DS3D_DEFERRED);
        }
        Complete(r);
        break;
    }
    case SM_COMMIT_3D:
        // Applies the deferred positions, velocities and orientation in one step, so listener and
        // voices move together instead of one by one. There is no request to complete.
        if (listener_ != nullptr) {
            listener_->CommitDeferredSettings();
        }
        break;
    default:
        break; // SM_STARTUP and anything unknown
    }
    return true;
}
