// Streams of zlib sections. The input's first two bytes choose the steps of
// the read (section size and operations), the rest is the data: read as a
// stream (a module file with its header, through a file; a directory block,
// from memory), and written in sections that must read back the same.
#include "fuzz_util.h"
#include "stream.h"

#include <cstring>
#include <string>

namespace {
constexpr u32 kReadZlib = 0x6001, kWriteZlib = 0x6002;

// Reads until the stream fails or ends, in steps that the plan picks.
void ReadThrough(CBufferedStream& s, u8 plan, u8 step) {
    char buffer[256];
    int n = step + 1;
    for (int i = 0; s.IsGood() && i < 100000; ++i) {
        switch ((plan + i) & 7) {
        case 0:
            s.Read(buffer, n);
            break;
        case 1:
            s.GetByte();
            break;
        case 2:
            s.Skip(n);
            break;
        case 3:
            s.Peek();
            s.Tell();
            break;
        case 4:
            s.ReadUntil(buffer, static_cast<int>(sizeof buffer) - 1, plan);
            break;
        case 5:
            if (plan & 0x80) s.NewSection();
            break;
        default:
            s.Read(buffer, 1);
            break;
        }
    }
}

// The data in sections of step + 1 bytes, then the same sections read back.
void RoundTrip(const u8* data, u32 size, u8 step) {
    char* buffer = nullptr;
    u32 length = 0;
    u32 section = step + 1u;
    {
        CMemoryStream out;
        out.Open(&buffer, &length, kWriteZlib);
        for (u32 at = 0; at < size; at += section) {
            out.Write(data + at, static_cast<int>(size - at < section ? size - at : section));
            out.NewSection();
        }
        if (!out.Close()) fuzz::Fail("sections cannot be written");
    }
    std::string back(size, '\0');
    {
        CMemoryStream in;
        in.Open(&buffer, &length, kReadZlib);
        for (u32 at = 0; at < size; at += section) {
            in.Read(back.data() + at, static_cast<int>(size - at < section ? size - at : section));
            in.NewSection();
        }
        if (!in.IsGood() || memcmp(back.data(), data, size) != 0)
            fuzz::Fail("sections read back different");
        in.Close();
    }
    FreeMemory(buffer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::InPrivateDirectory here;
    u8 plan = data[0], step = data[1];
    const u8* body = data + 2;
    u32 bodySize = static_cast<u32>(size - 2);

    fuzz::WriteFile("stream.bin", body, bodySize);
    {
        CFileStream file("stream.bin", kReadZlib);
        ReadThrough(file, plan, step);
        file.Close();
    }
    char* block = static_cast<char*>(AllocZeroed(bodySize + 1));
    memcpy(block, body, bodySize);
    {
        CMemoryStream memory;
        memory.Open(&block, &bodySize, kReadZlib);
        ReadThrough(memory, plan, step);
        memory.Close();
    }
    FreeMemory(block);
    RoundTrip(body, static_cast<u32>(size - 2), step);
    return 0;
}
