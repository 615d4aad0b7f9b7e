#pragma once
// The cross-check's report, made of the strings found either way: those of
// g_FoundStrings (file by file scans) or those of a check's store.
#include "foundstore.h"

// The report of g_FoundStrings' strings, written to its file when toFile and
// shown when toConsole; 0 (said) when its file cannot be created or written.
int WriteReport(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                int* tableCount);
// The report of the store's strings, written to its file and shown; the
// store's index is given up for the report's memory. 0 (said) as WriteReport.
int WriteStoreReport(CFoundStore& store, const char* reportPath, int* sourceCount, int* tableCount);
