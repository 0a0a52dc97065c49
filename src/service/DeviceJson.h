#pragma once

#include "log/TEventRec.h"

#include <QByteArray>
#include <QJsonObject>

#include <vector>

class TDeviceList;
struct TExportedDevice;
struct TFilledValues;
struct THttpData;

// One device as GET /api/devices and the live stream show it: address,
// name, link, look, state and its texts, values while online, alarms and
// the time of its last reply (the age of its state is the caller's: it
// changes with the clock, not with the unit).
QJsonObject DeviceJsonObject(const TExportedDevice &device, bool portOpened, const TFilledValues &filled);

// One event record as GET /api/events and the live stream show it; empty
// for a record that has no text (the event log viewer lists no row for it).
QJsonObject EventJsonObject(const TEventRec &rec, const TDeviceList &devices);

// The body of GET /api/devices: every listed device with its link, its
// state and alarms in both languages, its values while online (null
// otherwise) and the time of its last reply.
QByteArray DevicesJson(const THttpData &data);

// The body of GET /api/events: the newest `limit` records of `records`
// (the log, oldest first) that have a text, newest first, with their texts
// in both languages.
QByteArray EventsJson(const std::vector<TEventRec> &records, const TDeviceList &devices, int limit);
