#pragma once

#include "service/NutParaVariables.h"
#include "service/NutVariables.h"
#include "service/ServiceLog.h"
#include "service/TNutUsers.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TCommandQueue;
class TDeviceList;
class TUpsInfoTable;
struct TEngineState;
struct TUpsInfo;
struct TSettings;

// One client connection as the protocol sees it.
struct TNutSession {
    QByteArray Peer; // the client's address, for LIST CLIENT and the log
    std::optional<QByteArray> UserName;
    std::optional<QByteArray> Password;
    int LoginAddr = 0;         // the unit of LOGIN; 0 before it
    bool DenialLogged = false; // a refused command is logged once per connection
    bool Tracking = false;     // SET TRACKING ON: INSTCMD hands out an id to follow it by
    bool Finished = false;     // LOGOUT: close once the reply is out
    // TLS: the server can start it on this connection (a certificate is
    // loaded); STARTTLS was answered and the server is to start it now; the
    // connection is encrypted; and USERNAME, PASSWORD and LOGIN are refused
    // until then (RequireTls on a connection from another host).
    bool TlsOffered = false;
    bool TlsRequested = false;
    bool Encrypted = false;
    bool CredentialsNeedTls = false;
};

// What the protocol reads and where it queues commands: the program-wide
// instances of the monitor, all on the engine's thread.
struct TNutData {
    const TDeviceList &Devices;
    const TUpsInfoTable &UpsInfo;
    TCommandQueue &CmdQueue;
    const TSettings &Settings;
    std::function<bool()> PortOpened;
    QString Version;
    // The engine's sweep timing, for the age a state may reach (none: the
    // age is not judged), and the wall clock in ms since 1970 (none: the
    // system's).
    const TEngineState *Engine = nullptr;
    std::function<qint64()> WallNowMs = {};
    // The model name of the password prompt, which some parameters depend
    // on; none is taken as empty.
    const QString *ModelName = nullptr;
};

// The NUT network protocol, without sockets: one request line in, the
// reply out. Every listed device is one UPS named "ups" + its address.
// Commands are one table of (name, rights needed, handler), as upsd has
// them; the handlers only format what the status records hold, and the
// instant commands go through the control windows' command slot.
class TNutProtocol
{
public:
    static constexpr int kMaxWords = 16;

    explicit TNutProtocol(TNutData data, TServiceLog log = {});

    void SetUsers(TNutUsers users) { FUsers = std::move(users); }
    // NutServer/MaxAge: seconds a unit's state may age before its data is
    // stale; 0 leaves it to the measured state sweeps.
    void SetMaxAge(int seconds) { FMaxAge = seconds; }
    void SetLowRuntime(int seconds) { FLowRuntime = seconds; }

    // Hears every refused authentication, with the line that says what was
    // refused, in place of the log (which otherwise gets the first refusal
    // of each connection): the server slows the address down and logs.
    using TRefusalSink = std::function<void(const TNutSession &session, const QString &line)>;
    void SetRefusalSink(TRefusalSink sink) { FRefusalSink = std::move(sink); }
    // The commands whose answer depends on the password.
    static bool IsAuthentication(QByteArrayView line);

    TNutSession &OpenSession(const QByteArray &peer);
    // Drops the session and its LOGIN.
    void CloseSession(TNutSession &session);
    int SessionCount() const { return static_cast<int>(FSessions.size()); }

    // One request line without its line end; the reply lines, each ending
    // in "\n", or nothing for a blank line.
    QByteArray Handle(TNutSession &session, QByteArrayView line);

    // Notes the phases of every unit that is online; called now and then,
    // so a unit's phases are known before anybody asks.
    void NotePhases();
    // After the device list was read again: units that left it lose their
    // FSD flag and what was noted about their phases.
    void ForgetUnlistedUnits();

    int NumLogins(int addr) const;
    bool ForcedShutdown(int addr) const { return FForcedShutdown.at(static_cast<size_t>(addr)); }
    // The address a UPS name stands for, when a listed device has it.
    std::optional<int> UpsAddress(QByteArrayView name) const;
    static QByteArray UpsName(int addr);

private:
    // What a command needs beyond a username and a password.
    enum class TRight { kNone, kLogin, kPrimary, kForcedShutdown, kInstCmd, kSet };
    using THandler = QByteArray (TNutProtocol::*)(TNutSession &session, const QByteArrayList &args, TRight right);
    struct TCommand {
        const char *Name;
        TRight Right; // kNone needs nothing; any other needs USERNAME and PASSWORD first
        THandler Handler;
    };
    // GET and LIST: a word, the number of arguments after it, the handler.
    struct TSubCommand {
        const char *Name;
        int Args;
        THandler Handler;
    };
    static const TCommand kCommands[];
    static const TSubCommand kGetCommands[];
    static const TSubCommand kListCommands[];

    template <size_t N>
    QByteArray RunSubCommand(const TSubCommand (&table)[N], TNutSession &session, const QByteArrayList &args);

    QByteArray Ver(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray NetVer(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray Help(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray StartTls(TNutSession &session, const QByteArrayList &args, TRight);
    // USERNAME, PASSWORD, LOGIN: what must not travel in clear.
    static bool SendsCredentials(const TCommand &command);
    QByteArray UserName(TNutSession &session, const QByteArrayList &args, TRight);
    QByteArray Password(TNutSession &session, const QByteArrayList &args, TRight);
    QByteArray Logout(TNutSession &session, const QByteArrayList &args, TRight);
    QByteArray Login(TNutSession &session, const QByteArrayList &args, TRight right);
    QByteArray Primary(TNutSession &session, const QByteArrayList &args, TRight right);
    QByteArray Master(TNutSession &session, const QByteArrayList &args, TRight right);
    QByteArray Fsd(TNutSession &session, const QByteArrayList &args, TRight right);
    QByteArray InstCmd(TNutSession &session, const QByteArrayList &args, TRight right);
    QByteArray Set(TNutSession &session, const QByteArrayList &args, TRight right);
    QByteArray Get(TNutSession &session, const QByteArrayList &args, TRight);
    QByteArray List(TNutSession &session, const QByteArrayList &args, TRight);

    QByteArray GetNumLogins(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray GetUpsDesc(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray GetVar(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray GetType(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray GetDesc(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray GetCmdDesc(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray GetTracking(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray ListUps(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray ListVar(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray ListRw(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray ListCmd(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray ListEnum(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray ListRange(TNutSession &, const QByteArrayList &args, TRight);
    QByteArray ListClient(TNutSession &, const QByteArrayList &args, TRight);

    QByteArray GrantPrimary(TNutSession &session, const QByteArrayList &args, TRight right, const char *granted);
    // LIST ENUM or RANGE of a variable the unit has: the lines of a
    // writable parameter (each after "KIND ups var "), none for any other.
    QByteArray VariableList(const char *kind, const QByteArrayList &args,
                            const std::function<QByteArrayList(int addr, const NutParaVariables::TParaVariable &)> &lines);
    // For a command that names one unit and needs a right: the error to
    // answer, or nothing with addr set.
    QByteArray Authorize(TNutSession &session, const QByteArrayList &args, TRight right, const char *command,
                         int &addr);
    // The reply about the unit args[0] names, or the error when there is
    // none (or, with fresh, when its values are not fresh).
    QByteArray AboutUnit(const QByteArrayList &args, bool fresh,
                         const std::function<QByteArray(int addr, const QByteArray &name)> &format);
    // The same for the variable args[1] of a unit whose values are fresh;
    // `asked` is its name as the client wrote it.
    QByteArray AboutVariable(const QByteArrayList &args,
                             const std::function<QByteArray(const QByteArray &name, const QByteArray &asked,
                                                            const NutVariables::TVariable &variable)> &format);
    // A new tracking id for the queued command with this ticket.
    QByteArray Track(std::uint32_t ticket);

    // The unit's variables, whether or not it is online, with the
    // parameters it has sent as writable ones.
    std::vector<NutVariables::TVariable> VariablesOf(int addr);
    QString ModelName() const { return FData.ModelName != nullptr ? *FData.ModelName : QString(); }
    // The writable parameter of that name, when the unit's protocol has the
    // parameter block.
    std::optional<NutParaVariables::TParaVariable> FindParameter(QByteArrayView name) const;
    const NutVariables::TVariable *FindVariable(const std::vector<NutVariables::TVariable> &variables,
                                                 QByteArrayView name) const;
    // Online with a known state: only then are its values served.
    // The unit's state is older than the data may be (MaxAge).
    bool StateStale(const TUpsInfo &rec) const;
    bool Online(int addr) const;
    QByteArrayList CommandsOf(int addr) const;
    QString DescriptionOf(int addr) const;

    // Whether the session's username and password grant the right.
    bool Permitted(TNutSession &session, TRight right, QByteArrayView instCmd = {});
    void Refused(TNutSession &session, QByteArrayView command, int addr);
    void Log(const QString &line) const;
    static QString Who(const TNutSession &session);

    int FMaxAge = 0;
    TNutData FData;
    TServiceLog FLog;
    TRefusalSink FRefusalSink;
    TNutUsers FUsers;
    int FLowRuntime = 300;
    std::vector<std::unique_ptr<TNutSession>> FSessions;
    std::array<bool, 256> FForcedShutdown{};
    std::array<NutVariables::TPhases, 256> FPhases{};
    std::deque<std::pair<QByteArray, std::uint32_t>> FTracked; // tracking id, command ticket
};
