// Built-in declarations of the root scope, $CommandObject and $Object, in construction order.
// Comments give the slot of an event or command; the row kinds and type codes are
// explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// The root scope
const BuiltinRow g_RootScopeRows[] = {
    {C, "$Serialize", 'i', ""},  // slot 1
    {C, "$Destructor", 'i', ""}, // slot 0
    {F, "Distance", 'i', "iiii", S},
    {F, "GetMaxSideColor", 'i', "", S},
    {F, "GetEntranceZ", 'i', "u", S},
    {F, "GetEntranceY", 'i', "u", S},
    {F, "GetEntranceX", 'i', "u", S},
    {F, "Rand", 'i', "i", S, eEntryNotEncodable0},
    {F, "$SetAt", 'v', "iai", S, eEntryNotEncodable2},
    {F, "$GetAt", 'i', "ai", S, eEntryNotEncodable1},
    {F, "$SerializeInt", 'v', "i", 0, eEntryEmptyHook},
    {F, "$Assert", 'i', "", S, eEntryTraceState},
    {F, "TraceD", 'i', "i", S, eEntryEmptyHook},
    {F, "Trace", 'i', "i", S, eEntryEmptyHook},
    {F, "TraceD", 'i', "s", S, eEntryEmptyHook},
    {F, "Trace", 'i', "s", S, eEntryEmptyHook},
    End,
};

// $CommandObject
const BuiltinRow g_CommandObjectRows[] = {
    {F, "ChangedCommandValue", 'v', ""},
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},
    {F, "$AddRef", 'v', "u", 0, eEntryEmptyHook},
    {F, "$Release", 'v', "u", 0, eEntryEmptyHook},
    {C, "SpecialShowTransporterAutoPutPoint", 'i', ""}, // slot 138
    {C, "SpecialShowTransporterAutoGetPoint", 'i', ""}, // slot 137
    {C, "SpecialChangeUnitsScript", 'i', ""},           // slot 136
    {C, "SpecialSetRepaintSideColorDialog", 'i', ""},   // slot 135
    {C, "SpecialNextAngle", 'i', ""},                   // slot 134
    {T, "UserArea", 'i', "iiiiii"},                     // slots 124-133
    {T, "UserDoubleLine", 'i', "iiiiii"},               // slots 114-123
    {T, "UserLine", 'i', "iiiiii"},                     // slots 104-113
    {T, "UserPoint", 'i', "iii"},                       // slots 94-103
    {T, "UserObject", 'i', "u"},                        // slots 84-93
    {T, "UserOneParam", 'i', "i"},                      // slots 74-83
    {T, "UserNoParam", 'i', ""},                        // slots 64-73
    {C, "RotateRigth", 'i', ""},                        // slot 63
    {C, "RotateLeft", 'i', ""},                         // slot 62
    {C, "RemoveUnitFromPlatoon", 'i', "u"},             // slot 61
    {C, "AddUnitToPlatoon", 'i', "u"},                  // slot 60
    {C, "DisposePlatoon", 'i', ""},                     // slot 59
    {C, "SetMovementMode", 'i', "i"},                   // slot 58
    {C, "SetAttackMode", 'i', "i"},                     // slot 57
    {C, "SetLights", 'i', "i"},                         // slot 56
    {C, "KeepFormation", 'i', ""},                      // slot 55
    {C, "TransporterSetAutoPutPoint", 'i', "iii"},      // slot 54
    {C, "TransporterSetAutoGetPoint", 'i', "iii"},      // slot 53
    {C, "TransporterSetTransportMode", 'i', "i"},       // slot 52
    {C, "TransporterDropUnitToPoint", 'i', "iii"},      // slot 51
    {C, "TransporterDropUnit", 'i', ""},                // slot 50
    {C, "TransporterPutUnitToPoint", 'i', "iii"},       // slot 49
    {C, "TransporterPutUnit", 'i', ""},                 // slot 48
    {C, "TransporterGetUnit", 'i', "u"},                // slot 47
    {C, "MoveToSupplyCenterForLoading", 'i', ""},       // slot 46
    {C, "SetTransporterSupplyCenter", 'i', "u"},        // slot 45
    {C, "MineTerrainLine", 'i', "iiiiii"},              // slot 44
    {C, "MineTerrainFar", 'i', "iiiiii"},               // slot 43
    {C, "MineTerrainMedium", 'i', "iiiiii"},            // slot 42
    {C, "MineTerrainClose", 'i', "iiiiii"},             // slot 41
    {C, "BuildNarrowTunnel", 'i', "iiiiii"},            // slot 40
    {C, "BuildWideTunnel", 'i', "iiiiii"},              // slot 39
    {C, "BuildNarrowBridge", 'i', "iiiiii"},            // slot 38
    {C, "BuildWideBridge", 'i', "iiiiii"},              // slot 37
    {C, "BuildRoad", 'i', "iiiiii"},                    // slot 36
    {C, "BuildWall", 'i', "iiiiii"},                    // slot 35
    {C, "BuildFlatTerrain", 'i', "iiiiii"},             // slot 34
    {C, "BuildTrench", 'i', "iiiiii"},                  // slot 33
    {C, "BuildBuilding", 'i', "iiiii"},                 // slot 32
    {C, "FlyForSupply", 'i', ""},                       // slot 31
    {C, "SendSupplyRequest", 'i', ""},                  // slot 30
    {C, "Enter", 'i', "u"},                             // slot 29
    {C, "SetContainerDestination", 'i', "u"},           // slot 28
    {C, "GetSingleContainer", 'i', "u"},                // slot 27
    {C, "SetContainerSource", 'i', "u"},                // slot 26
    {C, "SetRepaintSideColor", 'i', "i"},               // slot 25
    {C, "SetUpgradeMode", 'i', "i"},                    // slot 24
    {C, "SetRepaintMode", 'i', "i"},                    // slot 23
    {C, "SetConvertMode", 'i', "i"},                    // slot 22
    {C, "SetRepairMode", 'i', "i"},                     // slot 21
    {C, "SetUpgradeShield", 'i', "i"},                  // slot 20
    {C, "SetUpgradeChasis", 'i', "i"},                  // slot 19
    {C, "SetUpgradeWeapons", 'i', "i"},                 // slot 18
    {C, "Upgrade", 'i', "u"},                           // slot 17
    {C, "Repaint", 'i', "u"},                           // slot 16
    {C, "Convert", 'i', "u"},                           // slot 15
    {C, "Repair", 'i', "u"},                            // slot 14
    {C, "SetHarvestPoint", 'i', "iii"},                 // slot 13
    {C, "Patrol", 'i', "iii"},                          // slot 12
    {C, "HoldPosition", 'i', ""},                       // slot 11
    {C, "Escort", 'i', "u"},                            // slot 10
    {C, "AttackOnPoint", 'i', "iii"},                   // slot 9
    {C, "Attack", 'i', "u"},                            // slot 8
    {C, "Move", 'i', "iii"},                            // slot 7
    {C, "Land", 'i', ""},                               // slot 6
    {C, "Stop", 'i', ""},                               // slot 5
    {C, "Uninitialize", 'i', ""},                       // slot 4
    {C, "Initialize", 'i', ""},                         // slot 3
    {C, "__NULL__", 'i', ""},                           // slot 2
    End,
};

// $Object
const BuiltinRow g_ObjectRows[] = {
    {F, "EnableGameFeature", 'v', "ii", S},
    {F, "PlayWave", 'v', "si", S},
    {F, "PlayWave", 'v', "s", S},
    {F, "PlayTrack", 'v', "s", S},
    {F, "SendCustomEvent", 'v', "iiiii", SD},
    {F, "GetDifficultyLevel", 'i', "", S},
    {F, "SetTime", 'v', "i", S},
    {F, "EndGame", 'v', "s", S},
    {F, "GetAvailableWorlds", 'i', "", S},
    {F, "SetAvailableWorlds", 'v', "i", S},
    {F, "MessageBox", 'v', "s", S},
    {F, "ShowVideo", 'v', "s", S},
    {F, "EnableInterface", 'v', "i", S},
    {F, "EnableCameraMovement", 'v', "i", S},
    {F, "LookAt", 'v', "iiiiiiiiii", S},
    {F, "LookAt", 'v', "iiiiiiiii", S},
    {F, "LookAt", 'v', "iiiiiiii", S},
    {F, "LookAt", 'v', "iiiiiii", S},
    {F, "RestoreCameraPosition2", 'v', "i", S},
    {F, "SaveCameraPosition2", 'v', "i", S},
    {F, "RestoreCameraPosition", 'v', "", S},
    {F, "SaveCameraPosition", 'v', "", S},
    End,
};
