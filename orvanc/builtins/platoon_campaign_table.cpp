// Built-in declarations of platoon and campaign, in construction order.
// Comments give the native index of a function and the slot of an event or command;
// the row kinds and type codes are explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// platoon
const BuiltinRow g_PlatoonRows[] = {
    {F, "GetType", 'i', ""},                         // 329
    {F, "SwapUnits", 'v', "ii"},                     // 330
    {F, "Turn", 'v', "i"},                           // 331
    {F, "EnableFeatures", 'v', "ii"},                // 332
    {F, "InPlatoon", 'i', "u"},                      // 333
    {F, "SetLeader", 'v', "i"},                      // 334
    {F, "GetPositionY", 'i', "i"},                   // 335
    {F, "GetPositionX", 'i', "i"},                   // 336
    {F, "SetPosition", 'v', "iii"},                  // 337
    {F, "GetUnit", 'q', "i"},                        // 338
    {F, "GetUnitsCount", 'i', ""},                   // 339
    {F, "GetCannonAngleToPoint", 'i', "iiiii"},      // 340
    {F, "GetCannonAngleToTarget", 'i', "iiu"},       // 341
    {F, "ClearAttacker", 'v', "i"},                  // 342
    {F, "GetAttacker", 'u', "i"},                    // 343
    {F, "IsFrozen", 'i', ""},                        // 344
    {F, "GetLocationZ", 'i', ""},                    // 345
    {F, "GetLocationY", 'i', ""},                    // 346
    {F, "GetLocationX", 'i', ""},                    // 347
    {F, "CallTurnToAngle", 'v', "ii"},               // 348
    {F, "CallStopMoving", 'v', ""},                  // 349
    {F, "IsMoving", 'i', ""},                        // 350
    {F, "CallMoveToPoint", 'v', "iii"},              // 351
    {F, "RemoveUnitFromPlatoon", 'v', "u"},          // 352
    {F, "AddUnitToPlatoon", 'v', "u"},               // 353
    {F, "CanCannonFireToGround", 'i', "ii"},         // 354
    {F, "CanCannonFireToAircraft", 'i', "ii"},       // 355
    {F, "CannonRequiresSupply", 'i', "i"},           // 356
    {F, "SetLightsMode", 'v', "ii"},                 // 357
    {F, "SendSupplyRequest", 'v', "i"},              // 358
    {F, "StopCannonFire", 'v', "ii"},                // 359
    {F, "SetCannonFireMode", 'v', "iii"},            // 360
    {F, "IsPointInCannonRange", 'i', "iiiii"},       // 361
    {F, "IsTargetInCannonRange", 'i', "iiu"},        // 362
    {F, "CannonFireGround", 'v', "iiiiii"},          // 363
    {F, "CannonFireToTarget", 'v', "iiui"},          // 364
    {F, "GetCannonSightRange", 'i', "ii"},           // 365
    {F, "GetCannonShootRange", 'i', "ii"},           // 366
    {F, "GetCannonType", 'i', "ii"},                 // 367
    {F, "GetCannonsCount", 'i', "i"},                // 368
    {F, "Dispose", 'v', ""},                         // 369
    {F, "KeepFormation", 'v', "i"},                  // 370
    {F, "FindClosestEnemyEx", 'u', "ii"},            // 371
    {F, "FindClosestEnemy", 'u', "i"},               // 372
    {F, "EndEnumTargetsArray", 'v', "i"},            // 373
    {F, "GetNextTarget", 'u', "i"},                  // 374
    {F, "StartEnumTargetsArray", 'i', "i"},          // 375
    {F, "GetTargetsCount", 'i', "i"},                // 376
    {F, "SortFoundTargetsArray", 'v', "i"},          // 377
    {F, "BuildTargetsArray", 'v', "iiii"},           // 378
    {F, "FindTarget", 'u', "iiiii"},                 // 379
    {F, "HaveShadow", 'i', ""},                      // 380
    {F, "HaveScreamer", 'i', ""},                    // 381
    {F, "HaveRadar", 'i', ""},                       // 382
    {F, "HaveBanner", 'i', ""},                      // 383
    {F, "DistanceTo", 'i', "ii", D},                 // 384
    {F, "GetWorldBottom", 'i', ""},                  // 385
    {F, "GetWorldRight", 'i', ""},                   // 386
    {F, "GetWorldTop", 'i', ""},                     // 387
    {F, "GetWorldLeft", 'i', ""},                    // 388
    {F, "IsVisible", 'i', "u"},                      // 389
    {F, "IsAlliance", 'i', "u"},                     // 390
    {F, "IsNeutral", 'i', "u"},                      // 391
    {F, "IsEnemy", 'i', "u"},                        // 392
    {F, "GetPlayerSideColor", 'i', "", D},           // 393
    {F, "GetSideColor", 'i', "", D},                 // 394
    {F, "NextCommand", 'v', "i"},                    // 395
    {F, "SetCannon", 'v', "iiu"},                    // 396
    {F, "SetAllCannons", 'v', "u"},                  // 397
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook}, // 398
    End,
};

// campaign
const BuiltinRow g_CampaignRows[] = {
    {E, "CustomEvent7", 'i', "iiii"},                 // slot 19
    {E, "CustomEvent6", 'i', "iiii"},                 // slot 18
    {E, "CustomEvent5", 'i', "iiii"},                 // slot 17
    {E, "CustomEvent4", 'i', "iiii"},                 // slot 16
    {E, "CustomEvent3", 'i', "iiii"},                 // slot 15
    {E, "CustomEvent2", 'i', "iiii"},                 // slot 14
    {E, "CustomEvent1", 'i', "iiii"},                 // slot 13
    {E, "CustomEvent0", 'i', "iiii"},                 // slot 12
    {F, "GetMissionState", 'i', "i", S},              // 421
    {F, "SetMissionState", 'v', "ii", S},             // 422
    {F, "SetSeason", 'v', "i", S},                    // 423
    {F, "GetSeason", 'i', "", S},                     // 424
    {F, "GetMoneySentToOrbit", 'i', "", S},           // 425
    {F, "SetPlayerSideColor", 'v', "ii", S},          // 426
    {F, "GetPlayerSideColor", 'i', "i", S},           // 427
    {F, "CreateGamePlayer", 'v', "iiis", S},          // 428
    {F, "EnableChooseMissionButton", 'v', "i", S},    // 429
    {F, "SetTimer", 'v', "ii", S},                    // 430
    {F, "SetActivePlayerAndWorld", 'v', "ii", S},     // 431
    {F, "ForceKeepBitmapAfterStatistic", 'v', "", S}, // 432
    {F, "ForceCloseLoadProgress", 'v', "", S},        // 433
    {F, "ForceKeepLoadProgress", 'v', "i", S},        // 434
    {F, "LoadBase", 'v', "iii", S},                   // 435
    {F, "LoadMission", 'v', "ii", S},                 // 436
    {F, "GetCurrentMission", 'i', "", S},             // 437
    {F, "GetNextMission", 'i', "ii", S},              // 438
    {F, "AreMissionsActiveEq", 'i', "ii", S},         // 439
    {F, "AreMissionsEnabledEq", 'i', "ii", S},        // 440
    {F, "AreMissionsActive", 'i', "i", S},            // 441
    {F, "AreMissionsEnabled", 'i', "i", S},           // 442
    {F, "IsMissionActive", 'i', "i", S},              // 443
    {F, "IsMissionEnabled", 'i', "i", S},             // 444
    {F, "ActivateMissions", 'v', "ii", S},            // 445
    {F, "ActivateMissionsEq", 'v', "iii", S},         // 446
    {F, "EnableMissions", 'v', "ii", S},              // 447
    {F, "EnableMissionsEq", 'v', "iii", S},           // 448
    {F, "ActivateMission", 'v', "ii", S},             // 449
    {F, "EnableMission", 'v', "ii", S},               // 450
    {F, "RegisterMission", 'v', "isssiiiiii", S},     // 451
    {F, "RegisterMission", 'v', "isssiiiiiii", S},    // 452
    {F, "RegisterMission", 'v', "isssiiiiiiii", S},   // 453
    {F, "RegisterMission", 'v', "isssiiiiiiiii", S},  // 454
    {F, "RegisterMission", 'v', "isssiiiiiiiiii", S}, // 455
    {F, "GetCampaignTime", 'i', "", S},               // 456
    {E, "Timer7", 'v', ""},                           // slot 11
    {E, "Timer6", 'v', ""},                           // slot 10
    {E, "Timer5", 'v', ""},                           // slot 9
    {E, "Timer4", 'v', ""},                           // slot 8
    {E, "Timer3", 'v', ""},                           // slot 7
    {E, "Timer2", 'v', ""},                           // slot 6
    {E, "Timer1", 'v', ""},                           // slot 5
    {E, "Timer0", 'v', ""},                           // slot 4
    {E, "EnableNextMission", 'v', "iii"},             // slot 3
    {E, "EndMission", 'v', "ii"},                     // slot 2
    {E, "EndingMission", 'v', "ii"},                  // slot 1
    {E, "StartMission", 'v', "i"},                    // slot 0
    {C, "$Destructor", 'i', ""},                      // slot 2
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},  // 457
    End,
};
