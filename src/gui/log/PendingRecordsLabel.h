#pragma once

#include <cstddef>

class QLabel;
class QWidget;

// The line under a log viewer's grid that says the list lacks records the
// disk has not taken yet: the grid shows what is on disk, and those records
// are held in memory until they can be written. Hidden while none are held.
QLabel *MakePendingRecordsLabel(QWidget *parent);
void ShowPendingRecords(QLabel *label, std::size_t pending, bool chinese);
