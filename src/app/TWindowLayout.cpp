/*
 * Reads and writes the two window values kept under [MainWindow] in the settings file, using the
 * same integer rules as the monitor's own settings. Load falls back to the defaults value by
 * value. Save rewrites the file only when a value differs from what the file already holds.
 */
#include "app/TWindowLayout.h"

#include "app/TIniText.h"
#include "app/TSettings.h"
#include "log/CommitSaveFile.h"

#include <QFile>

namespace {

const char *const kSection = "MainWindow";

} // namespace

TWindowLayout TWindowLayout::Load(const QString &settingsFile)
{
    TWindowLayout layout;
    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return layout;
    const TIniText ini(file.readAll());
    const std::optional<qint32> page = ParseSettingInteger(ini.Value(kSection, "StartPage"));
    // Each value is checked on its own: a StartPage of 3 is dropped, while a valid TreeWidth from
    // the same file is still taken.
    if (page && *page >= kRealTimePage && *page <= kOverviewPage)
        layout.StartPage = *page;
    const std::optional<qint32> width = ParseSettingInteger(ini.Value(kSection, "TreeWidth"));
    if (width && *width >= kMinTreeWidth && *width <= kMaxTreeWidth)
        layout.TreeWidth = *width;
    return layout;
}

bool TWindowLayout::Save(const QString &settingsFile) const
{
    TIniText ini;
    QFile in(settingsFile);
    if (in.exists()) {
        // A file that cannot be read is not replaced: its other sections
        // would be lost.
        if (!in.open(QIODevice::ReadOnly))
            return false;
        ini = TIniText(in.readAll());
        in.close();
    }
    const std::optional<QByteArray> storedPage = ini.Value(kSection, "StartPage");
    const std::optional<QByteArray> storedWidth = ini.Value(kSection, "TreeWidth");
    // Values are compared after parsing, so a stored "0x1" counts as StartPage 1 and causes no
    // write.
    if (ParseSettingInteger(storedPage) == StartPage && ParseSettingInteger(storedWidth) == TreeWidth)
        return true; // nothing to write: the file keeps its time stamp
    ini.SetValue(kSection, "StartPage", QByteArray::number(StartPage));
    ini.SetValue(kSection, "TreeWidth", QByteArray::number(TreeWidth));
    const QByteArray text = ini.ToBytes();
    QSaveFile file(settingsFile);
    file.setDirectWriteFallback(true);
    // True only when the open, the full write and the commit all succeed.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && CommitSaveFile(file);
}
