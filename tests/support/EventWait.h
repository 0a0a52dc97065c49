#pragma once

#include <functional>

// Runs the event loop until done() holds or timeoutMs has passed; returns
// whether done() held. For waits on real I/O: the bound is generous and only
// reached when the awaited event never comes.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs the event loop until done() holds, for as long as `progress` keeps
// changing: it gives up only after stallMs in which progress() returned the
// same value. For waits on work that takes as long as the machine needs
// (a bus polled in real time on a loaded machine): a slow run that still
// moves is waited for, one that has stopped fails.
bool WaitWhileProgressing(const std::function<bool()> &done, const std::function<long long()> &progress,
                          int stallMs = 30000);

// Like WaitUntil, for a check that starts a client program: done() runs at most
// every spacingMs, so a slow machine does not spawn clients in a loop.
bool WaitUntilSpaced(const std::function<bool()> &done, int spacingMs, int timeoutMs);
