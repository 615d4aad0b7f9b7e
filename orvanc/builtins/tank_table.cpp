// Built-in declarations of civil, tank and the classes derived from tank, in construction order.
// Comments give the native index of a function and the slot of an event or command;
// the row kinds and type codes are explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// civil
const BuiltinRow g_CivilRows[] = {
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook}, // 129
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},    // 130
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},   // 131
    End,
};

// tank
const BuiltinRow g_TankRows[] = {
    {F, "GetAmmoCount", 'i', ""},                    // 132
    {F, "HaveCannonsMissingAmmo", 'i', ""},          // 133
    {F, "CanCannonTurnFullAngle", 'i', "i"},         // 134
    {F, "GetCannonAngleToPoint", 'i', "iiii"},       // 135
    {F, "GetCannonAngleToTarget", 'i', "iu"},        // 136
    {F, "CanCannonFireToGround", 'i', "i", D},       // 137
    {F, "CanCannonFireToAircraft", 'i', "i", D},     // 138
    {F, "CannonRequiresSupply", 'i', "i", D},        // 139
    {F, "StopCannonFire", 'v', "i"},                 // 140
    {F, "SetCannonFireMode", 'v', "ii"},             // 141
    {F, "IsPointInCannonRange", 'i', "iiii"},        // 142
    {F, "IsTargetInCannonRange", 'i', "iu"},         // 143
    {F, "CannonFireGround", 'v', "iiiii"},           // 144
    {F, "CannonFireToTarget", 'v', "iui"},           // 145
    {F, "GetCannonSightRange", 'i', "i"},            // 146
    {F, "GetCannonShootRange", 'i', "i"},            // 147
    {F, "GetCannonType", 'i', "i"},                  // 148
    {F, "GetCannonsCount", 'i', ""},                 // 149
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook}, // 150
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},    // 151
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},   // 152
    End,
};

// aircraft
const BuiltinRow g_AircraftRows[] = {
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook}, // 153
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},    // 154
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},   // 155
    End,
};

// sapper
const BuiltinRow g_SapperRows[] = {
    {F, "IsCurrentMineLineAndPoints", 'i', ""},      // 156
    {F, "IsCurrentMineAreaFar", 'i', ""},            // 157
    {F, "IsCurrentMineAreaMedium", 'i', ""},         // 158
    {F, "IsCurrentMineAreaClose", 'i', ""},          // 159
    {F, "IsCurrentMineArea", 'i', ""},               // 160
    {F, "NextMinePoint", 'i', ""},                   // 161
    {F, "GetCurrMinePointZ", 'i', ""},               // 162
    {F, "GetCurrMinePointY", 'i', ""},               // 163
    {F, "GetCurrMinePointX", 'i', ""},               // 164
    {F, "HaveMinePoints", 'i', ""},                  // 165
    {F, "ResetMinePoints", 'v', ""},                 // 166
    {F, "AddMinePoint", 'i', "iii"},                 // 167
    {F, "AddMineLine", 'i', "iiiiii"},               // 168
    {F, "AddMineAreaFar", 'i', "iiiiii"},            // 169
    {F, "AddMineAreaMedium", 'i', "iiiiii"},         // 170
    {F, "AddMineAreaClose", 'i', "iiiiii"},          // 171
    {F, "IsGoodPointForMine", 'i', "iii"},           // 172
    {F, "GetMinesCount", 'i', ""},                   // 173
    {F, "HaveMines", 'i', ""},                       // 174
    {F, "IsPuttingMine", 'i', ""},                   // 175
    {F, "CallPutMine", 'v', ""},                     // 176
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook}, // 177
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},    // 178
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},   // 179
    End,
};

// harvester
const BuiltinRow g_HarvesterRows[] = {
    {F, "FindHarvesterTransportBaseBuilding", 'u', ""}, // 180
    {F, "FindHarvesterRefineryBuilding", 'u', ""},      // 181
    {F, "GetFoundResourceZ", 'i', ""},                  // 182
    {F, "GetFoundResourceY", 'i', ""},                  // 183
    {F, "GetFoundResourceX", 'i', ""},                  // 184
    {F, "FindResource", 'i', ""},                       // 185
    {F, "HaveSomeResources", 'i', ""},                  // 186
    {F, "HaveFullResources", 'i', ""},                  // 187
    {F, "GetHarvesterBuildingPutLocationZ", 'i', ""},   // 188
    {F, "GetHarvesterBuildingPutLocationY", 'i', ""},   // 189
    {F, "GetHarvesterBuildingPutLocationX", 'i', ""},   // 190
    {F, "InvalidateCurrentHarvestPoint", 'v', ""},      // 191
    {F, "SetCurrentHarvestPoint", 'v', "iii"},          // 192
    {F, "GetHarvesterBuilding", 'u', ""},               // 193
    {F, "SetHarvesterBuilding", 'i', "u"},              // 194
    {F, "IsPuttingResource", 'i', ""},                  // 195
    {F, "IsHarvesting", 'i', ""},                       // 196
    {F, "CallPutResource", 'v', ""},                    // 197
    {F, "CallHarvest", 'v', ""},                        // 198
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},    // 199
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},       // 200
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},      // 201
    End,
};

// carrier
const BuiltinRow g_CarrierRows[] = {
    {F, "FindSingleContainer", 'u', ""},                // 202
    {F, "FindContainerTransportBaseBuilding", 'u', ""}, // 203
    {F, "FindContainerRefineryBuilding", 'u', ""},      // 204
    {F, "FindContainerMineBuilding", 'u', ""},          // 205
    {F, "GetContainerTakeLocationZ", 'i', "iii"},       // 206
    {F, "GetContainerTakeLocationY", 'i', "iii"},       // 207
    {F, "GetContainerTakeLocationX", 'i', "iii"},       // 208
    {F, "GetDestinationBuildingPutLocationZ", 'i', ""}, // 209
    {F, "GetDestinationBuildingPutLocationY", 'i', ""}, // 210
    {F, "GetDestinationBuildingPutLocationX", 'i', ""}, // 211
    {F, "GetDestinationBuilding", 'u', ""},             // 212
    {F, "SetDestinationBuilding", 'i', "u"},            // 213
    {F, "GetSourceBuildingTakeLocationZ", 'i', ""},     // 214
    {F, "GetSourceBuildingTakeLocationY", 'i', ""},     // 215
    {F, "GetSourceBuildingTakeLocationX", 'i', ""},     // 216
    {F, "GetSourceBuilding", 'u', ""},                  // 217
    {F, "SetSourceBuilding", 'i', "u"},                 // 218
    {F, "HaveContainer", 'i', ""},                      // 219
    {F, "IsPuttingContainer", 'i', ""},                 // 220
    {F, "IsGettingContainer", 'i', ""},                 // 221
    {F, "CallGetSingleContainer", 'v', "iii"},          // 222
    {F, "CallPutContainer", 'v', ""},                   // 223
    {F, "CallGetContainer", 'v', ""},                   // 224
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},    // 225
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},       // 226
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},      // 227
    End,
};

// repairer
const BuiltinRow g_RepairerRows[] = {
    {F, "SetUpgradeShield", 'v', "i"},                 // 228
    {F, "SetUpgradeChasis", 'v', "i"},                 // 229
    {F, "SetUpgradeWeapons", 'v', "i"},                // 230
    {F, "SetRepaintSideColor", 'i', "i"},              // 231
    {F, "GetOperateOnTargetLocationZ", 'i', "u"},      // 232
    {F, "GetOperateOnTargetLocationY", 'i', "u"},      // 233
    {F, "GetOperateOnTargetLocationX", 'i', "u"},      // 234
    {F, "IsGoodPointForOperateOnTarget", 'i', "uiii"}, // 235
    {F, "IsInGoodPointForOperateOnTarget", 'i', "u"},  // 236
    {F, "CanBeUpgraded", 'i', "u"},                    // 237
    {F, "CanBeRepainted", 'i', "u"},                   // 238
    {F, "CanBeConverted", 'i', "u"},                   // 239
    {F, "CanBeRepaired", 'i', "u"},                    // 240
    {F, "CanUpgrade", 'i', ""},                        // 241
    {F, "CanRepaint", 'i', ""},                        // 242
    {F, "CanConvertHealthyBuildings", 'i', ""},        // 243
    {F, "CanConvertHealthyTanks", 'i', ""},            // 244
    {F, "CanConvertBuildings", 'i', ""},               // 245
    {F, "CanConvertTanks", 'i', ""},                   // 246
    {F, "CanRepairBuildings", 'i', ""},                // 247
    {F, "CanRepairTanks", 'i', ""},                    // 248
    {F, "IsUpgrading", 'i', ""},                       // 249
    {F, "IsRepainting", 'i', ""},                      // 250
    {F, "IsConverting", 'i', ""},                      // 251
    {F, "IsRepairing", 'i', ""},                       // 252
    {F, "CallUpgrade", 'v', "u"},                      // 253
    {F, "CallRepaint", 'v', "ui"},                     // 254
    {F, "CallConvert", 'v', "u"},                      // 255
    {F, "CallRepair", 'v', "u"},                       // 256
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},   // 257
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},      // 258
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},     // 259
    End,
};

// supplier
const BuiltinRow g_SupplierRows[] = {
    {F, "FindSupplyCenter", 'u', ""},                 // 260
    {F, "CheckCurrentPutSupplyLocation", 'v', ""},    // 261
    {F, "IsInGoodCurrentPutSupplyLocation", 'i', ""}, // 262
    {F, "GetCurrentPutSupplyPositionZ", 'i', ""},     // 263
    {F, "GetCurrentPutSupplyPositionY", 'i', ""},     // 264
    {F, "GetCurrentPutSupplyPositionX", 'i', ""},     // 265
    {F, "NextObjectForSupply", 'i', ""},              // 266
    {F, "WasCurrentObjectSupplied", 'i', ""},         // 267
    {F, "CanCurrentObjectBeSupplied", 'i', ""},       // 268
    {F, "GetCurrentObjectForSupply", 'u', ""},        // 269
    {F, "GetSupplyCenterAssemblyPositionZ", 'i', ""}, // 270
    {F, "GetSupplyCenterAssemblyPositionY", 'i', ""}, // 271
    {F, "GetSupplyCenterAssemblyPositionX", 'i', ""}, // 272
    {F, "GetSupplyCenterLoadPositionZ", 'i', ""},     // 273
    {F, "GetSupplyCenterLoadPositionY", 'i', ""},     // 274
    {F, "GetSupplyCenterLoadPositionX", 'i', ""},     // 275
    {F, "GetSupplyCenterBuilding", 'u', ""},          // 276
    {F, "SetSupplyCenterBuilding", 'i', "u"},         // 277
    {F, "HaveObjectsForSupply", 'i', ""},             // 278
    {F, "IsPuttingAmmo", 'i', ""},                    // 279
    {F, "IsLoadingAmmo", 'i', ""},                    // 280
    {F, "CallPutAmmo", 'v', ""},                      // 281
    {F, "CallLoadAmmo", 'v', ""},                     // 282
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},  // 283
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},     // 284
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},    // 285
    End,
};

// builder
const BuiltinRow g_BuilderRows[] = {
    {F, "NextElementPoint", 'i', ""},                // 286
    {F, "HaveElementsForBuild", 'i', ""},            // 287
    {F, "GetCurrentElementZ", 'i', ""},              // 288
    {F, "GetCurrentElementY", 'i', ""},              // 289
    {F, "GetCurrentElementX", 'i', ""},              // 290
    {F, "RemoveAllElements", 'v', ""},               // 291
    {F, "IsGoodElementPointForBuild", 'i', "iii"},   // 292
    {F, "AddElementPoint", 'i', "iii"},              // 293
    {F, "AddElementsLine", 'i', "iiiiii"},           // 294
    {F, "GetCurrentBuildLocationZ", 'i', ""},        // 295
    {F, "GetCurrentBuildLocationY", 'i', ""},        // 296
    {F, "GetCurrentBuildLocationX", 'i', ""},        // 297
    {F, "IsGoodPointForCurrentBuild", 'i', "iii"},   // 298
    {F, "IsInGoodPointForCurrentBuild", 'i', ""},    // 299
    {F, "GetCurrentBuildType", 'i', ""},             // 300
    {F, "SetBuildTypeBuildElements", 'v', "i"},      // 301
    {F, "SetBuildTypeBuildBuilding", 'v', "iiiii"},  // 302
    {F, "IsBuildWorking", 'i', ""},                  // 303
    {F, "CallBuildCurrentElement", 'v', ""},         // 304
    {F, "CallBuildBuilding", 'v', ""},               // 305
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook}, // 306
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},    // 307
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},   // 308
    End,
};

// transporter
const BuiltinRow g_TransporterRows[] = {
    {F, "InvalidateAutoPutPoint", 'v', ""},             // 309
    {F, "SetAutoPutPoint", 'v', "iii"},                 // 310
    {F, "InvalidateAutoGetPoint", 'v', ""},             // 311
    {F, "SetAutoGetPoint", 'v', "iii"},                 // 312
    {F, "GetFoundFreePlaceToPutUnitZ", 'i', ""},        // 313
    {F, "GetFoundFreePlaceToPutUnitY", 'i', ""},        // 314
    {F, "GetFoundFreePlaceToPutUnitX", 'i', ""},        // 315
    {F, "FindFreePlaceToPutUnitFromHook", 'i', "iiii"}, // 316
    {F, "IsUnitToGetInPoint", 'i', "iii"},              // 317
    {F, "CanPutUnitFromHookInPoint", 'i', "iii"},       // 318
    {F, "HaveUnitOnHook", 'i', ""},                     // 319
    {F, "IsDroppingUnit", 'i', ""},                     // 320
    {F, "IsPuttingUnit", 'i', ""},                      // 321
    {F, "IsGettingUnit", 'i', ""},                      // 322
    {F, "CallDropUnit", 'v', "iii"},                    // 323
    {F, "CallPutUnit", 'v', "iii"},                     // 324
    {F, "CallGetUnit", 'v', "iii"},                     // 325
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},    // 326
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},       // 327
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},      // 328
    End,
};
