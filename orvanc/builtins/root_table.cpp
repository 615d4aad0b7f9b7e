// Built-in declarations of the root scope, $CommandObject and $Object, in construction order.
// Comments give the native index of a function and the slot of an event or command;
// the row kinds and type codes are explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// The root scope
const BuiltinRow g_RootScopeRows[] = {
    {C, "$Serialize", 'i', ""},                         // slot 1
    {C, "$Destructor", 'i', ""},                        // slot 0
    {F, "Distance", 'i', "iiii", S},                    // 0
    {F, "GetMaxSideColor", 'i', "", S},                 // 1
    {F, "GetEntranceZ", 'i', "u", S},                   // 2
    {F, "GetEntranceY", 'i', "u", S},                   // 3
    {F, "GetEntranceX", 'i', "u", S},                   // 4
    {F, "Rand", 'i', "i", S, eEntryNotEncodable0},      // 5
    {F, "$SetAt", 'v', "iai", S, eEntryNotEncodable2},  // 6
    {F, "$GetAt", 'i', "ai", S, eEntryNotEncodable1},   // 7
    {F, "$SerializeInt", 'v', "i", 0, eEntryEmptyHook}, // 8
    {F, "$Assert", 'i', "", S, eEntryTraceState},       // 9
    {F, "TraceD", 'i', "i", S, eEntryEmptyHook},        // 10
    {F, "Trace", 'i', "i", S, eEntryEmptyHook},         // 11
    {F, "TraceD", 'i', "s", S, eEntryEmptyHook},        // 12
    {F, "Trace", 'i', "s", S, eEntryEmptyHook},         // 13
    End,
};

// $CommandObject
const BuiltinRow g_CommandObjectRows[] = {
    {F, "ChangedCommandValue", 'v', ""},                // 14
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},    // 15
    {F, "$AddRef", 'v', "u", 0, eEntryEmptyHook},       // 16
    {F, "$Release", 'v', "u", 0, eEntryEmptyHook},      // 17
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
    {F, "EnableGameFeature", 'v', "ii", S},     // 399
    {F, "PlayWave", 'v', "si", S},              // 400
    {F, "PlayWave", 'v', "s", S},               // 401
    {F, "PlayTrack", 'v', "s", S},              // 402
    {F, "SendCustomEvent", 'v', "iiiii", SD},   // 403
    {F, "GetDifficultyLevel", 'i', "", S},      // 404
    {F, "SetTime", 'v', "i", S},                // 405
    {F, "EndGame", 'v', "s", S},                // 406
    {F, "GetAvailableWorlds", 'i', "", S},      // 407
    {F, "SetAvailableWorlds", 'v', "i", S},     // 408
    {F, "MessageBox", 'v', "s", S},             // 409
    {F, "ShowVideo", 'v', "s", S},              // 410
    {F, "EnableInterface", 'v', "i", S},        // 411
    {F, "EnableCameraMovement", 'v', "i", S},   // 412
    {F, "LookAt", 'v', "iiiiiiiiii", S},        // 413
    {F, "LookAt", 'v', "iiiiiiiii", S},         // 414
    {F, "LookAt", 'v', "iiiiiiii", S},          // 415
    {F, "LookAt", 'v', "iiiiiii", S},           // 416
    {F, "RestoreCameraPosition2", 'v', "i", S}, // 417
    {F, "SaveCameraPosition2", 'v', "i", S},    // 418
    {F, "RestoreCameraPosition", 'v', "", S},   // 419
    {F, "SaveCameraPosition", 'v', "", S},      // 420
    End,
};
