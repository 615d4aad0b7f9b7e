// Built-in declarations of platoon and campaign, in construction order.
// Comments give the slot of an event or command; the row kinds and type codes are
// explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// platoon
const BuiltinRow g_PlatoonRows[] = {
    {F, "GetType", 'i', ""},
    {F, "SwapUnits", 'v', "ii"},
    {F, "Turn", 'v', "i"},
    {F, "EnableFeatures", 'v', "ii"},
    {F, "InPlatoon", 'i', "u"},
    {F, "SetLeader", 'v', "i"},
    {F, "GetPositionY", 'i', "i"},
    {F, "GetPositionX", 'i', "i"},
    {F, "SetPosition", 'v', "iii"},
    {F, "GetUnit", 'q', "i"},
    {F, "GetUnitsCount", 'i', ""},
    {F, "GetCannonAngleToPoint", 'i', "iiiii"},
    {F, "GetCannonAngleToTarget", 'i', "iiu"},
    {F, "ClearAttacker", 'v', "i"},
    {F, "GetAttacker", 'u', "i"},
    {F, "IsFrozen", 'i', ""},
    {F, "GetLocationZ", 'i', ""},
    {F, "GetLocationY", 'i', ""},
    {F, "GetLocationX", 'i', ""},
    {F, "CallTurnToAngle", 'v', "ii"},
    {F, "CallStopMoving", 'v', ""},
    {F, "IsMoving", 'i', ""},
    {F, "CallMoveToPoint", 'v', "iii"},
    {F, "RemoveUnitFromPlatoon", 'v', "u"},
    {F, "AddUnitToPlatoon", 'v', "u"},
    {F, "CanCannonFireToGround", 'i', "ii"},
    {F, "CanCannonFireToAircraft", 'i', "ii"},
    {F, "CannonRequiresSupply", 'i', "i"},
    {F, "SetLightsMode", 'v', "ii"},
    {F, "SendSupplyRequest", 'v', "i"},
    {F, "StopCannonFire", 'v', "ii"},
    {F, "SetCannonFireMode", 'v', "iii"},
    {F, "IsPointInCannonRange", 'i', "iiiii"},
    {F, "IsTargetInCannonRange", 'i', "iiu"},
    {F, "CannonFireGround", 'v', "iiiiii"},
    {F, "CannonFireToTarget", 'v', "iiui"},
    {F, "GetCannonSightRange", 'i', "ii"},
    {F, "GetCannonShootRange", 'i', "ii"},
    {F, "GetCannonType", 'i', "ii"},
    {F, "GetCannonsCount", 'i', "i"},
    {F, "Dispose", 'v', ""},
    {F, "KeepFormation", 'v', "i"},
    {F, "FindClosestEnemyEx", 'u', "ii"},
    {F, "FindClosestEnemy", 'u', "i"},
    {F, "EndEnumTargetsArray", 'v', "i"},
    {F, "GetNextTarget", 'u', "i"},
    {F, "StartEnumTargetsArray", 'i', "i"},
    {F, "GetTargetsCount", 'i', "i"},
    {F, "SortFoundTargetsArray", 'v', "i"},
    {F, "BuildTargetsArray", 'v', "iiii"},
    {F, "FindTarget", 'u', "iiiii"},
    {F, "HaveShadow", 'i', ""},
    {F, "HaveScreamer", 'i', ""},
    {F, "HaveRadar", 'i', ""},
    {F, "HaveBanner", 'i', ""},
    {F, "DistanceTo", 'i', "ii", D},
    {F, "GetWorldBottom", 'i', ""},
    {F, "GetWorldRight", 'i', ""},
    {F, "GetWorldTop", 'i', ""},
    {F, "GetWorldLeft", 'i', ""},
    {F, "IsVisible", 'i', "u"},
    {F, "IsAlliance", 'i', "u"},
    {F, "IsNeutral", 'i', "u"},
    {F, "IsEnemy", 'i', "u"},
    {F, "GetPlayerSideColor", 'i', "", D},
    {F, "GetSideColor", 'i', "", D},
    {F, "NextCommand", 'v', "i"},
    {F, "SetCannon", 'v', "iiu"},
    {F, "SetAllCannons", 'v', "u"},
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},
    End,
};

// campaign
const BuiltinRow g_CampaignRows[] = {
    {E, "CustomEvent7", 'i', "iiii"}, // slot 19
    {E, "CustomEvent6", 'i', "iiii"}, // slot 18
    {E, "CustomEvent5", 'i', "iiii"}, // slot 17
    {E, "CustomEvent4", 'i', "iiii"}, // slot 16
    {E, "CustomEvent3", 'i', "iiii"}, // slot 15
    {E, "CustomEvent2", 'i', "iiii"}, // slot 14
    {E, "CustomEvent1", 'i', "iiii"}, // slot 13
    {E, "CustomEvent0", 'i', "iiii"}, // slot 12
    {F, "GetMissionState", 'i', "i", S},
    {F, "SetMissionState", 'v', "ii", S},
    {F, "SetSeason", 'v', "i", S},
    {F, "GetSeason", 'i', "", S},
    {F, "GetMoneySentToOrbit", 'i', "", S},
    {F, "SetPlayerSideColor", 'v', "ii", S},
    {F, "GetPlayerSideColor", 'i', "i", S},
    {F, "CreateGamePlayer", 'v', "iiis", S},
    {F, "EnableChooseMissionButton", 'v', "i", S},
    {F, "SetTimer", 'v', "ii", S},
    {F, "SetActivePlayerAndWorld", 'v', "ii", S},
    {F, "ForceKeepBitmapAfterStatistic", 'v', "", S},
    {F, "ForceCloseLoadProgress", 'v', "", S},
    {F, "ForceKeepLoadProgress", 'v', "i", S},
    {F, "LoadBase", 'v', "iii", S},
    {F, "LoadMission", 'v', "ii", S},
    {F, "GetCurrentMission", 'i', "", S},
    {F, "GetNextMission", 'i', "ii", S},
    {F, "AreMissionsActiveEq", 'i', "ii", S},
    {F, "AreMissionsEnabledEq", 'i', "ii", S},
    {F, "AreMissionsActive", 'i', "i", S},
    {F, "AreMissionsEnabled", 'i', "i", S},
    {F, "IsMissionActive", 'i', "i", S},
    {F, "IsMissionEnabled", 'i', "i", S},
    {F, "ActivateMissions", 'v', "ii", S},
    {F, "ActivateMissionsEq", 'v', "iii", S},
    {F, "EnableMissions", 'v', "ii", S},
    {F, "EnableMissionsEq", 'v', "iii", S},
    {F, "ActivateMission", 'v', "ii", S},
    {F, "EnableMission", 'v', "ii", S},
    {F, "RegisterMission", 'v', "isssiiiiii", S},
    {F, "RegisterMission", 'v', "isssiiiiiii", S},
    {F, "RegisterMission", 'v', "isssiiiiiiii", S},
    {F, "RegisterMission", 'v', "isssiiiiiiiii", S},
    {F, "RegisterMission", 'v', "isssiiiiiiiiii", S},
    {F, "GetCampaignTime", 'i', "", S},
    {E, "Timer7", 'v', ""},               // slot 11
    {E, "Timer6", 'v', ""},               // slot 10
    {E, "Timer5", 'v', ""},               // slot 9
    {E, "Timer4", 'v', ""},               // slot 8
    {E, "Timer3", 'v', ""},               // slot 7
    {E, "Timer2", 'v', ""},               // slot 6
    {E, "Timer1", 'v', ""},               // slot 5
    {E, "Timer0", 'v', ""},               // slot 4
    {E, "EnableNextMission", 'v', "iii"}, // slot 3
    {E, "EndMission", 'v', "ii"},         // slot 2
    {E, "EndingMission", 'v', "ii"},      // slot 1
    {E, "StartMission", 'v', "i"},        // slot 0
    {C, "$Destructor", 'i', ""},          // slot 2
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},
    End,
};
