#include "log/MappedCopy.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {

// Set while this thread copies from a mapping: where a SIGBUS returns to.
thread_local sigjmp_buf *tRecovery = nullptr;
struct sigaction gPrevious {};

void OnBusError(int signal, siginfo_t *info, void *context)
{
    if (sigjmp_buf *recovery = tRecovery) {
        tRecovery = nullptr;
        siglongjmp(*recovery, 1);
    }
    // Not a copy of ours: as if we had never been here.
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction != nullptr) {
            gPrevious.sa_sigaction(signal, info, context);
            return;
        }
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
        return;
    }
    ::sigaction(SIGBUS, &gPrevious, nullptr); // the faulting access runs again and ends the program
}

void InstallHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gPrevious);
    });
}

[[gnu::noinline]] void CopyPieces(const TMappedPiece *pieces, std::size_t count, std::uint8_t *out)
{
    // Scattered pieces miss every cache: those a few steps ahead are asked
    // for while this one is copied, so the waits overlap.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(pieces[i + kAhead].From);
        std::memcpy(out, pieces[i].From, pieces[i].Size);
        out += pieces[i].Size;
    }
}

// Only plain copies between the jump point and the signal: nothing with a
// destructor or a lock is left half done by the jump back.
bool CopyAll(const TMappedPiece *pieces, std::size_t count, std::uint8_t *out)
{
    sigjmp_buf recovery;
    if (sigsetjmp(recovery, 1) != 0)
        return false;
    tRecovery = &recovery;
    CopyPieces(pieces, count, out);
    tRecovery = nullptr;
    return true;
}

} // namespace

bool CopyMappedPieces(const TMappedPiece *pieces, std::size_t count, std::uint8_t *out)
{
    InstallHandler();
    return CopyAll(pieces, count, out);
}
