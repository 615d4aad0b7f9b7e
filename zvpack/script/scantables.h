#pragma once
// The packed ("comb") automaton tables of the table-driven scanner, as
// scangen.cpp writes them at build time into scantables.cpp: constant arrays,
// so that the tool carries no generator and its scanners build nothing at
// start.
#include "memory.h"

typedef int16_t i16;

struct CScanTransition {
    i16 next;
    i16 check;
};

struct CScanState {
    i16 defaultState; // < 0: -next for every character; > 0: retry from it
    i16 base;
    i16 match; // 0 none, > 0 the rule, < 0 -index into the match lists
};

struct CScanTables {
    const CScanTransition* transitions;
    i32 transitionCount;
    const i16* matchLists;
    i32 matchListCount;
    const CScanState* states;
    i32 stateCount;
    const u8* backup; // per rule number, from 1
    i32 ruleCount;
};

// A run of rules that share one action: the first and one past the last.
struct CScanRuleRange {
    int first;
    int end;
    constexpr bool Holds(int rule) const { return rule >= first && rule < end; }
};

extern const CScanTables g_PreprocTables;
extern const CScanTables g_CommandTables;
