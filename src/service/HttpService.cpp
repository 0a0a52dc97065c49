/*
 * Starts the HTTP server from the settings file: it parses the listen addresses, attaches the TLS
 * certificate and the users, then listens. Problems from parsing, loading users, file permissions
 * and listening are collected in one list. The whole list is logged only after Listen, whether or
 * not listening worked.
 */
#include "service/HttpService.h"

#include "service/FilePrivacy.h"
#include "service/THttpServer.h"
#include "service/THttpSettings.h"
#include "service/THttpUsers.h"
#include "service/TTlsCertificate.h"

#include <algorithm>

std::unique_ptr<THttpServer> StartHttpService(const QString &settingsFile, TTlsCertificate *tls, THttpData data,
                                              const TServiceLog &log)
{
    const THttpSettings settings = THttpSettings::Load(settingsFile);
    if (!settings.Enabled)
        return nullptr;
    QStringList problems;
    const QList<TListenAddress> addresses = TListenAddress::ParseList(settings.Listen, &problems);
    // The server is built before the checks so that TLS and the users are in place before Listen.
    auto server = std::make_unique<THttpServer>(std::move(data), log);
    if (tls != nullptr) {
        tls->Configure(settings.CertFile, settings.KeyFile, QStringLiteral("Http"));
        server->SetTls(tls);
    }
    if (!settings.Users.isEmpty()) {
        const THttpUsers users = THttpUsers::Load(settings.Users, &problems);
        if (const QString warning = ReadableByOthersWarning(settings.Users, QStringLiteral("password hashes"));
            !warning.isEmpty())
            problems << warning;
        // Remote means any listen address that is not loopback; when every address is loopback, no
        // clear-text warning is raised.
        const bool remote = std::any_of(addresses.begin(), addresses.end(),
                                        [](const TListenAddress &address) { return !address.Address.isLoopback(); });
        // This only adds a warning; the users are still set and the server still starts.
        if (remote && (tls == nullptr || !tls->Available()))
            problems << QStringLiteral("HTTP server: Users without a certificate: passwords cross the network in "
                                       "clear; set CertFile and KeyFile");
        server->SetUsers(users);
    }
    const bool listening = server->Listen(addresses, &problems);
    if (!listening)
        problems << QStringLiteral("HTTP server is enabled but listens nowhere (Listen=%1)").arg(settings.Listen);
    // With an empty log callback, the collected problems are reported nowhere.
    if (log)
        for (const QString &problem : problems)
            log(problem);
    // A server that listens nowhere is destroyed here, and the caller gets null.
    return listening ? std::move(server) : nullptr;
}
