#pragma once

#include <QString>

// How the main window was left: the page it showed and the width of the
// device panel. Kept in the settings file, in a section of its own
// ([MainWindow]), beside the settings of the monitor.
struct TWindowLayout {
    enum TPage : int { kRealTimePage = 0, kGraphPage = 1, kOverviewPage = 2 };

    static constexpr int kMinTreeWidth = 180;
    static constexpr int kMaxTreeWidth = 900;
    static constexpr int kDefaultTreeWidth = 300;

    int StartPage = kRealTimePage; // shown at start: the page shown at the last exit
    int TreeWidth = kDefaultTreeWidth; // px

    bool operator==(const TWindowLayout &) const = default;

    // A missing file, key or value out of range gives the default.
    static TWindowLayout Load(const QString &settingsFile);
    // Leaves every other line of the file as it was. False when the file
    // could not be written; nothing else depends on it, so the caller may
    // carry on.
    bool Save(const QString &settingsFile) const;
};
