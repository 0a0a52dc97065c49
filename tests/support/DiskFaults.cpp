/*
 * Test helpers that put the process into disk-fault conditions and undo them in their destructors.
 * FileSizeLimit lowers the soft file size limit and ignores SIGXFSZ. WithoutPermissionOverride
 * clears the permission-override capabilities from the calling thread's effective set. SmallTmpfs
 * mounts a size- and inode-limited tmpfs that Fill can exhaust. Each constructor saves what it
 * changes so the destructor can restore it.
 */
#include "support/DiskFaults.h"

#include <linux/capability.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    // The old limit and signal action are saved first for the destructor; with SIGXFSZ ignored, a
    // write past the limit fails with EFBIG instead of ending the process.
    getrlimit(RLIMIT_FSIZE, &FSaved);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &FSavedAction);
    // Only the soft limit changes; the hard limit is kept, and setrlimit fails when bytes is above
    // it.
    rlimit limit = FSaved;
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("cannot set the file size limit");
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &FSaved);
    sigaction(SIGXFSZ, &FSavedAction, nullptr);
}

namespace {

__user_cap_header_struct CapHeader()
{
    __user_cap_header_struct header{};
    // Version 3 carries 64 capability bits in two data structs, hence the two-element arrays
    // below.
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0; // the calling thread
    return header;
}

// All three capabilities are numbered below 32, so they sit in the first data struct.
constexpr std::uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

} // namespace

WithoutPermissionOverride::WithoutPermissionOverride()
{
    __user_cap_header_struct header = CapHeader();
    __user_cap_data_struct data[2] = {};
    // If capget fails, nothing has changed and FDropped stays false, so the destructor does
    // nothing.
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    FSavedEffective[0] = data[0].effective;
    FSavedEffective[1] = data[1].effective;
    if ((data[0].effective & kOverrides) == 0)
        return; // an ordinary user already
    // Only the effective set is cleared; the permitted set keeps the bits, which lets the
    // destructor raise them again.
    data[0].effective &= ~kOverrides;
    if (syscall(SYS_capset, &header, data) != 0)
        throw std::runtime_error("cannot drop the permission override");
    FDropped = true;
}

WithoutPermissionOverride::~WithoutPermissionOverride()
{
    if (!FDropped)
        return;
    __user_cap_header_struct header = CapHeader();
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capget, &header, data);
    data[0].effective = FSavedEffective[0];
    data[1].effective = FSavedEffective[1];
    syscall(SYS_capset, &header, data);
}

SmallTmpfs::SmallTmpfs(std::uint64_t bytes, int inodes)
{
    char pattern[] = "/tmp/orvan-tmpfs-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        FReason = "cannot make a mount point";
        return;
    }
    FPath = pattern;
    // For example, bytes 1048576 and inodes 16 give "size=1048576,nr_inodes=16,mode=0755".
    const std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
    if (::mount("tmpfs", FPath.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        FReason = std::string("cannot mount a tmpfs here (") + std::strerror(errno)
                  + "); run the tests as root to test a full file system";
        return;
    }
    FMounted = true;
}

SmallTmpfs::~SmallTmpfs()
{
    if (FMounted)
        ::umount2(FPath.c_str(), MNT_DETACH);
    if (!FPath.empty())
        ::rmdir(FPath.c_str());
}

std::vector<std::string> SmallTmpfs::Fill(const std::string &dir) const
{
    std::vector<std::string> files;
    static const char block[4096] = {};
    // Each file is written in zero blocks until a write returns 0 or fails, then the next file is
    // tried; the loop ends when no further file can be created.
    for (int n = 0;; ++n) {
        const std::string path = dir + "/filler" + std::to_string(n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return files; // no inode left
        files.push_back(path);
        bool full = false;
        while (!full)
            full = ::write(fd, block, sizeof block) <= 0;
        ::close(fd);
    }
}
