// Builds `resources` archives in the layout VfsArchive reads: the packer
// behind vfstool, for the default assets and for people who make scenes.
//
// Use: VfsWriter writer({VfsWriterCodec::Lzma, {"dds", "x", "ani"}, true});
//      writer.AddDirectoryTree("assets", error) && writer.Write("resources", error);
#pragma once

#include "archive/vfs_format.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class VfsWriterCodec { None, Xor, Lzma };

struct VfsWriterOptions {
    VfsWriterCodec codec = VfsWriterCodec::None;
    // With Lzma: the extensions (without dot) whose files are compressed.
    std::vector<std::string> compressExtensions;
    // false: no list is stored and every file is compressed.
    bool useExtensionList = false;
    std::uint32_t lzmaPreset = 6;  // 0..9, as xz's levels
};

class VfsWriter {
public:
    explicit VfsWriter(VfsWriterOptions options);

    // Adds one file at a "/"-separated path inside the archive. Refuses
    // (false and a message naming the path) a component longer than 34
    // characters, an empty or "."/".." component, a "\" inside a name, a
    // name that differs from a sibling only by letter case, or a file
    // where a directory is (or the reverse).
    bool AddFile(const std::string& path, std::vector<BYTE> bytes, std::string& error);
    // Adds every regular file below directory, with paths relative to it.
    bool AddDirectoryTree(const std::string& directory, std::string& error);
    // Encodes and writes the archive (through a temporary file renamed
    // into place, so a failed write leaves no half archive).
    bool Write(const std::string& archivePath, std::string& error) const;
    // The archive's bytes.
    bool Build(std::vector<BYTE>& out, std::string& error) const;

private:
    struct Node {
        bool isDirectory = true;
        std::vector<BYTE> bytes;
        std::map<std::string, std::unique_ptr<Node>> children;  // by lower-case name
        std::string name;                                        // as given
    };
    VfsWriterOptions options_;
    Node root_;
};

// LZMA "alone" stream of bytes with the plain size in its header, written
// with liblzma (preset 0..9). False when liblzma fails.
bool EncodeLzmaAlone(const BYTE* data, std::size_t size, std::uint32_t preset, std::vector<BYTE>& out);
