// Built-in declarations of mission, in construction order.
// Comments give the native index of a function and the slot of an event or command;
// the row kinds and type codes are explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// mission
const BuiltinRow g_MissionRows[] = {
    {E, "CustomEvent7", 'i', "iiii"},                // slot 21
    {E, "CustomEvent6", 'i', "iiii"},                // slot 20
    {E, "CustomEvent5", 'i', "iiii"},                // slot 19
    {E, "CustomEvent4", 'i', "iiii"},                // slot 18
    {E, "CustomEvent3", 'i', "iiii"},                // slot 17
    {E, "CustomEvent2", 'i', "iiii"},                // slot 16
    {E, "CustomEvent1", 'i', "iiii"},                // slot 15
    {E, "CustomEvent0", 'i', "iiii"},                // slot 14
    {M, "SetConsoleTextCol", 'v', "is"},             // 562-687
    {M, "SetConsoleText", 'v', "s"},                 // 688-813
    {M, "AddBriefing", 'v', "s"},                    // 814-939
    {M, "RegisterGoal", 'v', "is"},                  // 940-1065
    {F, "GetTerrainType", 'i', ""},                  // 1066
    {F, "EnableBuildingSounds", 'v', "i"},           // 1067
    {F, "EnableUnitSounds", 'v', "i"},               // 1068
    {F, "SetConsoleTextCol", 'v', "is"},             // 1069
    {F, "SetConsoleText", 'v', "s"},                 // 1070
    {F, "AddBriefing", 'v', "s"},                    // 1071
    {F, "RegisterGoal", 'v', "is"},                  // 1072
    {F, "SetTimeDivider", 'v', "i", S},              // 1073
    {F, "SetPriceDivider", 'v', "i", S},             // 1074
    {F, "SelectUnit", 'v', "xi", S},                 // 1075
    {F, "CreateArtefact", 'v', "siiiiii"},           // 1076
    {F, "CreateArtefact", 'v', "siiiii"},            // 1077
    {F, "ResourcesLeftInMoney", 'i', ""},            // 1078
    {F, "GetPointZ", 'i', "i"},                      // 1079
    {F, "GetPointY", 'i', "i"},                      // 1080
    {F, "GetPointX", 'i', "i"},                      // 1081
    {F, "PointExist", 'i', "i"},                     // 1082
    {F, "ResourcesPerContainer", 'v', "i", S},       // 1083
    {F, "CallCamera", 'v', ""},                      // 1084
    {F, "IsGoalEnabled", 'i', "i"},                  // 1085
    {F, "EnableMissionGoalsButton", 'v', "i"},       // 1086
    {F, "EnableEndMissionButton", 'v', "ii"},        // 1087
    {F, "EnableEndMissionButton", 'v', "i"},         // 1088
    {F, "GetBottom", 'i', ""},                       // 1089
    {F, "GetTop", 'i', ""},                          // 1090
    {F, "GetRight", 'i', ""},                        // 1091
    {F, "GetLeft", 'i', ""},                         // 1092
    {F, "GetUnit", 'x', "iii"},                      // 1093
    {F, "GetUnit", 'x', "ii"},                       // 1094
    {F, "HideArea", 'v', "iiiii"},                   // 1095
    {F, "ShowArea", 'v', "iiiiii"},                  // 1096
    {F, "ShowArea", 'v', "iiiii"},                   // 1097
    {F, "DamageArea", 'v', "iiiiii"},                // 1098
    {F, "KillArea", 'v', "iiiii"},                   // 1099
    {F, "Meteor", 'v', "iii"},                       // 1100
    {F, "Lighting", 'v', "iii"},                     // 1101
    {F, "Wind", 'v', "iiiii"},                       // 1102
    {F, "MeteorRain", 'v', "iiiiiiii"},              // 1103
    {F, "Storm", 'v', "iiiiiiiii"},                  // 1104
    {F, "Snow", 'v', "iiiiiii"},                     // 1105
    {F, "Rain", 'v', "iiiiiii"},                     // 1106
    {F, "GetGoalState", 'i', "i"},                   // 1107
    {F, "SetGoalState", 'v', "ii"},                  // 1108
    {F, "EnableGoal", 'v', "ii"},                    // 1109
    {F, "GetPlayer", 'p', "i"},                      // 1110
    {F, "GetMissionTime", 'i', ""},                  // 1111
    {F, "EndMission", 'v', "i"},                     // 1112
    {F, "SetTimer", 'v', "ii"},                      // 1113
    {F, "EnableNextMission", 'v', "ii", S},          // 1114
    {F, "GetWorldNum", 'i', ""},                     // 1115
    {E, "EndMission", 'i', ""},                      // slot 13
    {E, "BuildingDestroyed", 'i', "u"},              // slot 12
    {E, "UnitDestroyed", 'i', "u"},                  // slot 11
    {E, "Artefact", 'i', "ip"},                      // slot 10
    {E, "RemoveUnits", 'i', ""},                     // slot 9
    {E, "RemoveResources", 'i', ""},                 // slot 8
    {E, "Timer7", 'v', ""},                          // slot 7
    {E, "Timer6", 'v', ""},                          // slot 6
    {E, "Timer5", 'v', ""},                          // slot 5
    {E, "Timer4", 'v', ""},                          // slot 4
    {E, "Timer3", 'v', ""},                          // slot 3
    {E, "Timer2", 'v', ""},                          // slot 2
    {E, "Timer1", 'v', ""},                          // slot 1
    {E, "Timer0", 'v', ""},                          // slot 0
    {C, "Combo6", 'i', "i"},                         // slot 9
    {C, "Combo5", 'i', "i"},                         // slot 8
    {C, "Combo4", 'i', "i"},                         // slot 7
    {C, "Combo3", 'i', "i"},                         // slot 6
    {C, "Combo2", 'i', "i"},                         // slot 5
    {C, "Combo1", 'i', "i"},                         // slot 4
    {C, "Uninitialize", 'i', ""},                    // slot 3
    {C, "Initialize", 'i', ""},                      // slot 2
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook}, // 1116
    End,
};
