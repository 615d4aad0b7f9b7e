#pragma once
// The one encoding question that the tools' text readers ask: whether a file
// is UTF-16. Every reader of the three tools takes single-byte text (ASCII,
// the Windows code page, or UTF-8, with or without its mark); a UTF-16 file,
// as Windows editors save them, would otherwise fail with a syntax error that
// says nothing about why.
#include <cstddef>

// Whether text begins with a UTF-16 byte-order mark (FF FE or FE FF).
inline bool StartsWithUtf16Mark(const void* head, size_t size) {
    const unsigned char* b = static_cast<const unsigned char*>(head);
    return size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
}

// What a tool says of such a file, after the file's name in its own message
// form.
constexpr const char kUtf16TextMessage[] =
    "the file is UTF-16 text; it must be single-byte text (ASCII, the Windows code page, or "
    "UTF-8 with or without its mark)";
