#pragma once
// Translation sources (items and messages) and the index files that declare
// the names a source may define. A source is read against its index: a name
// the index does not declare stops it at its line, a declared name that it
// never defines is reported only. A line longer than kSourceLineMax is an
// error at its own line rather than cut into lines of its own.
#include "quarn_limits.h"
#include "sharedstring.h"

class CBufferedStream;

int IsIdentChar(int c);
int IsBlankChar(int c);
int IsClosingBraceLine(const char* line);

// Converts the tags of a text; 0 when a "<%" tag is malformed.
int TranslateTags(CSharedString& out, const char* text);

// Compiles one input into g_TranslationTable: 1 when done (names declared but
// not defined are reported and do not fail it), 0 on the first error. The
// paths are only shown in the messages.
int ReadTranslationSource(CBufferedStream& source, CBufferedStream& index, const char* sourcePath,
                          const char* indexPath);

// Passes over a UTF-8 byte order mark at the start of a text just opened
// (editors on Windows write one), so that the text reads as without it.
void SkipByteOrderMark(CBufferedStream& s);

// One raw line up to its line feed (which is consumed), however long; false
// when the stream ended or failed before it.
bool ReadWholeLine(CBufferedStream& s, CSharedString& line);
