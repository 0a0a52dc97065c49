#pragma once

#include "service/ServiceLog.h"
#include "service/THttpData.h"

#include <QString>

#include <memory>

class THttpServer;
class TTlsCertificate;

// Starts the HTTP side as the "Http" section of the settings file says:
// null when it is not enabled, or when it listens nowhere (every problem is
// logged). The one place where the monitor and the headless service start it.
// tls (kept by the caller across restarts, so a bad renewal keeps the last
// good certificate) is loaded from the section's files and serves HTTPS.
std::unique_ptr<THttpServer> StartHttpService(const QString &settingsFile, TTlsCertificate *tls, THttpData data,
                                              const TServiceLog &log);
