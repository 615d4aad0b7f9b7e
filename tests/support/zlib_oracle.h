#pragma once
// The zlib library itself as the tests' oracle for what the core library
// deflates: one loop of inflate calls that every test reading zlib streams
// shares, so that what counts as "whole", "damaged" and "cut short" is
// decided once.
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <string>

// Inflates the zlib stream at the front of data into out; used gets the
// bytes it took. The zlib code is Z_STREAM_END for a whole stream, another
// for one damaged or cut short, and Z_MEM_ERROR once out would pass limit.
inline int InflateFront(const void* data, size_t size, std::string& out, size_t& used,
                        size_t limit = static_cast<size_t>(-1)) {
    out.clear();
    used = 0;
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    while (rc == Z_OK) {
        char buf[4096];
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        // No progress without the end: the input is cut short.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_BUF_ERROR;
        if (out.size() > limit) rc = Z_MEM_ERROR;
    }
    used = size - z.avail_in;
    inflateEnd(&z);
    return rc;
}
