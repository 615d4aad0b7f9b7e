// Built-in declarations of mission, in construction order.
// Comments give the slot of an event or command; the row kinds and type codes are
// explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// mission
const BuiltinRow g_MissionRows[] = {
    {E, "CustomEvent7", 'i', "iiii"}, // slot 21
    {E, "CustomEvent6", 'i', "iiii"}, // slot 20
    {E, "CustomEvent5", 'i', "iiii"}, // slot 19
    {E, "CustomEvent4", 'i', "iiii"}, // slot 18
    {E, "CustomEvent3", 'i', "iiii"}, // slot 17
    {E, "CustomEvent2", 'i', "iiii"}, // slot 16
    {E, "CustomEvent1", 'i', "iiii"}, // slot 15
    {E, "CustomEvent0", 'i', "iiii"}, // slot 14
    {M, "SetConsoleTextCol", 'v', "is"},
    {M, "SetConsoleText", 'v', "s"},
    {M, "AddBriefing", 'v', "s"},
    {M, "RegisterGoal", 'v', "is"},
    {F, "GetTerrainType", 'i', ""},
    {F, "EnableBuildingSounds", 'v', "i"},
    {F, "EnableUnitSounds", 'v', "i"},
    {F, "SetConsoleTextCol", 'v', "is"},
    {F, "SetConsoleText", 'v', "s"},
    {F, "AddBriefing", 'v', "s"},
    {F, "RegisterGoal", 'v', "is"},
    {F, "SetTimeDivider", 'v', "i", S},
    {F, "SetPriceDivider", 'v', "i", S},
    {F, "SelectUnit", 'v', "xi", S},
    {F, "CreateArtefact", 'v', "siiiiii"},
    {F, "CreateArtefact", 'v', "siiiii"},
    {F, "ResourcesLeftInMoney", 'i', ""},
    {F, "GetPointZ", 'i', "i"},
    {F, "GetPointY", 'i', "i"},
    {F, "GetPointX", 'i', "i"},
    {F, "PointExist", 'i', "i"},
    {F, "ResourcesPerContainer", 'v', "i", S},
    {F, "CallCamera", 'v', ""},
    {F, "IsGoalEnabled", 'i', "i"},
    {F, "EnableMissionGoalsButton", 'v', "i"},
    {F, "EnableEndMissionButton", 'v', "ii"},
    {F, "EnableEndMissionButton", 'v', "i"},
    {F, "GetBottom", 'i', ""},
    {F, "GetTop", 'i', ""},
    {F, "GetRight", 'i', ""},
    {F, "GetLeft", 'i', ""},
    {F, "GetUnit", 'x', "iii"},
    {F, "GetUnit", 'x', "ii"},
    {F, "HideArea", 'v', "iiiii"},
    {F, "ShowArea", 'v', "iiiiii"},
    {F, "ShowArea", 'v', "iiiii"},
    {F, "DamageArea", 'v', "iiiiii"},
    {F, "KillArea", 'v', "iiiii"},
    {F, "Meteor", 'v', "iii"},
    {F, "Lighting", 'v', "iii"},
    {F, "Wind", 'v', "iiiii"},
    {F, "MeteorRain", 'v', "iiiiiiii"},
    {F, "Storm", 'v', "iiiiiiiii"},
    {F, "Snow", 'v', "iiiiiii"},
    {F, "Rain", 'v', "iiiiiii"},
    {F, "GetGoalState", 'i', "i"},
    {F, "SetGoalState", 'v', "ii"},
    {F, "EnableGoal", 'v', "ii"},
    {F, "GetPlayer", 'p', "i"},
    {F, "GetMissionTime", 'i', ""},
    {F, "EndMission", 'v', "i"},
    {F, "SetTimer", 'v', "ii"},
    {F, "EnableNextMission", 'v', "ii", S},
    {F, "GetWorldNum", 'i', ""},
    {E, "EndMission", 'i', ""},         // slot 13
    {E, "BuildingDestroyed", 'i', "u"}, // slot 12
    {E, "UnitDestroyed", 'i', "u"},     // slot 11
    {E, "Artefact", 'i', "ip"},         // slot 10
    {E, "RemoveUnits", 'i', ""},        // slot 9
    {E, "RemoveResources", 'i', ""},    // slot 8
    {E, "Timer7", 'v', ""},             // slot 7
    {E, "Timer6", 'v', ""},             // slot 6
    {E, "Timer5", 'v', ""},             // slot 5
    {E, "Timer4", 'v', ""},             // slot 4
    {E, "Timer3", 'v', ""},             // slot 3
    {E, "Timer2", 'v', ""},             // slot 2
    {E, "Timer1", 'v', ""},             // slot 1
    {E, "Timer0", 'v', ""},             // slot 0
    {C, "Combo6", 'i', "i"},            // slot 9
    {C, "Combo5", 'i', "i"},            // slot 8
    {C, "Combo4", 'i', "i"},            // slot 7
    {C, "Combo3", 'i', "i"},            // slot 6
    {C, "Combo2", 'i', "i"},            // slot 5
    {C, "Combo1", 'i', "i"},            // slot 4
    {C, "Uninitialize", 'i', ""},       // slot 3
    {C, "Initialize", 'i', ""},         // slot 2
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},
    End,
};
