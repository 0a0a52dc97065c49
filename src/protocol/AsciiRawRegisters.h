#pragma once

#include <cstdint>

struct TUpsInfo;

// The ASCII protocols carry no Modbus registers, yet a unit polled with one
// of them is read through the Modbus TCP gateway with the same register map
// as a Modbus unit. After a reply to a command of this kind (1 to 5) has been
// decoded into the record, the registers that command provides are set from
// the decoded values with the Modbus map's scaling (0.1 V, 0.1 Hz, 0.1 A,
// whole %, minutes, the status and alarm words as they are). A value that
// does not fit 16 bits leaves its register not read.
//
// YD/T V3.1 (VER 31) provides 30001-30003, 30011-30014 (42H), 30081, 30082,
// 30084, 30085, 30090 (43H), 30086-30089, 30091 (44H), 30021-30023,
// 30033-30036 (80H) and 30037, 30038 (82H). ROrizu (VER 11) provides
// 30001-30003, 30011-30014 (41H), 30021-30023 (E2H) and 30038 (E3H); its
// status and alarm replies are no status or alarm words. Neither provides
// 30031, 30032, 30083 or the holding registers.
void StoreAsciiRegisters(std::uint8_t version, std::uint8_t kind, TUpsInfo *rec);
