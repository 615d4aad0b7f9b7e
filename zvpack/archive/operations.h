#pragma once
// The operations on an open archive record: adding files by pattern,
// marking entries deleted, listing and extracting. They change the record in
// memory only; the data of added files is read at commit.
#include "zvfile.h"

#include <string>

// Pattern: directory "/" path; the path's components may hold "*", "?" and
// ">" (here or in any subdirectory). Flags: bits 0-7 the entry flags, bits
// 8-15 the new entries' state byte.
void AddFiles(CZVFile& a, const char* pattern, u32 flags);
// 0 when name matches pattern, else 1.
int MatchFileName(const char* name, const char* pattern);
// 0 when the pattern selects the entry name (as adding would have stored it).
int SelectEntryName(const char* name, const char* pattern);

void DeleteFiles(CZVFile& a, const char* pattern);
int ListArchive(CZVFile& a);
int ExtractFiles(CZVFile& a, const char* pattern);
