#pragma once
// The cross-check: the "translate" strings of the source trees that a check
// INI file names, against the translation table just compiled. The report
// lists the sources' strings that the table lacks and the table's strings
// that no source uses; a string's place is its first occurrence in the order
// a scan file by file would find it, however many cores read the files.
#include "hashmap.h"
#include "persistence.h"

// Each "translate" string found, with the place ("path(line)") of its first occurrence.
extern CStringMap g_FoundStrings;
// Files never scanned.
extern CPersistentArray<CSharedString> g_ExcludeFiles;

int CheckTranslateStrings(const char* checkIni);
// Scans the files of dir that match pattern, then its subdirectories.
void ScanSourceTree(const CSharedString& dir, const CSharedString& pattern, int quoted);
// quoted 1: strings that follow a double quote; 0: bare words up to a blank.
void ScanFileForTranslateStrings(const CSharedString& path, int quoted);
// Writes the report; 0 when the report file cannot be created or written.
int ReportUnlinkedStrings(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                          int* tableCount);
int CompareReportLines(const CSharedString* a, const CSharedString* b);

// The strings that the last CheckTranslateStrings found, in the order found
// (each once, the first occurrence), with the path and line of that
// occurrence. The check keeps them apart from g_FoundStrings, in a form that
// takes a few bytes a string.
void ForEachFoundString(void (*visit)(void* context, const char* string, u32 length,
                                      const char* path, u32 line),
                        void* context);
