// Built-in declarations of unit, in construction order.
// Comments give the native index of a function and the slot of an event or command;
// the row kinds and type codes are explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// unit
const BuiltinRow g_UnitRows[] = {
    {F, "IsWorkingSupplyCenterInPoint", 'i', "iii"},      // 18
    {F, "IsOnWorkingSupplyCenter", 'i', ""},              // 19
    {F, "InPlatoon", 'i', "", D},                         // 20
    {F, "MessageTalk", 'v', "i"},                         // 21
    {F, "HaveShadow", 'i', ""},                           // 22
    {F, "HaveScreamer", 'i', ""},                         // 23
    {F, "HaveRadar", 'i', ""},                            // 24
    {F, "HaveBanner", 'i', ""},                           // 25
    {F, "GetCurrSupplyCenterAssemblyPositionZ", 'i', ""}, // 26
    {F, "GetCurrSupplyCenterAssemblyPositionY", 'i', ""}, // 27
    {F, "GetCurrSupplyCenterAssemblyPositionX", 'i', ""}, // 28
    {F, "GetFoundSupplyCenterPlaceZ", 'i', ""},           // 29
    {F, "GetFoundSupplyCenterPlaceY", 'i', ""},           // 30
    {F, "GetFoundSupplyCenterPlaceX", 'i', ""},           // 31
    {F, "FindSupplyCenterPlace", 'i', ""},                // 32
    {F, "IsAllowingWithdraw", 'i', ""},                   // 33
    {F, "AllowScriptWithdraw", 'v', "i"},                 // 34
    {F, "GetFoundArtefactZ", 'i', ""},                    // 35
    {F, "GetFoundArtefactY", 'i', ""},                    // 36
    {F, "GetFoundArtefactX", 'i', ""},                    // 37
    {F, "FindArtefact", 'i', "ii"},                       // 38
    {F, "FindArtefact", 'i', "i"},                        // 39
    {F, "FindClosestEnemyUnitOrBuilding", 'u', "i"},      // 40
    {F, "FindClosestEnemyEx", 'u', "i"},                  // 41
    {F, "FindClosestEnemy", 'u', ""},                     // 42
    {F, "EndEnumTargetsArray", 'v', ""},                  // 43
    {F, "GetNextTarget", 'u', ""},                        // 44
    {F, "StartEnumTargetsArray", 'i', ""},                // 45
    {F, "GetTargetsCount", 'i', ""},                      // 46
    {F, "SortFoundTargetsArray", 'v', ""},                // 47
    {F, "BuildTargetsArray", 'v', "iiiiiii"},             // 48
    {F, "BuildTargetsArray", 'v', "iii"},                 // 49
    {F, "FindTarget", 'u', "iiii"},                       // 50
    {F, "GetAngleToPoint", 'i', "iii"},                   // 51
    {F, "GetAngleToTarget", 'i', "u"},                    // 52
    {F, "SetTargetObject", 'v', "u"},                     // 53
    {F, "ClearAttacker", 'v', "", D},                     // 54
    {F, "GetAttacker", 'u', "", D},                       // 55
    {F, "SendSupplyRequest", 'v', ""},                    // 56
    {F, "CanBeTransported", 'i', "", D},                  // 57
    {F, "IsOnGround", 'i', ""},                           // 58
    {F, "IsFreePoint", 'i', "iii"},                       // 59
    {F, "SetLightsMode", 'v', "i"},                       // 60
    {F, "GetMoveLocationAngle", 'i', ""},                 // 61
    {F, "GetMoveLocationZ", 'i', ""},                     // 62
    {F, "GetMoveLocationY", 'i', ""},                     // 63
    {F, "GetMoveLocationX", 'i', ""},                     // 64
    {F, "GetLocationZ", 'i', "", D},                      // 65
    {F, "GetLocationY", 'i', "", D},                      // 66
    {F, "GetLocationX", 'i', "", D},                      // 67
    {F, "GetMaxHP", 'i', "", D},                          // 68
    {F, "GetHP", 'i', "", D},                             // 69
    {F, "IsDisabled", 'i', "", D},                        // 70
    {F, "IsLive", 'i', "", D},                            // 71
    {F, "IsGettingSupply", 'i', ""},                      // 72
    {F, "IsMoving", 'i', "", D},                          // 73
    {F, "CallGetFlyingSupply", 'v', ""},                  // 74
    {F, "CallTurnToAngle", 'v', "i"},                     // 75
    {F, "CallLand", 'v', ""},                             // 76
    {F, "CallStopMoving", 'v', ""},                       // 77
    {F, "CallMoveInsideObject", 'v', "u"},                // 78
    {F, "CallMoveCountFields", 'v', "iiii"},              // 79
    {F, "CallMoveOneField", 'v', "iii"},                  // 80
    {F, "CallMoveLowToPointForce", 'v', "iii"},           // 81
    {F, "CallMoveLowToPoint", 'v', "iii"},                // 82
    {F, "CallMoveAndLandToPointForce", 'v', "iii"},       // 83
    {F, "CallMoveAndLandToPoint", 'v', "iii"},            // 84
    {F, "CallMoveToPointForce", 'v', "iii"},              // 85
    {F, "CallMoveToPoint", 'v', "iii"},                   // 86
    {F, "GetUnitName", 's', "", D},                       // 87
    {F, "SetUnitName", 'v', "s", D},                      // 88
    {F, "GetBuildingType", 'i', "", D},                   // 89
    {F, "IsPlayer", 'i', "i", S},                         // 90
    {F, "IsTransported", 'i', "", D},                     // 91
    {F, "GetAlphaAngle", 'i', "", D},                     // 92
    {F, "DistanceTo", 'i', "ii", D},                      // 93
    {F, "GetWorldBottom", 'i', ""},                       // 94
    {F, "GetWorldRight", 'i', ""},                        // 95
    {F, "GetWorldTop", 'i', ""},                          // 96
    {F, "GetWorldLeft", 'i', ""},                         // 97
    {F, "IsVisible", 'i', "u"},                           // 98
    {F, "IsAlliance", 'i', "u"},                          // 99
    {F, "IsNeutral", 'i', "u"},                           // 100
    {F, "IsEnemy", 'i', "u"},                             // 101
    {F, "IsContainerInPoint", 'i', "iii"},                // 102
    {F, "GetResourcesCount", 'i', "iii"},                 // 103
    {F, "IsResourceInPoint", 'i', "iii"},                 // 104
    {F, "IsBlackFog", 'i', "iii"},                        // 105
    {F, "GetPlayerSideColor", 'i', "", D},                // 106
    {F, "GetSideColor", 'i', "", D},                      // 107
    {F, "HaveEmptyCall", 'i', ""},                        // 108
    {F, "NextCommand", 'v', "i"},                         // 109
    {F, "IsFroozen", 'i', "", D},                         // 110
    {F, "CallFreeze", 'v', "i"},                          // 111
    {F, "IsPassive", 'i', "", D},                         // 112
    {F, "IsTransporter", 'i', "", D},                     // 113
    {F, "IsSupplier", 'i', "", D},                        // 114
    {F, "IsSapper", 'i', "", D},                          // 115
    {F, "IsRepairer", 'i', "", D},                        // 116
    {F, "IsHarvester", 'i', "", D},                       // 117
    {F, "IsCarrier", 'i', "", D},                         // 118
    {F, "IsBuilder", 'i', "", D},                         // 119
    {F, "IsHelicopter", 'i', "", D},                      // 120
    {F, "IsLandUnit", 'i', "", D},                        // 121
    {F, "IsLandTarget", 'i', "", D},                      // 122
    {F, "IsBuilding", 'i', "", D},                        // 123
    {F, "GetIFFNumber", 'i', "", D},                      // 124
    {F, "GetIFF", 'i', "", D},                            // 125
    {E, "OnKilledSupplyCenterBuilding", 'i', ""},         // slot 8
    {E, "OnConvertedToNewPlayer", 'i', ""},               // slot 7
    {E, "OnTransportedToNewWorld", 'i', ""},              // slot 6
    {E, "OnFreezeForSupplyOrRepair", 'i', "i"},           // slot 5
    {E, "OnCannonEndFire", 'i', "ii"},                    // slot 4
    {E, "OnCannonFoundTarget", 'i', "iu"},                // slot 3
    {E, "OnCannonNoAmmo", 'i', "i"},                      // slot 2
    {E, "OnCannonLowAmmo", 'i', "i"},                     // slot 1
    {E, "OnHit", 'i', ""},                                // slot 0
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},      // 126
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},         // 127
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},        // 128
    End,
};
