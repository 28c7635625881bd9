// The parsing context of one CModel::Load: reads an .x image with our
// DirectX File reader into frames, meshes, skins and animation sets.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <memory>

class CAnimController;
class CFrame;
class TextureSource;

class CXFileLoader {
public:
    explicit CXFileLoader(TextureSource* textures) : textures_(textures) {}

    // Reads the image below `root`; animation sets join *controller (when
    // given). The status of the reader when the file cannot be read.
    HRESULT Parse(const void* image, std::size_t size, CFrame& root, std::unique_ptr<CAnimController>* controller);

private:
    TextureSource* textures_;
};
