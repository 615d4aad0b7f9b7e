// The owners of the built-in API, one row each, in registration order: the
// order of their blocks fixes the native indexes. No include guard: each user
// defines BUILTIN_OWNER, includes this file, and the definition is dropped.
//
//   BUILTIN_OWNER(id, name, base, constants, classIndex, listed)
//     id          eOwner<id>; its tables are g_<id>Rows and, with constants
//                 Yes, g_<id>Constants
//     name        the class name, "" for the root scope
//     base        the id of its base, None for the root scope
//     classIndex  the game's class number, -1 for the owners scripts cannot name
//     listed      its position in g_BuiltinClasses, the order FindType searches;
//                 -1 for the owners scripts cannot name
// clang-format off
BUILTIN_OWNER(RootScope,     "",               None,          No,  -1, -1)
BUILTIN_OWNER(CommandObject, "$CommandObject", RootScope,     Yes, -1, -1)
BUILTIN_OWNER(Unit,          "unit",           CommandObject, Yes,  1,  0)
BUILTIN_OWNER(Civil,         "civil",          Unit,          No,  10,  9)
BUILTIN_OWNER(Tank,          "tank",           Unit,          No,   2, 10)
BUILTIN_OWNER(Aircraft,      "aircraft",       Tank,          No,   9, 14)
BUILTIN_OWNER(Sapper,        "sapper",         Tank,          No,   3,  6)
BUILTIN_OWNER(Harvester,     "harvester",      Tank,          No,   4,  7)
BUILTIN_OWNER(Carrier,       "carrier",        Tank,          No,   5, 11)
BUILTIN_OWNER(Repairer,      "repairer",       Tank,          No,   6, 12)
BUILTIN_OWNER(Supplier,      "supplier",       Tank,          No,   7,  8)
BUILTIN_OWNER(Builder,       "builder",        Tank,          Yes,  8, 13)
BUILTIN_OWNER(Transporter,   "transporter",    Tank,          No,  16, 16)
BUILTIN_OWNER(Platoon,       "platoon",        CommandObject, Yes, 11,  2)
BUILTIN_OWNER(Object,        "$Object",        RootScope,     Yes, -1, -1)
BUILTIN_OWNER(Campaign,      "campaign",       Object,        Yes, 12,  3)
BUILTIN_OWNER(Player,        "player",         RootScope,     Yes, 13,  5)
BUILTIN_OWNER(Mission,       "mission",        Object,        Yes, 14,  4)
BUILTIN_OWNER(Unitex,        "unitex",         Unit,          No,   0,  1)
BUILTIN_OWNER(Punit,         "punit",          Unit,          No,  15, 15)
// clang-format on
#undef BUILTIN_OWNER
