#pragma once
// The walk of a source tree: a directory's files that match the pattern, in
// the order listed, then its subdirectories, each file handed to the search
// pool. A directory reached again through a link is walked once.
#include "searchpool.h"
#include "sharedstring.h"

// Walks dir for the files that match pattern; quoted as ReadHits takes it.
void ScanTree(const CSharedString& dir, const CSharedString& pattern, int quoted, CScanPool& pool);
