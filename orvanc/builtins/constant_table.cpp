// Built-in named constants: the groups, and the groups that each owner holds,
// in registration order.
#include "builtintables.h"

namespace {

// Groups are bit flags that combine with OR, so findTargetAnyUnit is 0x1|0x2|0x4|0x8 = 0xF and
// covers the four unit kinds but not wall, ruin or the 0x40 flag. These groups have internal
// linkage; only the g_ run lists and command tables below are visible to the walker through
// builtintables.h.
const BuiltinConstant kTargetKind[] = {
    {"findTargetWaterUnit", 0x1},     {"findTargetFlyingUnit", 0x2},
    {"findTargetNormalUnit", 0x4},    {"findTargetBuildingUnit", 0x8},
    {"findTargetAnyUnit", 0xF},       {"findTargetWall", 0x10},
    {"findTargetBuildingRuin", 0x20}, {"findTargetNotTunnelEntranceAndTeleport", 0x40},
};

const BuiltinConstant kTargetRelation[] = {
    {"findEnemyUnit", 0x1},
    {"findAllyUnit", 0x2},
    {"findNeutralUnit", 0x4},
    {"findOurUnit", 0x8},
};

const BuiltinConstant kTargetChoice[] = {
    {"findNearestUnit", 0x1},  {"findWeakestUnit", 0x2},  {"findStrongestUnit", 0x4},
    {"findDisabledUnit", 0x8}, {"findSickestUnit", 0x10},
};

const BuiltinConstant kDestination[] = {
    {"findDestinationCivilUnit", 0x1},    {"findDestinationArmedUnit", 0x2},
    {"findDestinationRepairerUnit", 0x4}, {"findDestinationSupplyUnit", 0x8},
    {"findDestinationAnyUnit", 0xF},
};

// Plain enumerations count up from 0 and are not meant to be ORed.
const BuiltinConstant kRange[] = {
    {"notInRange", 0},    {"inRangeBadAngleAlpha", 1}, {"inRangeBadAngleBeta", 2},
    {"inRangeBadHit", 3}, {"inRangeGoodHit", 4},
};

const BuiltinConstant kEndOfFire[] = {
    {"endCannonFireNoTarget", 0},
    {"endCannonFireNotInRange", 1},
    {"endCannonFireNoAmmo", 2},
};

const BuiltinConstant kCannonType[] = {
    {"cannonTypeLaser", 0},       {"cannonTypeLaserSDI", 1},        {"cannonTypeElectric", 2},
    {"cannonTypeMachine", 3},     {"cannonTypeCannon", 4},          {"cannonTypeRocket", 5},
    {"cannonTypeAutoRocket", 6},  {"cannonTypeBallisticRocket", 7}, {"cannonTypeSonic", 8},
    {"cannonTypeAntiRocket", 9},  {"cannonTypeDropBomb", 10},       {"cannonTypeBomb", 11},
    {"cannonTypeIon", 12},        {"cannonTypePlasma", 13},         {"cannonTypeSuperPlasma", 14},
    {"cannonTypeEarthquake", 15},
};

// A group may appear in several owners' run lists: kBuildingType is listed by unit and mission, so
// an edited or added row shows up in both.
const BuiltinConstant kBuildingType[] = {
    {"buildingNormal", 0},
    {"buildingPowerPlant", 1},
    {"buildingSolarPower", 2},
    {"buildingEnergyTransmitter", 3},
    {"buildingEnergyBattery", 4},
    {"buildingBase", 5},
    {"buildingFactory", 6},
    {"buildingWaterBase", 7},
    {"buildingSupplyCenter", 8},
    {"buildingMine", 9},
    {"buildingRefinery", 10},
    {"buildingResourceTransportBase", 11},
    {"buildingResearchCenter", 12},
    {"buildingHeadquater", 13},
    {"buildingBBC", 14},
    {"buildingPlasmaControl", 15},
    {"buildingTeleport", 16},
    {"buildingSDIDefence", 17},
    {"buildingShadowTower", 18},
    {"buildingRadar", 19},
    {"buildingSilos", 20},
    {"buildingPlasmaCannon", 21},
    {"buildingGenerator", 22},
    {"buildingSolarBattery", 23},
    {"buildingWeatherControl", 24},
    {"buildingTunnelEntrance", 25},
    {"buildingCopula", 26},
    {"buildingLaserWall", 27},
    {"buildingSpaceStation", 28},
    {"buildingTransportCenter", 29},
    {"buildingRecycleCenter", 30},
    {"buildingMinningRefinery", 31},
    {"buildingMinningResourceTransportBase", 32},
    {"buildingBaseFactory", 33},
    {"buildingBadRaceBuilding", 34},
    {"buildingWaitingForCopulaOpen", 35},
    {"buildingTransportedDown", 36},
};

const BuiltinConstant kArtefact[] = {
    {"artefactRegenerateHP", 0x1},
    {"artefactRegenerateTemperature", 0x2},
    {"artefactRegenerateElectronics", 0x4},
    {"artefactRegenerateShield", 0x8},
    {"artefactRegenerateExternalAmmo", 0x10},
    {"artefactRegenerateEnergyAmmo", 0x20},
    {"artefactGiveShieldGenerator", 0x40},
    {"artefactGiveMoney", 0x80},
    {"artefactShowMap", 0x100},
    {"artefactSpecialAI", 0x8000},
};

const BuiltinConstant kBuildType[] = {
    {"buildNone", 0},         {"buildBuilding", 1},    {"buildWall", 2},
    {"buildTrench", 3},       {"buildFlatTerrain", 4}, {"buildWideBridge", 5},
    {"buildNarrowBridge", 6}, {"buildWideTunnel", 7},  {"buildNarrowTunnel", 8},
};

const BuiltinConstant kPlatoonFlag[] = {
    {"platoonHQDefense", 0x40000000},
    {"platoonKeepFormation", 0x20000000},
    {"platoonFreeUnits", 0x10000000},
};

const BuiltinConstant kPlatoonType[] = {
    {"typeHelicopters", 1},
    {"typeTanks", 2},
    {"typeShips", 4},
};

// Shared by object, player and mission; each of those owners registers its own copy of these three
// names.
const BuiltinConstant kRace[] = {
    {"raceUCS", 1},
    {"raceED", 2},
    {"raceLC", 3},
};

// Rows need not be in value order: volumeTrack (0) follows volumeFX (1), and constants are visited
// in row order, not sorted by value.
const BuiltinConstant kVolume[] = {
    {"volumeFX", 1},        {"volumeTrack", 0},     {"volumeUnitTalk", 2},
    {"volumeBaseTalks", 3}, {"volumeInterface", 4}, {"volumeEnvironment", 5},
};

const BuiltinConstant kCampaignPlayer[] = {
    {"playerLocal", 0},
    {"playerAI", 1},
};

const BuiltinConstant kMissionState[] = {
    {"stateAvailable", 0},
    {"stateFailed", 2},
    {"stateSkiped", 3},
    {"stateAccomplished", 1},
};

const BuiltinConstant kDialogLock[] = {
    {"lockResearchDialog", 1},
    {"lockConstructionDialog", 2},
    {"lockUpgradeWeaponDialog", 4},
};

// The combined masks are unions of the single bits above. aiBuildBuildings 0x7080C90 =
// 0x4000000|0x2000000|0x1000000|0x80000|0x800|0x400|0x80|0x10, and aiBuildSpecialUnits 0xF8000 =
// 0x80000|0x40000|0x20000|0x10000|0x8000. aiEverything sets every bit except 0x1, 0x4 and 0x8, so
// it also includes aiRejectAlliance and aiDefenseTowers.
const BuiltinConstant kComputerPlayer[] = {
    {"aiBuildMiningBuildings", 0x10},
    {"aiBuildMiningUnits", 0x20},
    {"aiControlMiningUnits", 0x40},
    {"aiBuildSupplyBuildings", 0x80},
    {"aiBuildSupplyUnits", 0x100},
    {"aiControlSupplyUnits", 0x200},
    {"aiBuildPowerBuildings", 0x400},
    {"aiBuildResearchBuildings", 0x800},
    {"aiControlResearches", 0x1000},
    {"aiControlDefense", 0x2000},
    {"aiControlOffense", 0x4000},
    {"aiBuildBuilders", 0x8000},
    {"aiBuildRepairers", 0x10000},
    {"aiBuildShadows", 0x20000},
    {"aiBuildScreamers", 0x40000},
    {"aiBuildSuperAttack", 0x80000},
    {"aiEnabled", 0x100000},
    {"aiBuildTanks", 0x200000},
    {"aiBuildShips", 0x400000},
    {"aiBuildHelicopters", 0x800000},
    {"aiBuildCivilFactory", 0x1000000},
    {"aiBuildMilitaryFactory", 0x2000000},
    {"aiBuildShipyard", 0x4000000},
    {"aiBuildBuildings", 0x7080C90},
    {"aiBuildSpecialUnits", 0xF8000},
    {"aiRush", 0x10000000},
    {"aiUpgradeCannons", 0x20000000},
    {"aiEverything", i32(0xFFFFFFF2u)}, // -14
    {"aiDefenseTowers", 0x40000000},
    {"aiRejectAlliance", i32(0x80000000u)}, // -2147483648
};

// ai2CaptureSpecialTarget must stay the last row: player's run takes only the first 8 rows, so
// moving it or inserting a row before it changes which constant player lacks.
const BuiltinConstant kSecondComputerPlayer[] = {
    {"ai2BuildingTowers", 0x2},
    {"ai2BuildFromStartingPoint", 0x4},
    {"ai2BuildSappers", 0x8},
    {"ai2ChooseEnemy", 0x10},
    {"ai2NeutralAI", 0x20},
    {"ai2BNSendResult", i32(0x80000000u)}, // -2147483648
    {"ai2UseBuildingShields", 0x40},
    {"ai2UseUnitShields", 0x80},
    {"ai2CaptureSpecialTarget", 0x400},
};

const BuiltinConstant kShowArea[] = {
    {"showAreaPassives", 1},
    {"showAreaBuildings", 2},
    {"showAreaUnits", 4},
};

const BuiltinConstant kSpecialArtefact[] = {
    {"artefactSpecialAIOther", 0},
    {"artefactSpecialAINewAreaLocation", 1},
    {"artefactSpecialAIEnemyMainBaseLocation", 2},
};

// chassisAny 0xFF sets all low eight bits, a superset of the four chassis bits 0x1 through 0x8.
const BuiltinConstant kChassis[] = {
    {"chassisTank", 0x1},       {"chassisAmphibianTank", 0x2}, {"chassisShip", 0x4},
    {"chassisHelicopter", 0x8}, {"chassisAny", 0xFF},
};

// unitAny 0xFFF00 covers the twelve bits 0x100 through 0x80000, which include every unit kind of
// this group.
const BuiltinConstant kUnitKind[] = {
    {"unitMiner", 0x100},     {"unitBuilder", 0x200},    {"unitHarvester", 0x400},
    {"unitSupplier", 0x800},  {"unitFake", 0x1000},      {"unitArmed", 0x2000},
    {"unitShadow", 0x4000},   {"unitScreamer", 0x8000},  {"unitObserver", 0x10000},
    {"unitCarrier", 0x20000}, {"unitRepairer", 0x40000}, {"unitTransporter", 0x40000},
    {"unitAny", 0xFFF00},
};

const BuiltinConstant kGoal[] = {
    {"goalAchieved", 1},
    {"goalNotAchieved", 0},
    {"goalFailed", 2},
};

const BuiltinConstant kTerrainType[] = {
    {"terrainTypeWinter", 0},   {"terrainTypeEarlySpring", 1}, {"terrainTypeSpring", 2},
    {"terrainTypeSummer", 3},   {"terrainTypeDesert", 4},      {"terrainTypeVulcanos", 5},
    {"terrainTypeLavaPits", 6}, {"terrainTypeMoon", 7},
};

// Wraps a whole group as one table run. N is deduced from the array, so adding a row to a group
// updates every owner's count without further edits.
template <int N> constexpr ConstantRun Run(const BuiltinConstant (&group)[N]) {
    return {eRunTable, group, N};
}

// Carries no rows or count; the walker expands it into the command numbers derived from
// $CommandObject's commands, followed by the exceptions and extras below.
constexpr ConstantRun kCommands = {eRunCommands};
// Closes every run list; the walker reads runs until it meets this kind, so each g_ list below
// must end with it.
constexpr ConstantRun kEnd = {eRunEnd};

} // namespace

// Each owner's list gives its groups in registration order. The owner is tied to its list by the
// g_##id##Constants name that builtinowners.h marks with Yes.
const ConstantRun g_CommandObjectConstants[] = {
    Run(kTargetKind), Run(kTargetRelation), Run(kTargetChoice), Run(kDestination),
    Run(kRange),      Run(kEndOfFire),      Run(kCannonType),   kEnd,
};

const ConstantRun g_UnitConstants[] = {
    Run(kBuildingType),
    Run(kArtefact),
    kEnd,
};

const ConstantRun g_BuilderConstants[] = {
    Run(kBuildType),
    kEnd,
};

const ConstantRun g_PlatoonConstants[] = {
    Run(kPlatoonFlag),
    Run(kPlatoonType),
    kEnd,
};

const ConstantRun g_ObjectConstants[] = {
    Run(kRace),
    Run(kVolume),
    kEnd,
};

const ConstantRun g_CampaignConstants[] = {
    Run(kCampaignPlayer),
    Run(kMissionState),
    Run(kDialogLock),
    kEnd,
};

// Written out by hand instead of through Run, so the count 8 stays fixed however
// kSecondComputerPlayer grows.
const ConstantRun g_PlayerConstants[] = {
    Run(kRace),
    Run(kComputerPlayer),
    {eRunTable, kSecondComputerPlayer, 8}, // all but ai2CaptureSpecialTarget
    kCommands,
    kEnd,
};

// The position of kCommands fixes where the command numbers fall in mission's order: after the
// artefact flags and before kDialogLock. Mission lists the full kSecondComputerPlayer, unlike
// player.
const ConstantRun g_MissionConstants[] = {
    Run(kRace),
    Run(kShowArea),
    Run(kComputerPlayer),
    Run(kSecondComputerPlayer),
    Run(kSpecialArtefact),
    Run(kArtefact),
    kCommands,
    Run(kDialogLock),
    Run(kBuildingType),
    Run(kChassis),
    Run(kUnitKind),
    Run(kGoal),
    Run(kTerrainType),
    kEnd,
};

// A command whose slot appears here gets this name instead of "command" + its own name, given in
// the trailing comment. For example, slot 62 yields commandRotatePlatoonLeft rather than the
// default built from RotateLeft. Slots are compared with the derived command numbers, which start
// at kFirstCommandConstantSlot (5).
const CommandConstantException g_CommandConstantExceptions[] = {
    {62, "commandRotatePlatoonLeft"},                  // RotateLeft
    {63, "commandRotatePlatoonRight"},                 // RotateRigth
    {134, "commandScriptPlayerSpecialBuildNextAngle"}, // SpecialNextAngle
    {135,
     "commandScriptPlayerSpecialSetRepaintSideColorDialog"}, // SpecialSetRepaintSideColorDialog
    {136, "commandScriptPlayerSpecialChangeUnitsScript"},    // SpecialChangeUnitsScript
    {137,
     "commandScriptPlayerSpecialShowTransporterAutoGetPoint"}, // SpecialShowTransporterAutoGetPoint
    {138,
     "commandScriptPlayerSpecialShowTransporterAutoPutPoint"}, // SpecialShowTransporterAutoPutPoint
};
// Derived from the array size, so it is 7 and follows any row added or removed.
const int g_CommandConstantExceptionCount =
    sizeof(g_CommandConstantExceptions) / sizeof(g_CommandConstantExceptions[0]);

// Visited after the derived command numbers, in row order, so 300 comes before 299. The spy rows
// follow 314 + player number, e.g. SpyPlayer15 = 329.
const BuiltinConstant g_ExtraCommandConstants[] = {
    {"commandBuildingSuperAttack", 288},      {"commandSoldBuilding", 300},
    {"commandAutodestruction", 299},          {"commandBuildingCreateRain", 303},
    {"commandBuildingCreateSnow", 304},       {"commandBuildingCreateRainStorm", 305},
    {"commandBuildingCreateMeteorRain", 306}, {"commandBuildingCreateWind", 307},
    {"commandBuildingRemoveCloud", 308},      {"commandBuildingSpyPlayer0", 314},
    {"commandBuildingSpyPlayer1", 315},       {"commandBuildingSpyPlayer2", 316},
    {"commandBuildingSpyPlayer3", 317},       {"commandBuildingSpyPlayer4", 318},
    {"commandBuildingSpyPlayer5", 319},       {"commandBuildingSpyPlayer6", 320},
    {"commandBuildingSpyPlayer7", 321},       {"commandBuildingSpyPlayer8", 322},
    {"commandBuildingSpyPlayer9", 323},       {"commandBuildingSpyPlayer10", 324},
    {"commandBuildingSpyPlayer11", 325},      {"commandBuildingSpyPlayer12", 326},
    {"commandBuildingSpyPlayer13", 327},      {"commandBuildingSpyPlayer14", 328},
    {"commandBuildingSpyPlayer15", 329},
};
// Derived the same way; the 9 single rows plus 16 spy rows give 25.
const int g_ExtraCommandConstantCount =
    sizeof(g_ExtraCommandConstants) / sizeof(g_ExtraCommandConstants[0]);
