/*
 * Runs a console log fetch while the rest of the program keeps running. WaitForFetch lets a passed
 * callback start the cache's fetch and then spins a local event loop until the cache's done
 * callback or Cancel quits it. The progress dialog stays a busy indicator until monthFetched
 * supplies a total. The result is Ok on success, not Ok with an empty error when busy or
 * cancelled, and not Ok with a message when the cache reports an error. Both hook factories
 * capture the cache by reference, so it must outlive the hooks.
 */
#include "gui/log/ConsoleLogFetch.h"

#include "model/TextLanguage.h"
#include "service/TConsoleLogCache.h"

#include <QEventLoop>
#include <QProgressDialog>

#include <optional>

namespace {

// A fetch shorter than this shows no progress window at all.
constexpr int kProgressAfterMs = 400;

TLogFetchResult WaitForFetch(QWidget *window, TConsoleLogCache &cache, quint8 language, const QString &what,
                             const std::function<void(TConsoleLogCache::TDone)> &start)
{
    // One fetch at a time: starting another would leave this one's waiter
    // without an answer.
    if (cache.Busy())
        return {false, QString()};
    const bool zh = IsChineseLanguage(language);
    // A range of 0 to 0 makes a busy indicator until monthFetched sets a real maximum.
    QProgressDialog progress(LanguageText(zh, "正在从 %1 的 orvand 读取%2……", "Reading the %2 from orvand at %1…")
                                 .arg(cache.HostText(), what),
                             LanguageText(zh, "取消", "Cancel"), 0, 0, window);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressAfterMs);
    // With auto-reset and auto-close off, reaching the maximum does not hide the dialog before the
    // answer arrives.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QEventLoop loop;
    std::optional<QString> outcome;
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    // Tied to the dialog's lifetime, so the connection goes away when this frame returns.
    QObject::connect(&cache, &TConsoleLogCache::monthFetched, &progress, [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
    });
    // The done callback writes to this frame's locals. That is why the fetch is cancelled below
    // whenever the frame is left without an answer.
    start([&outcome, &loop](const QString &error) {
        outcome = error;
        loop.quit();
    });
    // A fetch that answers at once has already called quit. quit before exec has no effect, so
    // entering the loop then would wait forever.
    if (!outcome)
        loop.exec();
    if (!outcome) {
        // Cancelled, or the program is ending: the answer must not come to
        // this frame any more.
        cache.Cancel();
        return {false, QString()};
    }
    // An empty error string from the cache means the fetch succeeded.
    if (!outcome->isEmpty())
        return {false, LanguageText(zh, "无法从 %1 的 orvand 读取%2：%3。", "Could not read the %2 from orvand at %1: %3.")
                           .arg(cache.HostText(), what, *outcome)};
    return {};
}

} // namespace

TDataLogFetch ConsoleDataLogFetch(TConsoleLogCache &cache, quint8 language)
{
    // The language is fixed when the hook is made, and the cache is used by reference at each
    // call.
    return [&cache, language](QWidget *window, TDateTime from, TDateTime to, std::uint8_t addr) {
        const QString what = LanguageText(IsChineseLanguage(language), "数据日志", "data log");
        // from, to and addr are captured by reference. That is sound because WaitForFetch calls
        // start before this lambda returns.
        return WaitForFetch(window, cache, language, what, [&](TConsoleLogCache::TDone done) {
            cache.FetchDataLog(from, to, addr, std::move(done));
        });
    };
}

TEventLogFetch ConsoleEventLogFetch(TConsoleLogCache &cache, quint8 language)
{
    return [&cache, language](QWidget *window) {
        const QString what = LanguageText(IsChineseLanguage(language), "事件日志", "event log");
        return WaitForFetch(window, cache, language, what,
                            [&](TConsoleLogCache::TDone done) { cache.FetchEvents(std::move(done)); });
    };
}
