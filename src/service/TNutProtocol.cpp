/*
 * Answers the NUT network protocol, line by line, for the units of the device list. Handle splits
 * a line into words, finds the command in kCommands and checks TLS and the presence of
 * credentials. It then calls the handler through a member pointer, passing the right the table
 * names. GET and LIST pick a subcommand from their own table, whose Args is the least number of
 * words it needs. Unit requests go through AboutUnit, which maps a name such as ups5 to its
 * address and can demand fresh data. Sessions are owned in FSessions, while forced-shutdown flags,
 * phase trackers and tracking ids are kept per address or per command. Every reply is whole bytes
 * ending in a newline, and errors read "ERR word".
 */
#include "service/TNutProtocol.h"

#include "app/MainCommandRules.h"
#include "app/TSettings.h"
#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "protocol/TCommandQueue.h"
#include "protocol/TEngineState.h"
#include "service/NutErr.h"
#include "service/NutInstCmds.h"
#include "service/NutText.h"
#include "service/StateAge.h"

#include <QDateTime>

#include <QUuid>

#include <algorithm>

namespace {

// Reported by NETVER and PROTVER and named at the end of VER.
constexpr const char *kNetVersion = "1.3";
// Only addresses in this range name a unit: UpsAddress accepts ups1 to ups252, and ListUps skips
// any other address.
constexpr int kFirstAddr = 1;
constexpr int kLastAddr = 252;
// The number of bytes of a client's word that reach the log.
constexpr qsizetype kMaxLoggedText = 64;
const QByteArray kNoDescription = QByteArrayLiteral("Description unavailable");

// Example: Error("UNKNOWN-UPS") gives "ERR UNKNOWN-UPS" and a newline.
QByteArray Error(const char *word)
{
    return QByteArray("ERR ") + word + '\n';
}

QByteArray Line(const QByteArray &text)
{
    return text + '\n';
}

QByteArray Described(const QString &description)
{
    return description.isEmpty() ? NutText::Quote(kNoDescription) : NutText::QuoteText(description);
}

// A word a client sent, fit for the log: bounded, without control characters.
QString Printable(QByteArrayView bytes)
{
    // The bytes are cut before decoding, so a cut inside a multibyte character shows as a
    // replacement character rather than failing.
    QString text = QString::fromUtf8(bytes.first(std::min(bytes.size(), kMaxLoggedText)));
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text;
}

// A linear, case-insensitive search that returns the first matching row or null.
template <typename TRow, size_t N>
const TRow *FindRow(const TRow (&table)[N], QByteArrayView word)
{
    for (const TRow &row : table)
        if (word.compare(QByteArrayView(row.Name), Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

} // namespace

// A command whose right is not kNone needs USERNAME and PASSWORD first; the right is checked
// against the users file in Permitted. PROTVER shares NetVer, and PRIMARY and MASTER differ only
// in their reply word.
const TNutProtocol::TCommand TNutProtocol::kCommands[] = {
    {"VER", TRight::kNone, &TNutProtocol::Ver},
    {"NETVER", TRight::kNone, &TNutProtocol::NetVer},
    {"PROTVER", TRight::kNone, &TNutProtocol::NetVer},
    {"HELP", TRight::kNone, &TNutProtocol::Help},
    {"STARTTLS", TRight::kNone, &TNutProtocol::StartTls},
    {"USERNAME", TRight::kNone, &TNutProtocol::UserName},
    {"PASSWORD", TRight::kNone, &TNutProtocol::Password},
    {"LOGOUT", TRight::kNone, &TNutProtocol::Logout},
    {"GET", TRight::kNone, &TNutProtocol::Get},
    {"LIST", TRight::kNone, &TNutProtocol::List},
    {"LOGIN", TRight::kLogin, &TNutProtocol::Login},
    {"PRIMARY", TRight::kPrimary, &TNutProtocol::Primary},
    {"MASTER", TRight::kPrimary, &TNutProtocol::Master},
    {"FSD", TRight::kForcedShutdown, &TNutProtocol::Fsd},
    {"INSTCMD", TRight::kInstCmd, &TNutProtocol::InstCmd},
    {"SET", TRight::kSet, &TNutProtocol::Set},
};

// The number is the least count of words after the subcommand; -1 lets GET TRACKING take none or
// an id.
const TNutProtocol::TSubCommand TNutProtocol::kGetCommands[] = {
    {"NUMLOGINS", 1, &TNutProtocol::GetNumLogins},
    {"UPSDESC", 1, &TNutProtocol::GetUpsDesc},
    {"VAR", 2, &TNutProtocol::GetVar},
    {"TYPE", 2, &TNutProtocol::GetType},
    {"DESC", 2, &TNutProtocol::GetDesc},
    {"CMDDESC", 2, &TNutProtocol::GetCmdDesc},
    {"TRACKING", -1, &TNutProtocol::GetTracking},
};

const TNutProtocol::TSubCommand TNutProtocol::kListCommands[] = {
    {"UPS", 0, &TNutProtocol::ListUps},
    {"VAR", 1, &TNutProtocol::ListVar},
    {"RW", 1, &TNutProtocol::ListRw},
    {"CMD", 1, &TNutProtocol::ListCmd},
    {"ENUM", 2, &TNutProtocol::ListEnum},
    {"RANGE", 2, &TNutProtocol::ListRange},
    {"CLIENT", 1, &TNutProtocol::ListClient},
};

TNutProtocol::TNutProtocol(TNutData data, TServiceLog log) : FData(std::move(data)), FLog(std::move(log))
{
}

TNutSession &TNutProtocol::OpenSession(const QByteArray &peer)
{
    // Sessions are held by unique_ptr so that the returned reference stays valid while the vector
    // grows.
    FSessions.push_back(std::make_unique<TNutSession>());
    FSessions.back()->Peer = peer;
    return *FSessions.back();
}

void TNutProtocol::CloseSession(TNutSession &session)
{
    // Matching is by identity; a session not in the list leaves the list unchanged.
    std::erase_if(FSessions, [&session](const auto &owned) { return owned.get() == &session; });
}

QByteArray TNutProtocol::Handle(TNutSession &session, QByteArrayView line)
{
    const std::optional<QByteArrayList> words = NutText::SplitLine(line);
    // A line that cannot be split, or one with more than kMaxWords words, gets the
    // invalid-argument error.
    if (!words || words->size() > kMaxWords)
        return Error(NutErr::kInvalidArgument);
    // An empty line counts as an unknown command.
    const TCommand *command = words->isEmpty() ? nullptr : FindRow(kCommands, words->first());
    if (command == nullptr)
        return Error(NutErr::kUnknownCommand);
    // The TLS check comes before the credential checks, so USERNAME, PASSWORD and LOGIN are
    // refused on a plain connection when TLS is required for them.
    if (session.CredentialsNeedTls && !session.Encrypted && SendsCredentials(*command))
        return Error(NutErr::kAccessDenied);
    // Only the presence of the credentials is checked here; they are authenticated when a handler
    // calls Permitted.
    if (command->Right != TRight::kNone) {
        if (!session.UserName)
            return Error(NutErr::kUsernameRequired);
        if (!session.Password)
            return Error(NutErr::kPasswordRequired);
    }
    // The command word is dropped, and the table's right is passed on so that shared handlers such
    // as Authorize can check it.
    return (this->*command->Handler)(session, words->mid(1), command->Right);
}

template <size_t N>
QByteArray TNutProtocol::RunSubCommand(const TSubCommand (&table)[N], TNutSession &session,
                                       const QByteArrayList &args)
{
    if (args.isEmpty())
        return Error(NutErr::kInvalidArgument);
    const TSubCommand *sub = FindRow(table, args.first());
    const QByteArrayList rest = args.mid(1);
    // Words after those a request takes are ignored, as upsd ignores them.
    if (sub == nullptr || rest.size() < sub->Args)
        return Error(NutErr::kInvalidArgument);
    // Subcommands need no right, so kNone is passed.
    return (this->*sub->Handler)(session, rest, TRight::kNone);
}

// --- commands anyone may send

QByteArray TNutProtocol::Ver(TNutSession &, const QByteArrayList &, TRight)
{
    return Line("Orvan 2000 " + FData.Version.toUtf8() + " - NUT network protocol " + kNetVersion);
}

QByteArray TNutProtocol::NetVer(TNutSession &, const QByteArrayList &, TRight)
{
    return Line(kNetVersion);
}

QByteArray TNutProtocol::Help(TNutSession &, const QByteArrayList &, TRight)
{
    // Names are given in table order, aliases included.
    QByteArray line("Commands:");
    for (const TCommand &command : kCommands)
        line += QByteArray(" ") + command.Name;
    return Line(line);
}

QByteArray TNutProtocol::StartTls(TNutSession &session, const QByteArrayList &, TRight)
{
    // As upsd: the server starts the handshake once this reply is out.
    if (session.Encrypted || session.TlsRequested)
        return Error(NutErr::kAlreadySslMode);
    if (!session.TlsOffered)
        return Error(NutErr::kFeatureNotConfigured);
    // The flag marks the handshake as asked for; a second STARTTLS before or after it is refused
    // by the check above.
    session.TlsRequested = true;
    return Line("OK STARTTLS");
}

bool TNutProtocol::SendsCredentials(const TCommand &command)
{
    // Compared by handler, so the test follows the table's entries and not their names.
    return command.Handler == &TNutProtocol::UserName || command.Handler == &TNutProtocol::Password ||
           command.Handler == &TNutProtocol::Login;
}

namespace {

// USERNAME and PASSWORD: each is given once per connection, not empty.
QByteArray SetCredential(std::optional<QByteArray> &credential, const QByteArrayList &args, const char *alreadySet,
                         const char *invalid)
{
    // Exactly one word is accepted.
    if (args.size() != 1)
        return Error(NutErr::kInvalidArgument);
    // A second attempt is refused even with the same value.
    if (credential)
        return Error(alreadySet);
    if (args.first().isEmpty())
        return Error(invalid);
    credential = args.first();
    return Line("OK");
}

} // namespace

QByteArray TNutProtocol::UserName(TNutSession &session, const QByteArrayList &args, TRight)
{
    return SetCredential(session.UserName, args, NutErr::kAlreadySetUsername, NutErr::kInvalidUsername);
}

QByteArray TNutProtocol::Password(TNutSession &session, const QByteArrayList &args, TRight)
{
    // Checked against the users file only when a command needs it, as
    // upsd does; a wrong one is refused there.
    return SetCredential(session.Password, args, NutErr::kAlreadySetPassword, NutErr::kInvalidPassword);
}

QByteArray TNutProtocol::Logout(TNutSession &session, const QByteArrayList &, TRight)
{
    session.Finished = true;
    return Line("OK Goodbye");
}

QByteArray TNutProtocol::Get(TNutSession &session, const QByteArrayList &args, TRight)
{
    return RunSubCommand(kGetCommands, session, args);
}

QByteArray TNutProtocol::List(TNutSession &session, const QByteArrayList &args, TRight)
{
    return RunSubCommand(kListCommands, session, args);
}

// --- commands that need a user

QByteArray TNutProtocol::Authorize(TNutSession &session, const QByteArrayList &args, TRight right,
                                   const char *command, int &addr)
{
    if (args.size() != 1)
        return Error(NutErr::kInvalidArgument);
    // Unknown or unlisted units are refused before rights are checked, so such a request is not
    // logged as a denial.
    const std::optional<int> unit = UpsAddress(args.first());
    if (!unit)
        return Error(NutErr::kUnknownUps);
    if (!Permitted(session, right)) {
        Refused(session, command, *unit);
        return Error(NutErr::kAccessDenied);
    }
    addr = *unit;
    // An empty reply means the request is allowed; addr is written only in that case.
    return {};
}

QByteArray TNutProtocol::Login(TNutSession &session, const QByteArrayList &args, TRight right)
{
    // Only LOGIN with a single word is checked for an existing login; other word counts fall
    // through to the invalid-argument error in Authorize.
    if (args.size() == 1 && session.LoginAddr != 0)
        return Error(NutErr::kAlreadyLoggedIn);
    int addr = 0;
    if (const QByteArray refusal = Authorize(session, args, right, "LOGIN", addr); !refusal.isEmpty())
        return refusal;
    // LoginAddr is what NUMLOGINS and LIST CLIENT count.
    session.LoginAddr = addr;
    Log(QStringLiteral("NUT: %1 logged in to %2").arg(Who(session), QString::fromLatin1(UpsName(addr))));
    return Line("OK");
}

QByteArray TNutProtocol::GrantPrimary(TNutSession &session, const QByteArrayList &args, TRight right,
                                      const char *granted)
{
    int addr = 0;
    if (const QByteArray refusal = Authorize(session, args, right, "PRIMARY", addr); !refusal.isEmpty())
        return refusal;
    // Nothing is recorded for PRIMARY or MASTER; the grant is the reply alone.
    return Line(QByteArray("OK ") + granted);
}

QByteArray TNutProtocol::Primary(TNutSession &session, const QByteArrayList &args, TRight right)
{
    return GrantPrimary(session, args, right, "PRIMARY-GRANTED");
}

QByteArray TNutProtocol::Master(TNutSession &session, const QByteArrayList &args, TRight right)
{
    return GrantPrimary(session, args, right, "MASTER-GRANTED");
}

QByteArray TNutProtocol::Fsd(TNutSession &session, const QByteArrayList &args, TRight right)
{
    int addr = 0;
    if (const QByteArray refusal = Authorize(session, args, right, "FSD", addr); !refusal.isEmpty())
        return refusal;
    // Only the first FSD on a unit is logged; the flag then stays set until ForgetUnlistedUnits
    // clears it for a unit no longer listed, and VariablesOf reports it.
    if (!FForcedShutdown[static_cast<size_t>(addr)])
        Log(QStringLiteral("NUT: %1 set forced shutdown (FSD) on %2").arg(Who(session), QString::fromLatin1(UpsName(addr))));
    FForcedShutdown[static_cast<size_t>(addr)] = true;
    return Line("OK FSD-SET");
}

QByteArray TNutProtocol::InstCmd(TNutSession &session, const QByteArrayList &args, TRight right)
{
    // INSTCMD takes a unit, a command and an optional value.
    if (args.size() < 2)
        return Error(NutErr::kInvalidArgument);
    const std::optional<int> addr = UpsAddress(args[0]);
    if (!addr)
        return Error(NutErr::kUnknownUps);
    // The checks run in order: a known unit, fresh data, a supported command and only then the
    // user's right.
    if (!Online(*addr))
        return Error(NutErr::kDataStale);
    // Command names are matched in lower case; the log and the supported list use the same form.
    const QByteArray name = args[1].toLower();
    if (!CommandsOf(*addr).contains(name))
        return Error(NutErr::kCmdNotSupported);
    if (!Permitted(session, right, name)) {
        Refused(session, "INSTCMD " + name, *addr);
        return Error(NutErr::kAccessDenied);
    }
    const std::optional<QByteArray> value = args.size() >= 3 ? std::optional<QByteArray>(args[2]) : std::nullopt;
    // Queue gives the word of the error to send, or nothing when the command was queued.
    const std::optional<QByteArray> error = NutInstCmds::Queue(FData.CmdQueue, FData.Settings.PortInfo.Protocol,
                                                               static_cast<std::uint8_t>(*addr), name, value);
    if (error)
        return Error(error->constData());
    Log(QStringLiteral("NUT: %1 queued %2%3 for %4")
            .arg(Who(session), QString::fromLatin1(name),
                 value ? QLatin1Char(' ') + Printable(*value) : QString(), QString::fromLatin1(UpsName(*addr))));
    if (!session.Tracking)
        return Line("OK");
    // The ticket is read from the queue right after queueing, so it belongs to this command.
    return Line("OK TRACKING " + Track(FData.CmdQueue.LastTicket()));
}

QByteArray TNutProtocol::Track(std::uint32_t ticket)
{
    // A tracking id as upsd hands them out: a random UUID, which clients
    // check for its length.
    QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Ids beyond kRememberedOutcomes are dropped oldest first; GET TRACKING with a dropped id
    // answers the unknown error.
    FTracked.push_back({id, ticket});
    if (FTracked.size() > TCommandQueue::kRememberedOutcomes)
        FTracked.pop_front();
    return id;
}

QByteArray TNutProtocol::Set(TNutSession &session, const QByteArrayList &args, TRight right)
{
    if (!args.isEmpty() && args.first().compare("TRACKING", Qt::CaseInsensitive) == 0) {
        // Any user may follow their own commands; no right is needed.
        const QByteArray mode = args.value(1).toUpper();
        if (mode != "ON" && mode != "OFF")
            return Error(NutErr::kInvalidArgument);
        session.Tracking = mode == "ON";
        return Line("OK");
    }
    // SET VAR takes a unit, a variable and a value, so at least four words.
    if (args.size() < 4 || args.first().compare("VAR", Qt::CaseInsensitive) != 0)
        return Error(NutErr::kInvalidArgument);
    const std::optional<int> addr = UpsAddress(args[1]);
    if (!addr)
        return Error(NutErr::kUnknownUps);
    if (!Online(*addr))
        return Error(NutErr::kDataStale);
    // The variable must exist for this unit before rights are checked.
    const std::vector<NutVariables::TVariable> variables = VariablesOf(*addr);
    const NutVariables::TVariable *variable = FindVariable(variables, args[2]);
    if (variable == nullptr)
        return Error(NutErr::kVarNotSupported);
    if (!Permitted(session, right)) {
        Refused(session, "SET", *addr);
        return Error(NutErr::kAccessDenied);
    }
    const std::optional<NutParaVariables::TParaVariable> parameter = FindParameter(args[2]);
    // A value can be written only when the variable is marked writable and a parameter of that
    // name exists for the model.
    if (!variable->Writable || !parameter)
        return Error(NutErr::kReadOnly);
    // The unit's present settings go into the value check and the queued write.
    const TUpsPara &present = FData.UpsInfo[*addr].Para;
    const NutParaVariables::TWrite write = NutParaVariables::Check(*parameter, args[3], present, ModelName());
    if (!write.Error.isEmpty())
        return Error(write.Error.constData());
    const std::optional<std::uint32_t> ticket =
        NutParaVariables::QueueWrite(FData.CmdQueue, FData.Settings.PortInfo.Protocol, static_cast<std::uint8_t>(*addr),
                                     ModelName(), present, write);
    // A write that cannot be queued is reported as read-only.
    if (!ticket)
        return Error(NutErr::kReadOnly);
    Log(QStringLiteral("NUT: %1 set %2 to %3 on %4 (register %5 = %6)")
            .arg(Who(session), QString::fromLatin1(parameter->Name), Printable(args[3]),
                 QString::fromLatin1(UpsName(*addr)))
            .arg(write.Reg)
            .arg(write.Value));
    if (!session.Tracking)
        return Line("OK");
    return Line("OK TRACKING " + Track(*ticket));
}

// --- GET

QByteArray TNutProtocol::GetNumLogins(TNutSession &, const QByteArrayList &args, TRight)
{
    // With fresh set to true, NUMLOGINS of an offline unit answers that the data is stale; UPSDESC
    // below passes false and answers even then.
    return AboutUnit(args, true, [this](int addr, const QByteArray &name) {
        return Line("NUMLOGINS " + name + ' ' + QByteArray::number(NumLogins(addr)));
    });
}

QByteArray TNutProtocol::GetUpsDesc(TNutSession &, const QByteArrayList &args, TRight)
{
    return AboutUnit(args, false, [this](int addr, const QByteArray &name) {
        return Line("UPSDESC " + name + ' ' + NutText::QuoteText(DescriptionOf(addr)));
    });
}

QByteArray TNutProtocol::GetVar(TNutSession &, const QByteArrayList &args, TRight)
{
    return AboutVariable(args, [](const QByteArray &name, const QByteArray &asked, const NutVariables::TVariable &variable) {
        return Line("VAR " + name + ' ' + asked + ' ' + NutText::Quote(variable.Value));
    });
}

QByteArray TNutProtocol::GetType(TNutSession &, const QByteArrayList &args, TRight)
{
    return AboutVariable(args, [this](const QByteArray &name, const QByteArray &asked, const NutVariables::TVariable &variable) {
        // As upsd words it: RW first, then how the values are given.
        QByteArray type = variable.IsNumber
                              ? QByteArray("NUMBER")
                              : "STRING:" + QByteArray::number(std::max<qsizetype>(64, variable.Value.size()));
        const std::optional<NutParaVariables::TParaVariable> parameter =
            variable.Writable ? FindParameter(asked) : std::nullopt;
        // A writable parameter of enum or range kind replaces the number or string type.
        if (parameter && parameter->Kind == NutParaVariables::TKind::Enum)
            type = "ENUM";
        else if (parameter && parameter->Kind == NutParaVariables::TKind::Range)
            type = "RANGE";
        // RW is written only for a variable with a writable parameter.
        return Line("TYPE " + name + ' ' + asked + (parameter ? " RW " : " ") + type);
    });
}

QByteArray TNutProtocol::GetDesc(TNutSession &, const QByteArrayList &args, TRight)
{
    // Any name has a description, as upsd answers, if only that there is none.
    return AboutUnit(args, true, [this, &args](int, const QByteArray &name) {
        const std::optional<NutParaVariables::TParaVariable> parameter = FindParameter(args[1]);
        const QString description = parameter ? NutParaVariables::Description(*parameter)
                                              : NutVariables::Description(args[1].toLower());
        return Line("DESC " + name + ' ' + args[1] + ' ' + Described(description));
    });
}

QByteArray TNutProtocol::GetCmdDesc(TNutSession &, const QByteArrayList &args, TRight)
{
    return AboutUnit(args, true, [&args](int, const QByteArray &name) {
        return Line("CMDDESC " + name + ' ' + args[1] + ' ' + Described(NutInstCmds::Description(args[1].toLower())));
    });
}

QByteArray TNutProtocol::GetTracking(TNutSession &session, const QByteArrayList &args, TRight)
{
    // Without an id, GET TRACKING reports the session's mode.
    if (args.isEmpty())
        return Line(session.Tracking ? "ON" : "OFF");
    // Looking up an id needs tracking switched on for this session.
    if (!session.Tracking)
        return Error(NutErr::kFeatureNotConfigured);
    // The id is compared without regard to case.
    const auto tracked = std::find_if(FTracked.begin(), FTracked.end(), [&args](const auto &entry) {
        return args.first().compare(entry.first, Qt::CaseInsensitive) == 0;
    });
    const std::optional<TCommandQueue::TOutcome> outcome =
        tracked != FTracked.end() ? FData.CmdQueue.Outcome(tracked->second) : std::nullopt;
    if (!outcome)
        return Error(NutErr::kUnknown);
    switch (*outcome) {
    case TCommandQueue::TOutcome::Waiting:
    // Waiting and Sent both answer PENDING.
    case TCommandQueue::TOutcome::Sent: return Line("PENDING");
    case TCommandQueue::TOutcome::Answered: return Line("SUCCESS");
    case TCommandQueue::TOutcome::Failed: break;
    }
    // A failed command, and any outcome not listed above, gives the failed error.
    return Error(NutErr::kFailed);
}

// --- LIST

QByteArray TNutProtocol::ListUps(TNutSession &, const QByteArrayList &, TRight)
{
    QByteArray out = Line("BEGIN LIST UPS");
    // An address listed twice is answered once, under its first position.
    std::array<bool, 256> listed{};
    // Device positions count from 1.
    for (int position = 1; position <= FData.Devices.Count(); ++position) {
        const int addr = FData.Devices.At(position)->Addr;
        if (addr < kFirstAddr || addr > kLastAddr || listed[static_cast<size_t>(addr)])
            continue;
        listed[static_cast<size_t>(addr)] = true;
        out += Line("UPS " + UpsName(addr) + ' ' + NutText::QuoteText(DescriptionOf(addr)));
    }
    return out + Line("END LIST UPS");
}

QByteArray TNutProtocol::ListVar(TNutSession &, const QByteArrayList &args, TRight)
{
    return AboutUnit(args, true, [this](int addr, const QByteArray &name) {
        QByteArray out = Line("BEGIN LIST VAR " + name);
        for (const NutVariables::TVariable &variable : VariablesOf(addr))
            out += Line("VAR " + name + ' ' + variable.Name + ' ' + NutText::Quote(variable.Value));
        return out + Line("END LIST VAR " + name);
    });
}

QByteArray TNutProtocol::ListRw(TNutSession &, const QByteArrayList &args, TRight)
{
    return AboutUnit(args, true, [this](int addr, const QByteArray &name) {
        QByteArray out = Line("BEGIN LIST RW " + name);
        for (const NutVariables::TVariable &variable : VariablesOf(addr))
            if (variable.Writable)
                out += Line("RW " + name + ' ' + variable.Name + ' ' + NutText::Quote(variable.Value));
        return out + Line("END LIST RW " + name);
    });
}

QByteArray TNutProtocol::ListCmd(TNutSession &, const QByteArrayList &args, TRight)
{
    return AboutUnit(args, true, [this](int addr, const QByteArray &name) {
        QByteArray out = Line("BEGIN LIST CMD " + name);
        for (const QByteArray &command : CommandsOf(addr))
            out += Line("CMD " + name + ' ' + command);
        return out + Line("END LIST CMD " + name);
    });
}

QByteArray TNutProtocol::VariableList(const char *kind, const QByteArrayList &args,
                                       const std::function<QByteArrayList(int addr, const NutParaVariables::TParaVariable &)> &lines)
{
    // Shared by LIST ENUM and LIST RANGE: the unit and the variable are checked, and the lines the
    // callback gives are framed with BEGIN and END.
    return AboutUnit(args, true, [&](int addr, const QByteArray &name) {
        const std::vector<NutVariables::TVariable> variables = VariablesOf(addr);
        const NutVariables::TVariable *variable = FindVariable(variables, args[1]);
        if (variable == nullptr)
            return Error(NutErr::kVarNotSupported);
        const QByteArray what = QByteArray(kind) + ' ' + name + ' ' + args[1];
        QByteArray out = Line("BEGIN LIST " + what);
        const std::optional<NutParaVariables::TParaVariable> parameter =
            variable->Writable ? FindParameter(args[1]) : std::nullopt;
        // A variable without a writable parameter gets an empty BEGIN and END list rather than an
        // error.
        if (parameter)
            for (const QByteArray &values : lines(addr, *parameter))
                out += Line(what + ' ' + values);
        return out + Line("END LIST " + what);
    });
}

QByteArray TNutProtocol::ListEnum(TNutSession &, const QByteArrayList &args, TRight)
{
    return VariableList("ENUM", args, [this](int addr, const NutParaVariables::TParaVariable &parameter) {
        QByteArrayList out;
        for (const QByteArray &value : NutParaVariables::EnumValues(parameter, FData.UpsInfo[addr].Para, ModelName()))
            out << NutText::Quote(value);
        return out;
    });
}

QByteArray TNutProtocol::ListRange(TNutSession &, const QByteArrayList &args, TRight)
{
    return VariableList("RANGE", args, [this](int addr, const NutParaVariables::TParaVariable &parameter) {
        const auto bounds = NutParaVariables::RangeBounds(parameter, FData.UpsInfo[addr].Para);
        // The range is a single line with the quoted lower and upper bound, or no line when there
        // are no bounds.
        return bounds ? QByteArrayList{NutText::Quote(bounds->first) + ' ' + NutText::Quote(bounds->second)}
                      : QByteArrayList{};
    });
}

QByteArray TNutProtocol::ListClient(TNutSession &, const QByteArrayList &args, TRight)
{
    // LIST CLIENT passes false, so it answers for an offline unit too.
    return AboutUnit(args, false, [this](int addr, const QByteArray &name) {
        QByteArray out = Line("BEGIN LIST CLIENT " + name);
        for (const auto &session : FSessions)
            if (session->LoginAddr == addr)
                out += Line("CLIENT " + name + ' ' + session->Peer);
        return out + Line("END LIST CLIENT " + name);
    });
}

QByteArray TNutProtocol::AboutUnit(const QByteArrayList &args, bool fresh,
                                   const std::function<QByteArray(int addr, const QByteArray &name)> &format)
{
    // Only subcommands that take at least one word reach this point, so args.first() is always
    // there.
    const std::optional<int> addr = UpsAddress(args.first());
    if (!addr)
        return Error(NutErr::kUnknownUps);
    if (fresh && !Online(*addr))
        return Error(NutErr::kDataStale);
    // Names are matched without regard to case and answered as the client
    // wrote them: clients compare the reply with what they sent.
    return format(*addr, args.first());
}

QByteArray TNutProtocol::AboutVariable(
    const QByteArrayList &args,
    const std::function<QByteArray(const QByteArray &name, const QByteArray &asked,
                                   const NutVariables::TVariable &variable)> &format)
{
    return AboutUnit(args, true, [&](int addr, const QByteArray &name) {
        const std::vector<NutVariables::TVariable> variables = VariablesOf(addr);
        const NutVariables::TVariable *variable = FindVariable(variables, args[1]);
        if (variable == nullptr)
            return Error(NutErr::kVarNotSupported);
        return format(name, args[1], *variable);
    });
}

// --- units

std::optional<int> TNutProtocol::UpsAddress(QByteArrayView name) const
{
    // A name is "ups", in any case, followed by one to three digits. Example: UPS12 gives 12,
    // while ups012 (leading zero), ups253 (out of range) and the name of an unlisted unit give
    // nothing.
    if (name.size() < 4 || name.size() > 6 || !name.first(3).toByteArray().toLower().startsWith("ups"))
        return std::nullopt;
    const QByteArrayView digits = name.sliced(3);
    // A leading zero is refused so that each unit has exactly one name, the one UpsName builds.
    if (digits.front() == '0')
        return std::nullopt;
    int addr = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Three digits at most, so the number cannot overflow.
        addr = addr * 10 + (c - '0');
    }
    if (addr < kFirstAddr || addr > kLastAddr || FData.Devices.FindAddr(static_cast<quint8>(addr)) == nullptr)
        return std::nullopt;
    return addr;
}

QByteArray TNutProtocol::UpsName(int addr)
{
    return "ups" + QByteArray::number(addr);
}

bool TNutProtocol::Online(int addr) const
{
    // Until the state was read since the link came up, the record holds a
    // leftover or the zeros of start-up, which would read as a unit whose
    // output is off.
    const TUpsInfo &rec = FData.UpsInfo[addr];
    // Data is fresh only while the port is open, the unit is online, its state was read and is not
    // negative, and the state is not too old.
    return FData.PortOpened() && rec.LinkState == kLinkOnline && rec.StateRead && rec.State >= 0
           && !StateStale(rec);
}


bool TNutProtocol::StateStale(const TUpsInfo &rec) const
{
    // Without an engine, age is not judged and the state never counts as stale.
    if (FData.Engine == nullptr)
        return false;
    // WallNowMs, when set, replaces the system clock.
    const qint64 now = FData.WallNowMs ? FData.WallNowMs() : QDateTime::currentMSecsSinceEpoch();
    return StateAge::Stale(rec, now, StateAge::MaxAgeMs(FMaxAge, FData.Engine->LastStateSweepMs));
}

QByteArrayList TNutProtocol::CommandsOf(int) const
{
    // The address is not used: every unit has the commands of the configured protocol.
    return NutInstCmds::Supported(FData.Settings.PortInfo.Protocol);
}

QString TNutProtocol::DescriptionOf(int addr) const
{
    const TDeviceNode *device = FData.Devices.FindAddr(static_cast<quint8>(addr));
    const QString name = device != nullptr ? device->NameText() : QString();
    return name.isEmpty() ? QStringLiteral("Unavailable") : name;
}

std::vector<NutVariables::TVariable> TNutProtocol::VariablesOf(int addr)
{
    const TUpsInfo &rec = FData.UpsInfo[addr];
    // Phases are tracked per address and updated only while the unit is online, so a stale record
    // does not feed the tracker.
    NutVariables::TPhases &phases = FPhases[static_cast<size_t>(addr)];
    if (Online(addr))
        phases.Note(rec);
    NutVariables::TUnitFacts facts;
    facts.Protocol = FData.Settings.PortInfo.Protocol;
    facts.LowRuntime = FLowRuntime;
    facts.ForcedShutdown = FForcedShutdown[static_cast<size_t>(addr)];
    facts.Phases = phases;
    const TDeviceNode *device = FData.Devices.FindAddr(static_cast<quint8>(addr));
    facts.Description = device != nullptr ? device->NameText() : QString();
    facts.PortName = FData.Settings.PortInfo.ComName;
    facts.DriverVersion = FData.Version;
    std::vector<NutVariables::TVariable> variables = NutVariables::Variables(rec, facts);
    // When control commands are hidden, only the base variables are given.
    if (!ControlCommandsVisible(FData.Settings.PortInfo.Protocol))
        return variables;
    for (const NutParaVariables::TParaVariable &parameter : NutParaVariables::Offered(ModelName())) {
        const std::optional<QByteArray> value = NutParaVariables::Value(parameter, rec);
        if (!value)
            continue;
        // Each offered parameter with a value replaces the base variable of the same name or is
        // inserted. upper_bound keeps the list ordered by name, given that it is ordered already.
        const NutVariables::TVariable writable{parameter.Name, *value, parameter.Kind != NutParaVariables::TKind::Enum,
                                               true};
        const auto same = std::find_if(variables.begin(), variables.end(),
                                       [&](const NutVariables::TVariable &v) { return v.Name == writable.Name; });
        if (same != variables.end())
            *same = writable;
        else
            variables.insert(std::upper_bound(variables.begin(), variables.end(), writable,
                                              [](const auto &a, const auto &b) { return a.Name < b.Name; }),
                             writable);
    }
    return variables;
}

std::optional<NutParaVariables::TParaVariable> TNutProtocol::FindParameter(QByteArrayView name) const
{
    // Hidden control commands leave no parameter at all, so SET, the RW part of TYPE and the ENUM
    // and RANGE lists all find none.
    if (!ControlCommandsVisible(FData.Settings.PortInfo.Protocol))
        return std::nullopt;
    return NutParaVariables::Find(name, ModelName());
}

const NutVariables::TVariable *TNutProtocol::FindVariable(const std::vector<NutVariables::TVariable> &variables,
                                                           QByteArrayView name) const
{
    const auto found = std::find_if(variables.begin(), variables.end(), [name](const NutVariables::TVariable &v) {
        return name.compare(v.Name, Qt::CaseInsensitive) == 0;
    });
    return found != variables.end() ? &*found : nullptr;
}

// Feeds the record of each listed, online unit to its phase tracker, as VariablesOf does for a
// single unit.
void TNutProtocol::NotePhases()
{
    for (int position = 1; position <= FData.Devices.Count(); ++position) {
        const int addr = FData.Devices.At(position)->Addr;
        if (addr >= kFirstAddr && addr <= kLastAddr && Online(addr))
            FPhases[static_cast<size_t>(addr)].Note(FData.UpsInfo[addr]);
    }
}

void TNutProtocol::ForgetUnlistedUnits()
{
    // State kept for an address that is no longer listed is cleared, so a unit listed again later
    // starts fresh.
    for (int addr = 0; addr < static_cast<int>(FPhases.size()); ++addr) {
        if (FData.Devices.FindAddr(static_cast<quint8>(addr)) != nullptr)
            continue;
        FPhases[static_cast<size_t>(addr)] = {};
        FForcedShutdown[static_cast<size_t>(addr)] = false;
    }
}

int TNutProtocol::NumLogins(int addr) const
{
    return static_cast<int>(std::count_if(FSessions.begin(), FSessions.end(),
                                          [addr](const auto &session) { return session->LoginAddr == addr; }));
}

// --- rights

bool TNutProtocol::Permitted(TNutSession &session, TRight right, QByteArrayView instCmd)
{
    // The credentials are dereferenced without a check: Handle lets a command that needs a right
    // through only when both were given.
    const TNutUser *user = FUsers.Authenticate(*session.UserName, *session.Password);
    if (user == nullptr)
        return false;
    switch (right) {
    case TRight::kNone: return true;
    case TRight::kLogin: return user->MayLogin();
    case TRight::kPrimary: return user->IsPrimary();
    case TRight::kForcedShutdown: return user->MayForceShutdown();
    case TRight::kInstCmd: return user->MayRun(instCmd);
    case TRight::kSet: return user->MaySet();
    }
    // Reached only for a value outside the enumeration, which is refused.
    return false;
}

void TNutProtocol::Refused(TNutSession &session, QByteArrayView command, int addr)
{
    const QString line = QStringLiteral("NUT: access denied to %1 for %2 on %3")
                             .arg(Who(session), Printable(command), QString::fromLatin1(UpsName(addr)));
    // A refusal sink, when set, receives every denial in place of the log and its
    // once-per-connection limit.
    if (FRefusalSink) {
        FRefusalSink(session, line);
        return;
    }
    // Once per connection: a client that guesses passwords must not fill the log.
    if (session.DenialLogged)
        return;
    session.DenialLogged = true;
    Log(line);
}

bool TNutProtocol::IsAuthentication(QByteArrayView line)
{
    const QByteArrayView trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(' ');
    // Only the first word of the trimmed line counts, compared without regard to case.
    const QByteArrayView word = space < 0 ? trimmed : trimmed.first(space);
    for (const char *command : {"PASSWORD", "LOGIN", "PRIMARY", "MASTER", "FSD", "INSTCMD", "SET"})
        if (word.compare(QByteArrayView(command), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TNutProtocol::Who(const TNutSession &session)
{
    // The user name, empty before USERNAME, followed by @ and the peer.
    return Printable(session.UserName.value_or(QByteArray())) + QLatin1Char('@') + QString::fromLatin1(session.Peer);
}

void TNutProtocol::Log(const QString &line) const
{
    if (FLog)
        FLog(line);
}
