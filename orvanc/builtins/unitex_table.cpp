// Built-in declarations of unitex and punit, in construction order.
// Comments give the native index of a function and the slot of an event or command;
// the row kinds and type codes are explained in builtintables.h.
#include "builtintables.h"

using namespace builtin_rows;

// unitex
const BuiltinRow g_UnitexRows[] = {
    {F, "BuildingRemoveCloud", 'v', "iii", D},               // 1117
    {F, "BuildingCreateWind", 'v', "iii", D},                // 1118
    {F, "BuildingCreateMeteorRain", 'v', "iii", D},          // 1119
    {F, "BuildingCreateRainStorm", 'v', "iii", D},           // 1120
    {F, "BuildingCreateSnow", 'v', "iii", D},                // 1121
    {F, "BuildingCreateRain", 'v', "iii", D},                // 1122
    {F, "SoldBuilding", 'v', "", D},                         // 1123
    {F, "BuildingAutodestruction", 'v', "", D},              // 1124
    {F, "BuildingSuperAttack", 'v', "iii", D},               // 1125
    {F, "BuildingTurnOnOff", 'v', "i", D},                   // 1126
    {F, "CommandUserArea9", 'v', "iiiiii", D},               // 1127
    {F, "CommandUserArea8", 'v', "iiiiii", D},               // 1128
    {F, "CommandUserArea7", 'v', "iiiiii", D},               // 1129
    {F, "CommandUserArea6", 'v', "iiiiii", D},               // 1130
    {F, "CommandUserArea5", 'v', "iiiiii", D},               // 1131
    {F, "CommandUserArea4", 'v', "iiiiii", D},               // 1132
    {F, "CommandUserArea3", 'v', "iiiiii", D},               // 1133
    {F, "CommandUserArea2", 'v', "iiiiii", D},               // 1134
    {F, "CommandUserArea1", 'v', "iiiiii", D},               // 1135
    {F, "CommandUserArea0", 'v', "iiiiii", D},               // 1136
    {F, "CommandUserDoubleLine9", 'v', "iiiiii", D},         // 1137
    {F, "CommandUserDoubleLine8", 'v', "iiiiii", D},         // 1138
    {F, "CommandUserDoubleLine7", 'v', "iiiiii", D},         // 1139
    {F, "CommandUserDoubleLine6", 'v', "iiiiii", D},         // 1140
    {F, "CommandUserDoubleLine5", 'v', "iiiiii", D},         // 1141
    {F, "CommandUserDoubleLine4", 'v', "iiiiii", D},         // 1142
    {F, "CommandUserDoubleLine3", 'v', "iiiiii", D},         // 1143
    {F, "CommandUserDoubleLine2", 'v', "iiiiii", D},         // 1144
    {F, "CommandUserDoubleLine1", 'v', "iiiiii", D},         // 1145
    {F, "CommandUserDoubleLine0", 'v', "iiiiii", D},         // 1146
    {F, "CommandUserLine9", 'v', "iiiiii", D},               // 1147
    {F, "CommandUserLine8", 'v', "iiiiii", D},               // 1148
    {F, "CommandUserLine7", 'v', "iiiiii", D},               // 1149
    {F, "CommandUserLine6", 'v', "iiiiii", D},               // 1150
    {F, "CommandUserLine5", 'v', "iiiiii", D},               // 1151
    {F, "CommandUserLine4", 'v', "iiiiii", D},               // 1152
    {F, "CommandUserLine3", 'v', "iiiiii", D},               // 1153
    {F, "CommandUserLine2", 'v', "iiiiii", D},               // 1154
    {F, "CommandUserLine1", 'v', "iiiiii", D},               // 1155
    {F, "CommandUserLine0", 'v', "iiiiii", D},               // 1156
    {F, "CommandUserPoint9", 'v', "iii", D},                 // 1157
    {F, "CommandUserPoint8", 'v', "iii", D},                 // 1158
    {F, "CommandUserPoint7", 'v', "iii", D},                 // 1159
    {F, "CommandUserPoint6", 'v', "iii", D},                 // 1160
    {F, "CommandUserPoint5", 'v', "iii", D},                 // 1161
    {F, "CommandUserPoint4", 'v', "iii", D},                 // 1162
    {F, "CommandUserPoint3", 'v', "iii", D},                 // 1163
    {F, "CommandUserPoint2", 'v', "iii", D},                 // 1164
    {F, "CommandUserPoint1", 'v', "iii", D},                 // 1165
    {F, "CommandUserPoint0", 'v', "iii", D},                 // 1166
    {F, "CommandUserObject9", 'v', "x", D},                  // 1167
    {F, "CommandUserObject8", 'v', "x", D},                  // 1168
    {F, "CommandUserObject7", 'v', "x", D},                  // 1169
    {F, "CommandUserObject6", 'v', "x", D},                  // 1170
    {F, "CommandUserObject5", 'v', "x", D},                  // 1171
    {F, "CommandUserObject4", 'v', "x", D},                  // 1172
    {F, "CommandUserObject3", 'v', "x", D},                  // 1173
    {F, "CommandUserObject2", 'v', "x", D},                  // 1174
    {F, "CommandUserObject1", 'v', "x", D},                  // 1175
    {F, "CommandUserObject0", 'v', "x", D},                  // 1176
    {F, "CommandUserNoParam9", 'v', "", D},                  // 1177
    {F, "CommandUserNoParam8", 'v', "", D},                  // 1178
    {F, "CommandUserNoParam7", 'v', "", D},                  // 1179
    {F, "CommandUserNoParam6", 'v', "", D},                  // 1180
    {F, "CommandUserNoParam5", 'v', "", D},                  // 1181
    {F, "CommandUserNoParam4", 'v', "", D},                  // 1182
    {F, "CommandUserNoParam3", 'v', "", D},                  // 1183
    {F, "CommandUserNoParam2", 'v', "", D},                  // 1184
    {F, "CommandUserNoParam1", 'v', "", D},                  // 1185
    {F, "CommandUserNoParam0", 'v', "", D},                  // 1186
    {F, "CommandTransporterSetAutoPutUnit", 'v', "iii", D},  // 1187
    {F, "CommandTransporterSetAutoGetUnit", 'v', "iii", D},  // 1188
    {F, "CommandTransporterDropUnitToPoint", 'v', "iii", D}, // 1189
    {F, "CommandTransporterDropUnit", 'v', "", D},           // 1190
    {F, "CommandTransporterPutUnitToPoint", 'v', "iii", D},  // 1191
    {F, "CommandTransporterPutUnit", 'v', "", D},            // 1192
    {F, "CommandTransporterGetUnit", 'v', "x", D},           // 1193
    {F, "CommandMoveToSupplyCenterForLoading", 'v', "", D},  // 1194
    {F, "CommandSetTransporterSupplyCenter", 'v', "x", D},   // 1195
    {F, "CommandFlyForSupply", 'v', "", D},                  // 1196
    {F, "CommandSendSupplyRequest", 'v', "", D},             // 1197
    {F, "CommandEnter", 'v', "x", D},                        // 1198
    {F, "CommandSetContainerDestination", 'v', "x", D},      // 1199
    {F, "CommandGetSingleContainer", 'v', "x", D},           // 1200
    {F, "CommandSetContainerSource", 'v', "x", D},           // 1201
    {F, "CommandUpgrade", 'v', "x", D},                      // 1202
    {F, "CommandRepaint", 'v', "x", D},                      // 1203
    {F, "CommandConvert", 'v', "x", D},                      // 1204
    {F, "CommandRepair", 'v', "x", D},                       // 1205
    {F, "CommandSetHarvestPoint", 'v', "iii", D},            // 1206
    {F, "CommandPatrol", 'v', "iii", D},                     // 1207
    {F, "CommandHoldPosition", 'v', "", D},                  // 1208
    {F, "CommandEscort", 'v', "x", D},                       // 1209
    {F, "CommandAttackOnPoint", 'v', "iii", D},              // 1210
    {F, "CommandAttack", 'v', "x", D},                       // 1211
    {F, "CommandMove", 'v', "iii", D},                       // 1212
    {F, "CommandLand", 'v', "", D},                          // 1213
    {F, "CommandStop", 'v', "", D},                          // 1214
    {F, "LoadScript", 'v', "s", D},                          // 1215
    {F, "GetObjectRecyclePercent", 'i', "", D},              // 1216
    {F, "SetObjectRecyclePercent", 'v', "i", D},             // 1217
    {F, "ExecuteRecord", 'v', "", D},                        // 1218
    {F, "RepeatRecordExecution", 'v', "", D},                // 1219
    {F, "EndQuickRecord", 'v', "", D},                       // 1220
    {F, "BeginQuickRecord", 'v', "", D},                     // 1221
    {F, "EndRecord", 'v', "", D},                            // 1222
    {F, "BeginRecord", 'v', "", D},                          // 1223
    {F, "Repaint", 'v', "p", D},                             // 1224
    {F, "ChangePlayer", 'v', "p", D},                        // 1225
    {F, "IsInWorld", 'i', "i", D},                           // 1226
    {F, "RegenerateTemperature", 'v', "", D},                // 1227
    {F, "GetMaxTemperature", 'i', "", D},                    // 1228
    {F, "GetTemperature", 'i', "", D},                       // 1229
    {F, "RegenerateElectronics", 'v', "", D},                // 1230
    {F, "GetMaxElectronics", 'i', "", D},                    // 1231
    {F, "GetElectronics", 'i', "", D},                       // 1232
    {F, "RegenerateShield", 'v', "", D},                     // 1233
    {F, "GetMaxShield", 'i', "", D},                         // 1234
    {F, "GetShield", 'i', "", D},                            // 1235
    {F, "RegenerateAmmo", 'v', "", D},                       // 1236
    {F, "GetMaxAmmo", 'i', "", D},                           // 1237
    {F, "GetAmmo", 'i', "", D},                              // 1238
    {F, "RegenerateHP", 'v', "", D},                         // 1239
    {F, "GetMaxHP", 'i', "", D},                             // 1240
    {F, "GetHP", 'i', "", D},                                // 1241
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook},         // 1242
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},            // 1243
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},           // 1244
    End,
};

// punit
const BuiltinRow g_PunitRows[] = {
    {.kind = R, .name = "unitex", .count = 98},      // 1245-1342
    {F, "$Serialize", 'v', "c", 0, eEntryEmptyHook}, // 1343
    {F, "$AddRef", 'v', "c", 0, eEntryEmptyHook},    // 1344
    {F, "$Release", 'v', "c", 0, eEntryEmptyHook},   // 1345
    End,
};
