#pragma once
// The compiler's limits and growth steps, all in one place. Every layer of
// the compiler sees this header; none of these may change without changing
// what the compiler accepts, the messages that name them, or (for the growth
// steps) only the pace of its allocations.

// --- What a source may hold ------------------------------------------------

// Characters of an identifier, string or number; the messages of the three
// over-long tokens name it.
constexpr int kTokenTextMax = 255;
// Tokens the lexer can take back: the parser hands back at most this many.
constexpr int kSavedTokenMax = 3;
// Tokens of one expression.
constexpr int kMaxExpressionTokens = 2048;
// Entries of the parser's continuation stack: how deeply statements nest.
constexpr int kMaxParserNesting = 512;
// Levels of the code generator's recursive walk; beyond it the module fails
// rather than the machine stack.
constexpr unsigned kMaxGenerationNesting = 4000;
// The highest priority of a user command (the lowest is 0).
constexpr int kMaxCommandPriority = 255;
// Characters of one key of "OrvanCMPEx.idx".
constexpr int kIndexKeyMax = 256;
// Commands that one block of the built-in tables declares.
constexpr int kMaxBuiltinCommands = 256;

// --- Buffers and growth steps ----------------------------------------------

// Bytes the lexer reads from its source at a time.
constexpr unsigned kSourceBlockSize = 64 * 1024;
// First growth step of the code, the label fix-ups and the data area; later
// steps double them.
constexpr int kCodeBufferStep = 4096;
// First growth step of the data and native fix-up lists and the state table.
constexpr int kFixupListStep = 64;
// First growth step of the model's small lists (variables, constants, the
// class's functions, the parser's state names).
constexpr int kSmallListStep = 8;
