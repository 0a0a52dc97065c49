#pragma once

#include <QJsonObject>

struct TUpsInfo;

// The status record of one unit as the live stream carries it, and back:
// every field that a window of the monitor reads (values, status words,
// switches, state, alarms, parameters, battery groups, link counters and
// reply times), so that a console fills its own record exactly as its
// engine would. The polled register image stays behind: no window shows it.
QJsonObject RecordJson(const TUpsInfo &rec);

// Fills `rec` from a RecordJson object. False when a field is missing, of
// the wrong kind or out of its range; `rec` is then left as it was, so a
// damaged message never shows half a unit.
bool ReadRecordJson(const QJsonObject &json, TUpsInfo &rec);
