#pragma once
// Reads a compiled module as the game would: two zlib streams back to back,
// the stream header and then the body. Every count and offset is checked
// against the bytes that are really there; nothing is trusted.
#include "memory.h"

#include <string>
#include <vector>

namespace exec {

constexpr u32 kHeaderMagic = 0xD0A1FF;
constexpr u32 kHeaderName = 0x08000000;
constexpr u32 kHeaderValue = 0x10000000;
constexpr u32 kHeaderGuid = 0x20000000;
constexpr u32 kHeaderLink = 0x40000000;
constexpr u32 kBodyMagic = 0x004F434F;
constexpr u32 kBodyVersion = 2;

struct NativeFix {
    u32 offset;
    u32 nativeIndex;
};

struct CommandRow {
    u32 entry;
    u32 descriptor;
    u32 reserved[3];
};

struct ExecModule {
    // Header.
    u32 headerFlags = 0;
    std::string className;
    u32 classIndex = 0; // 0 when the header carries no value
    u8 guid[16] = {};
    // Body.
    u32 classDataSize = 0;
    std::vector<u8> data;
    std::vector<u32> dataFixups;
    std::vector<NativeFix> nativeFixups;
    std::vector<u32> stateTable;
    std::vector<CommandRow> commands;
    std::vector<u32> events;
    std::vector<u8> code;
};

// Inflates one complete zlib stream from the front of bytes; used is the
// number of compressed bytes it took. False with a message on damaged data.
bool InflateStream(const u8* bytes, size_t size, std::vector<u8>& out, size_t& used,
                   std::string& error);
// Parses the two streams of a module file held in memory.
bool ParseModule(const std::vector<u8>& file, ExecModule& out, std::string& error);
bool LoadModuleFile(const std::string& path, ExecModule& out, std::string& error);

// The inverse, for modules built by hand in tests: the header and the body
// as two zlib streams.
std::vector<u8> EncodeModule(const ExecModule& m);
// The uncompressed body alone, and the file made of a header and body given
// as raw bytes (so that tests can damage either).
std::vector<u8> EncodeBody(const ExecModule& m);
std::vector<u8> EncodeHeader(const ExecModule& m);
std::vector<u8> Deflate(const std::vector<u8>& bytes);

} // namespace exec
