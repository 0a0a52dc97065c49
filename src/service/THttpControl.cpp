/*
 * Serves the HTTP control routes. Handle matches the path to a ticket lookup, a parameter listing,
 * or a POST whose JSON body becomes a TRequest for Command or WriteParameter. A POST passes, in
 * this order, the TLS check for other hosts, the throttle's wait, JSON parsing, a check that the
 * command or parameter exists, Authenticate (login, then operator password), the user's right, and
 * the online check; only then is anything put on the shared command queue. Login and rights
 * failures are reported to FThrottle, passing ones with NoteSuccess, and a timer sweeps the
 * throttle every second. Every reply is compact JSON with an HTTP status.
 */
#include "service/THttpControl.h"

#include "app/MainCommandRules.h"
#include "app/TSettings.h"
#include "control/TPasswordCheck.h"
#include "model/TDeviceList.h"
#include "model/TDeviceNode.h"
#include "model/TUpsInfoTable.h"
#include "protocol/TCommandQueue.h"
#include "service/NutErr.h"
#include "service/NutInstCmds.h"
#include "service/NutParaVariables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Words of our own beside NUT's, for what NUT has no word for.
constexpr char kTlsRequired[] = "TLS-REQUIRED";
constexpr char kOperatorPasswordInvalid[] = "OPERATOR-PASSWORD-INVALID";
constexpr char kRetryLater[] = "RETRY-LATER";
constexpr char kMethodNotAllowed[] = "METHOD-NOT-ALLOWED";

// How often, in milliseconds, the constructor's timer calls FThrottle.Sweep.
constexpr int kSweepMs = 1000;
// Longest piece of client text that goes into a log line.
constexpr qsizetype kMaxLoggedText = 64;

// The body is {"error": word, "message": message}; the word is taken as Latin-1.
THttpControl::TReply ErrorReply(int status, const char *word, const QString &message)
{
    return {status, QJsonDocument(QJsonObject{{"error", QLatin1String(word)}, {"message", message}})
                        .toJson(QJsonDocument::Compact)};
}

THttpControl::TReply JsonReply(int status, const QJsonObject &object)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

// The status of a NUT error word.
int StatusOf(const QByteArray &word)
{
    if (word == NutErr::kAccessDenied)
        return 403;
    if (word == NutErr::kUnknownUps || word == NutErr::kVarNotSupported || word == NutErr::kCmdNotSupported)
        return 404;
    if (word == NutErr::kDataStale)
        return 409;
    // Any other word, such as NutErr::kInvalidArgument, is a client error.
    return 400;
}

// Cuts the text to 64 characters and turns control characters into '?', so a user name holding a
// line break cannot start a line of its own in the log.
QString Printable(const QString &text)
{
    QString out = text.left(kMaxLoggedText);
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return out;
}

QByteArray PeerText(const QHostAddress &peer)
{
    QHostAddress address = peer;
    bool mapped = false;
    const QHostAddress v4(address.toIPv4Address(&mapped));
    return (mapped ? v4 : address).toString().toLatin1();
}

} // namespace

// The unit address, the peer's text and the JSON object of one POST.
struct THttpControl::TRequest {
    int Addr = 0;
    QByteArray Peer;
    QJsonObject Body;
    // A field as text; a number is taken as it was written ("value": 30).
    QString Text(const char *key) const
    {
        const QJsonValue value = Body.value(QLatin1String(key));
        // With 15 significant digits, 30 becomes "30" and 0.1 becomes "0.1". A field that is
        // neither a number nor a string, such as true or an object, gives an empty string.
        return value.isDouble() ? QString::number(value.toDouble(), 'g', 15) : value.toString();
    }
    bool Has(const char *key) const { return Body.contains(QLatin1String(key)); }
};

// FThrottle is built from FLog, which is declared before it and so is already set when the
// throttle takes it.
THttpControl::THttpControl(THttpControlData data, TServiceLog log)
    : FData(std::move(data)), FLog(std::move(log)), FThrottle(FLog)
{
    FSweepTimer.setInterval(kSweepMs);
    FSweepTimer.callOnTimeout([this] { FThrottle.Sweep(); });
    FSweepTimer.start();
}

// Only a prefix test; Handle checks the full path and answers 404 for the rest.
bool THttpControl::Handles(const QString &path)
{
    return path.startsWith(QLatin1String("/api/units/")) || path.startsWith(QLatin1String("/api/tickets/"));
}

THttpControl::TReply THttpControl::Ticket(const QString &number) const
{
    bool ok = false;
    // A number too large for 32 bits, such as 9999999999, fails here and is answered as an unknown
    // ticket.
    const std::uint32_t ticket = number.toUInt(&ok);
    const std::optional<TCommandQueue::TOutcome> outcome =
        ok ? FData.CmdQueue.Outcome(ticket) : std::optional<TCommandQueue::TOutcome>();
    if (!outcome)
        return ErrorReply(404, NutErr::kUnknown, QStringLiteral("no such ticket, or too old to be remembered"));
    const char *word = "FAILED";
    // A write still waiting in the queue and one sent without an answer both read as PENDING.
    switch (*outcome) {
    case TCommandQueue::TOutcome::Waiting:
    case TCommandQueue::TOutcome::Sent: word = "PENDING"; break;
    case TCommandQueue::TOutcome::Answered: word = "SUCCESS"; break;
    case TCommandQueue::TOutcome::Failed: break;
    }
    return JsonReply(200, {{"ticket", static_cast<qint64>(ticket)}, {"outcome", QLatin1String(word)}});
}

THttpControl::TReply THttpControl::Handle(const QByteArray &method, const QString &path, const QByteArray &body,
                                          const QHostAddress &peer, bool encrypted)
{
    // At most ten digits, so toUInt in Ticket sees no longer input.
    static const QRegularExpression ticket(QStringLiteral("^/api/tickets/([0-9]{1,10})$"));
    if (const QRegularExpressionMatch match = ticket.match(path); match.hasMatch())
        return method == "GET" ? Ticket(match.captured(1)) : ErrorReply(405, kMethodNotAllowed, QStringLiteral("use GET"));
    // Addresses 1 to 999 match here; IsBusAddress and the device list narrow them further.
    static const QRegularExpression route(QStringLiteral("^/api/units/([1-9][0-9]{0,2})/(command|parameters)$"));
    const QRegularExpressionMatch match = route.match(path);
    if (!match.hasMatch())
        return ErrorReply(404, NutErr::kUnknownCommand, QStringLiteral("no such resource"));
    TRequest request;
    request.Addr = match.captured(1).toInt();
    request.Peer = PeerText(peer);
    const bool command = match.captured(2) == QLatin1String("command");
    // The cast to quint8 runs only after IsBusAddress has accepted the number, since || stops at
    // the first failed test.
    if (!TDeviceNode::IsBusAddress(request.Addr) || FData.Devices.FindAddr(static_cast<quint8>(request.Addr)) == nullptr)
        return ErrorReply(404, NutErr::kUnknownUps, QStringLiteral("no listed unit has address %1").arg(request.Addr));
    // GET on a parameters path lists them; GET on a command path falls through to 405.
    if (method == "GET" && !command)
        return Parameters(request.Addr);
    if (method != "POST")
        return ErrorReply(405, kMethodNotAllowed, QStringLiteral("use POST"));
    // Passwords cross the network only encrypted.
    if (!peer.isLoopback() && !encrypted)
        return ErrorReply(403, kTlsRequired, QStringLiteral("commands from another host need HTTPS"));
    // The wait is checked before the body is parsed or any password tested. Retry-After is rounded
    // up to whole seconds: 1500 ms gives 2, 1 ms gives 1.
    if (const qint64 waitMs = FThrottle.WaitMs(request.Peer); waitMs > 0) {
        TReply reply = ErrorReply(429, kRetryLater, QStringLiteral("too many failed logins from this address"));
        reply.RetryAfterSeconds = static_cast<int>((waitMs + 999) / 1000);
        return reply;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Broken JSON and a body that is valid JSON but not an object, such as [] or "x", both get
    // 400.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ErrorReply(400, NutErr::kInvalidArgument, QStringLiteral("the body must be a JSON object"));
    request.Body = document.object();
    return command ? Command(request) : WriteParameter(request);
}

// The login is checked first, so an unknown user never has the operator password tested. Each
// failure is noted with the throttle under the peer. On a failed login user stays null; callers
// must return the refusal before using it.
THttpControl::TReply THttpControl::Authenticate(const TRequest &request, const QByteArray &peer, const TNutUser *&user)
{
    const QString name = request.Text("user");
    user = FUsers.Authenticate(name.toUtf8(), request.Text("password").toUtf8());
    if (user == nullptr) {
        FThrottle.NoteFailure(peer, QStringLiteral("HTTP: login refused for %1@%2").arg(Printable(name),
                                                                                     QString::fromLatin1(peer)));
        return ErrorReply(403, NutErr::kAccessDenied, QStringLiteral("unknown user or wrong password"));
    }
    if (!TPasswordCheck::IsPassword(TPasswordCheck::TrimEntry(request.Text("operatorPassword")))) {
        FThrottle.NoteFailure(peer, QStringLiteral("HTTP: wrong operator password from %1@%2")
                                        .arg(Printable(name), QString::fromLatin1(peer)));
        return ErrorReply(403, kOperatorPasswordInvalid, QStringLiteral("the operator password is wrong"));
    }
    // A default reply, status 200 with an empty body, means success; callers tell it apart by
    // Body.isEmpty().
    return {};
}

bool THttpControl::UnitOnline(int addr) const
{
    // A unit counts as online only while the port is open and its record's link state is online.
    return FData.PortOpened() && FData.UpsInfo[addr].LinkState == kLinkOnline;
}

THttpControl::TReply THttpControl::Command(const TRequest &request)
{
    // Lower-cased, so "Test.Battery.Start" matches "test.battery.start" in the supported list.
    const QByteArray name = request.Text("command").toLatin1().toLower();
    // A missing "value" stays nullopt, so it differs from "value": "".
    const std::optional<QByteArray> value =
        request.Has("value") ? std::optional<QByteArray>(request.Text("value").toUtf8()) : std::nullopt;
    const quint8 protocol = FData.Settings.PortInfo.Protocol;
    // An unsupported command is refused before any password is checked, so it never counts as a
    // failed login.
    if (!NutInstCmds::Supported(protocol).contains(name))
        return ErrorReply(404, NutErr::kCmdNotSupported, QStringLiteral("the unit offers no such command"));
    const TNutUser *user = nullptr;
    if (TReply refusal = Authenticate(request, request.Peer, user); !refusal.Body.isEmpty())
        return refusal;
    if (!user->MayRun(name)) {
        FThrottle.NoteFailure(request.Peer, QStringLiteral("HTTP: access denied to %1@%2 for %3 on unit %4")
                                                .arg(Printable(request.Text("user")), QString::fromLatin1(request.Peer),
                                                     QString::fromLatin1(name))
                                                .arg(request.Addr));
        return ErrorReply(403, NutErr::kAccessDenied, QStringLiteral("the user may not run this command"));
    }
    // Success is noted only after both passwords and the right have passed.
    FThrottle.NoteSuccess(request.Peer);
    if (!UnitOnline(request.Addr))
        return ErrorReply(409, NutErr::kDataStale, QStringLiteral("the unit is not online"));
    // Queue returns a NUT error word when it refuses; the word sets the status through StatusOf
    // and is sent back as the error.
    if (const std::optional<QByteArray> error =
            NutInstCmds::Queue(FData.CmdQueue, protocol, static_cast<std::uint8_t>(request.Addr), name, value))
        return ErrorReply(StatusOf(*error), error->constData(), QStringLiteral("the command was not queued"));
    Log(QStringLiteral("HTTP: %1@%2 queued %3%4 for unit %5")
            .arg(Printable(request.Text("user")), QString::fromLatin1(request.Peer), QString::fromLatin1(name),
                 value ? QLatin1Char(' ') + Printable(QString::fromUtf8(*value)) : QString())
            .arg(request.Addr));
    // The ticket is the queue's last one, read right after Queue, so nothing may be queued between
    // the two calls.
    return JsonReply(202, {{"queued", QString::fromLatin1(name)},
                           {"address", request.Addr},
                           {"ticket", static_cast<qint64>(FData.CmdQueue.LastTicket())}});
}

THttpControl::TReply THttpControl::WriteParameter(const TRequest &request)
{
    const QByteArray name = request.Text("name").toLatin1();
    const QByteArray value = request.Text("value").toUtf8();
    const quint8 protocol = FData.Settings.PortInfo.Protocol;
    // Without control commands for the protocol, every parameter name reads as unknown.
    const std::optional<NutParaVariables::TParaVariable> parameter =
        ControlCommandsVisible(protocol) ? NutParaVariables::Find(name, FData.ModelName) : std::nullopt;
    if (!parameter)
        return ErrorReply(404, NutErr::kVarNotSupported, QStringLiteral("the unit has no such parameter"));
    const TNutUser *user = nullptr;
    if (TReply refusal = Authenticate(request, request.Peer, user); !refusal.Body.isEmpty())
        return refusal;
    if (!user->MaySet()) {
        FThrottle.NoteFailure(request.Peer, QStringLiteral("HTTP: access denied to %1@%2 for SET on unit %3")
                                                .arg(Printable(request.Text("user")), QString::fromLatin1(request.Peer))
                                                .arg(request.Addr));
        return ErrorReply(403, NutErr::kAccessDenied, QStringLiteral("the user may not set parameters"));
    }
    FThrottle.NoteSuccess(request.Peer);
    const TUpsInfo &rec = FData.UpsInfo[request.Addr];
    // A parameter whose value cannot be read yet from the record gets 409, as does an offline
    // unit.
    if (!UnitOnline(request.Addr) || !NutParaVariables::Value(*parameter, rec))
        return ErrorReply(409, NutErr::kDataStale, QStringLiteral("the unit is not online or its parameters were not read"));
    // Check turns the text into a register and register value, or gives an error word that
    // StatusOf turns into a status.
    const NutParaVariables::TWrite write = NutParaVariables::Check(*parameter, value, rec.Para, FData.ModelName);
    if (!write.Error.isEmpty())
        return ErrorReply(StatusOf(write.Error), write.Error.constData(),
                          QStringLiteral("the value is not one the parameter takes"));
    // The ticket comes back from QueueWrite itself; nullopt means the protocol has no write to
    // send.
    const std::optional<std::uint32_t> ticket = NutParaVariables::QueueWrite(
        FData.CmdQueue, protocol, static_cast<std::uint8_t>(request.Addr), FData.ModelName, rec.Para, write);
    if (!ticket)
        return ErrorReply(404, NutErr::kVarNotSupported, QStringLiteral("the protocol carries no writes"));
    Log(QStringLiteral("HTTP: %1@%2 set %3 to %4 on unit %5 (register %6 = %7)")
            .arg(Printable(request.Text("user")), QString::fromLatin1(request.Peer), QString::fromLatin1(parameter->Name),
                 Printable(QString::fromUtf8(value)))
            .arg(request.Addr)
            .arg(write.Reg)
            .arg(write.Value));
    return JsonReply(202, {{"queued", QString::fromLatin1(parameter->Name)},
                           {"address", request.Addr},
                           {"register", static_cast<qint64>(write.Reg)},
                           {"registerValue", write.Value},
                           {"ticket", static_cast<qint64>(*ticket)}});
}

// Still 200 with an empty list when the protocol hides controls or the unit is offline. Parameters
// with no readable value are left out. Enum parameters carry their choices, others their min and
// max when RangeBounds gives them.
THttpControl::TReply THttpControl::Parameters(int addr) const
{
    QJsonArray parameters;
    const TUpsInfo &rec = FData.UpsInfo[addr];
    if (ControlCommandsVisible(FData.Settings.PortInfo.Protocol) && UnitOnline(addr)) {
        for (const NutParaVariables::TParaVariable &parameter : NutParaVariables::Offered(FData.ModelName)) {
            const std::optional<QByteArray> value = NutParaVariables::Value(parameter, rec);
            if (!value)
                continue;
            QJsonObject entry{{"name", QLatin1String(parameter.Name)},
                              {"description", NutParaVariables::Description(parameter)},
                              {"value", QString::fromUtf8(*value)}};
            if (parameter.Kind == NutParaVariables::TKind::Enum) {
                QJsonArray choices;
                for (const QByteArray &choice : NutParaVariables::EnumValues(parameter, rec.Para, FData.ModelName))
                    choices.append(QString::fromUtf8(choice));
                entry.insert("choices", choices);
            } else if (const auto bounds = NutParaVariables::RangeBounds(parameter, rec.Para)) {
                entry.insert("min", QString::fromLatin1(bounds->first));
                entry.insert("max", QString::fromLatin1(bounds->second));
            }
            parameters.append(entry);
        }
    }
    return JsonReply(200, {{"address", addr}, {"parameters", parameters}});
}

// An empty log function drops the line.
void THttpControl::Log(const QString &line) const
{
    if (FLog)
        FLog(line);
}
