// Built-in declarations of player, in construction order.
// Comments give the native index of a function and the slot of an event or command;
// the row kinds and type codes are explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// player
const BuiltinRow g_PlayerRows[] = {
    {F, "GetMaxDistance", 'i', "", D},                          // 458
    {F, "SetMaxDistance", 'v', "i", D},                         // 459
    {F, "IsAllowGiveUnits", 'i', "", D},                        // 460
    {F, "SetAllowGiveUnits", 'v', "i", D},                      // 461
    {F, "CreateUnitEx", 'x', "iiissssssi", D},                  // 462
    {F, "CreateUnitEx", 'x', "iiissssss", D},                   // 463
    {F, "GetMainEnemy", 'p', "", D},                            // 464
    {F, "GetMoneyFromFinishedMissions", 'i', "", D},            // 465
    {F, "IsNeutral", 'i', "p", D},                              // 466
    {F, "IsAlly", 'i', "p", D},                                 // 467
    {F, "IsEnemy", 'i', "p", D},                                // 468
    {F, "IsAlive", 'i', "", D},                                 // 469
    {F, "IsAllowGiveMoney", 'i', "", D},                        // 470
    {F, "SetAllowGiveMoney", 'v', "i", D},                      // 471
    {F, "GetMaxAttackFrequency", 'i', "", D},                   // 472
    {F, "SetMaxAttackFrequency", 'v', "i", D},                  // 473
    {F, "ClearPreferenceList", 'v', "", D},                     // 474
    {F, "AddToPreferenceList", 'v', "i", D},                    // 475
    {F, "ClearMainTargetList", 'v', "", D},                     // 476
    {F, "AddToMainTargetList", 'v', "x", D},                    // 477
    {F, "CopyResearches", 'v', "p", D},                         // 478
    {F, "EnableStatistics", 'v', "i", D},                       // 479
    {F, "LoadScript", 'v', "s", D},                             // 480
    {F, "SetNumberOfDefensiveHelicopterPlatoons", 'v', "i", D}, // 481
    {F, "SetNumberOfDefensiveShipPlatoons", 'v', "i", D},       // 482
    {F, "SetNumberOfDefensiveTankPlatoons", 'v', "i", D},       // 483
    {F, "SetNumberOfOffensiveHelicopterPlatoons", 'v', "i", D}, // 484
    {F, "SetNumberOfOffensiveShipPlatoons", 'v', "i", D},       // 485
    {F, "SetNumberOfOffensiveTankPlatoons", 'v', "i", D},       // 486
    {F, "SetMaxShipPlatoonSize", 'v', "i", D},                  // 487
    {F, "SetMaxHelicopterPlatoonSize", 'v', "i", D},            // 488
    {F, "SetMaxTankPlatoonSize", 'v', "i", D},                  // 489
    {F, "ChooseEnemy", 'v', "p", D},                            // 490
    {F, "RussianAttack", 'v', "x", D},                          // 491
    {F, "Attack", 'v', "x", D},                                 // 492
    {F, "Attack", 'v', "iii", D},                               // 493
    {F, "RussianAttack", 'v', "iii", D},                        // 494
    {F, "CreateDefaultUnit", 'v', "iii", D},                    // 495
    {F, "GetRace", 'i', "", D},                                 // 496
    {F, "CreateUnit", 'x', "iiissssss", D},                     // 497
    {F, "AddUnitToSpecialTab", 'v', "xii", D},                  // 498
    {F, "GetDefaultUnitsRecyclePercent", 'i', "", D},           // 499
    {F, "SetDefaultUnitsRecyclePercent", 'v', "i", D},          // 500
    {F, "GetBuildingTypeRecyclePercent", 'i', "i", D},          // 501
    {F, "SetBuildingTypeRecyclePercent", 'v', "ii", D},         // 502
    {F, "IsCommandDisabled", 'i', "i", D},                      // 503
    {F, "IsCommandEnabled", 'i', "i", D},                       // 504
    {F, "EnableCommand", 'v', "ii", D},                         // 505
    {F, "EnableBuilding", 'v', "si", D},                        // 506
    {F, "AddResearch", 'v', "s", D},                            // 507
    {F, "EnableResearch", 'v', "si", D},                        // 508
    {F, "SetSideColor", 'v', "i", D},                           // 509
    {F, "GetSideColor", 'i', "", D},                            // 510
    {F, "GetIFFNumber", 'i', "", D},                            // 511
    {F, "GetIFF", 'i', "", D},                                  // 512
    {F, "SetPointToQuarter", 'v', "iiii", D},                   // 513
    {F, "SetPointToAvoid", 'v', "iiii", D},                     // 514
    {F, "SetPointToGuard", 'v', "iiii", D},                     // 515
    {F, "SetPointToAssemble", 'v', "iiii", D},                  // 516
    {F, "GetMilitaryUnitsLimit", 'i', "", D},                   // 517
    {F, "SetMilitaryUnitsLimit", 'v', "i", D},                  // 518
    {F, "EnableMilitaryUnitsLimit", 'v', "i", D},               // 519
    {F, "EnableSendingToBase", 'v', "i", D},                    // 520
    {F, "GetMoneySentToOrbit", 'i', "", D},                     // 521
    {F, "GetMoneySentToBase", 'i', "", D},                      // 522
    {F, "GetMoneyCollectedByNow", 'i', "", D},                  // 523
    {F, "GetName", 's', "", D},                                 // 524
    {F, "SetName", 'v', "s", D},                                // 525
    {F, "DelayedLookAt", 'v', "iiiiiiii", D},                   // 526
    {F, "LookAt", 'v', "iiiiii", D},                            // 527
    {F, "Victory", 'v', "", D},                                 // 528
    {F, "Defeat", 'v', "", D},                                  // 529
    {F, "IsPointLocated", 'i', "ii", D},                        // 530
    {F, "IsPointLocated", 'i', "iii", D},                       // 531
    {F, "GetStartingPointY", 'i', "", D},                       // 532
    {F, "GetStartingPointX", 'i', "", D},                       // 533
    {F, "EnableAIFeatures2", 'v', "ii", D},                     // 534
    {F, "EnableAIFeatures", 'v', "ii", D},                      // 535
    {F, "EnableAI", 'v', "i", D},                               // 536
    {F, "GetNumberOfBuildings", 'i', "iii", D},                 // 537
    {F, "GetNumberOfBuildings", 'i', "i", D},                   // 538
    {F, "GetNumberOfBuildings", 'i', "", D},                    // 539
    {F, "GetNumberOfUnits", 'i', "iii", D},                     // 540
    {F, "GetNumberOfUnits", 'i', "i", D},                       // 541
    {F, "GetNumberOfUnits", 'i', "", D},                        // 542
    {F, "GiveTo", 'v', "px", D},                                // 543
    {F, "GiveAllBuildingsTo", 'v', "piii", D},                  // 544
    {F, "GiveAllBuildingsTo", 'v', "p", D},                     // 545
    {F, "GiveAllUnitsTo", 'v', "piii", D},                      // 546
    {F, "GiveAllUnitsTo", 'v', "p", D},                         // 547
    {F, "GetScriptUnit", 'x', "i", D},                          // 548
    {F, "SetScriptUnit", 'v', "ixi", D},                        // 549
    {F, "SetScriptUnit", 'v', "ix", D},                         // 550
    {F, "GetScriptData", 'i', "i", D},                          // 551
    {F, "SetScriptData", 'v', "ii", D},                         // 552
    {F, "SetAlly", 'v', "p", D},                                // 553
    {F, "SetNeutral", 'v', "p", D},                             // 554
    {F, "SetEnemy", 'v', "p", D},                               // 555
    {F, "GetMoney", 'i', "", D},                                // 556
    {F, "SetMoney", 'v', "i", D},                               // 557
    {F, "AddMoney", 'v', "i", D},                               // 558
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},            // 559
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},               // 560
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},              // 561
    {C, "$Destructor", 'i', ""},                                // slot 2
    End,
};
