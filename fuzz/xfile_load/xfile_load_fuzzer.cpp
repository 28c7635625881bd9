// The .x reader and the model loader on arbitrary images: load, pose, skin
// and draw, fit. Any input must end in a status, never a crash or a hang.
#include "models/model.h"

#include <cstddef>
#include <cstdint>

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class SinkDevice final : public IDirect3DDevice3 {
public:
#define VELMORA_DEVICE3_OPERATION(position, Ret, Name, params, args) \
    Ret Name params override { return Ret{}; }
#include "gfx/device3_operations.inc"
};
#pragma GCC diagnostic pop

class AnyTexture final : public TextureSource {
public:
    IDirect3DTexture2* GetTexture(const char* name, const char*) override
    {
        // Refuse some names so both answers are exercised.
        return (name[0] & 1) ? reinterpret_cast<IDirect3DTexture2*>(&token_) : nullptr;
    }

private:
    int token_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CModel model;
    AnyTexture textures;
    model.Load(data, size, &textures);
    // A second load of the same image joins the first, as an .ani list does.
    model.Load(data, size, nullptr);
    SinkDevice device;
    if (model.controller) {
        model.controller->SelectSet(0, "fly", 1.0f, true);
        model.controller->Advance(0.0f);
        model.controller->Advance(3.7f);
    }
    model.Draw(&device);
    model.FitHeight(1.0f);
    model.Draw(&device);
    return 0;
}
