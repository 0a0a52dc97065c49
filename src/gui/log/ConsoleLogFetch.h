#pragma once

#include "gui/log/LogFetch.h"

#include <QtGlobal>

class TConsoleLogCache;

// The fetch hooks of a console's log windows. Each starts the cache's
// fetch and waits for it with a progress window (shown when it takes a
// moment) whose Cancel gives it up; the program runs on meanwhile, and the
// live stream with it. A failure says which orvand could not be read and
// why; the window then shows nothing.
TDataLogFetch ConsoleDataLogFetch(TConsoleLogCache &cache, quint8 language);
TEventLogFetch ConsoleEventLogFetch(TConsoleLogCache &cache, quint8 language);
