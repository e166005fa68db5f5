/*
 * Writes output files through a hidden temporary file beside the target (the end of any chain of
 * links), which Commit renames over the target and Discard or the destructor unlinks. Each
 * temporary path is also kept in a fixed table of slots, which RemoveTempFiles walks to remove
 * whatever is still registered. Creating, registering, renaming and unregistering run with SIGINT,
 * SIGTERM and SIGHUP blocked, so those signals are held until the table and the files on disk
 * agree again. Open must succeed before File and Commit are used, and Commit or Discard ends the
 * file.
 */
#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used is set only after Path has been copied in full, so any slot marked in use holds a whole
// path.
struct TTempSlot {
    volatile sig_atomic_t Used;
    char Path[PATH_MAX];
};
// Once every slot is in use, RegisterTempFile fails and Open reports EMFILE.
TTempSlot TempSlots[MaxTempFiles];

// Blocks SIGINT, SIGTERM and SIGHUP for as long as it lives.
class TSignalsBlocked {
public:
    TSignalsBlocked() {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGINT);
        sigaddset(&s, SIGTERM);
        sigaddset(&s, SIGHUP);
        // The old mask is kept and later restored rather than unblocked, so blocked scopes can
        // nest, as RegisterTempFile's does inside Open's.
        sigprocmask(SIG_BLOCK, &s, &FOld);
    }
    ~TSignalsBlocked() { sigprocmask(SIG_SETMASK, &FOld, nullptr); }

private:
    sigset_t FOld;
};

// For example, "out/a.csv" gives "out", "/a" gives "/" and "a" gives ".".
std::string FolderOf(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// The file a write to Path lands in: Path itself, or the end of its chain of links. False for a
// link that leads nowhere, which is refused rather than guessed at.
bool ResolveTarget(const std::string& Path, std::string& Target, std::string& Error) {
    struct stat st {};
    // A missing path or one that is not a link is its own target.
    if (lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        Target = Path;
        return true;
    }
    char* real = realpath(Path.c_str(), nullptr);
    if (real == nullptr) {
        Error = "'" + Path + "': a link to nothing (" + std::strerror(errno) + ")";
        return false;
    }
    Target = real;
    std::free(real);
    return true;
}

} // namespace

bool CheckOutputPath(const std::string& Path, std::string& Error) {
    std::string target;
    // The comma expression sets Error and then returns false.
    if (Path.empty()) return Error = "an empty file name", false;
    if (!ResolveTarget(Path, target, Error)) return false;
    struct stat st {};
    // A target that does not exist yet is accepted; any stat error other than ENOENT is refused.
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            const char* what = S_ISDIR(st.st_mode)                          ? "a folder"
                               : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                            : "not a regular file";
            Error = "'" + Path + "': " + what + ", not a regular file (refused)";
            return false;
        }
    } else if (errno != ENOENT) {
        Error = "'" + Path + "': " + std::strerror(errno);
        return false;
    }
    const std::string folder = FolderOf(target);
    // Creating the temporary file and renaming it both need write and search rights on the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        Error = "'" + Path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

TOutputFile::~TOutputFile() {
    Discard();
}

bool TOutputFile::Open(const std::string& Path, std::string& Error, const char* Prefix) {
    FPrefix = Prefix;
    std::string why;
    // ResolveTarget runs a second time only to fill FTarget.
    if (!CheckOutputPath(Path, why) || !ResolveTarget(Path, FTarget, why)) {
        Error = FPrefix + " " + why;
        return false;
    }
    // The temporary file stays in the target's folder so that the rename never crosses
    // filesystems; "out/a.csv" becomes "out/.a.csv.XXXXXX".
    std::string temp = FolderOf(FTarget) + "/." + NameOf(FTarget) + ".XXXXXX";
    int fd = -1;
    {
        TSignalsBlocked blocked;
        fd = mkstemp(&temp[0]);
        if (fd >= 0 && !RegisterTempFile(temp)) {
            unlink(temp.c_str());
            close(fd);
            fd = -1;
            // A full slot table is reported as too many open files.
            errno = EMFILE;
        }
    }
    if (fd < 0) {
        Error = FPrefix + " '" + Path + "': " + std::strerror(errno);
        return false;
    }
    FTemp = temp;
    // The mode a new file would get (mkstemp makes 0600), or the mode of the file it replaces.
    struct stat st {};
    mode_t mode = 0;
    if (stat(FTarget.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and then put back at once.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    FFile = fdopen(fd, "wb");
    if (FFile == nullptr) {
        Error = FPrefix + " '" + Path + "': " + std::strerror(errno);
        close(fd);
        Discard();
        return false;
    }
    return true;
}

bool TOutputFile::Commit(std::string& Error) {
    if (FFile == nullptr) return Error = FPrefix + " '" + FTarget + "': not open", false;
    // errno is saved before fclose can overwrite it.
    const bool written = std::ferror(FFile) == 0 && std::fflush(FFile) == 0;
    const int err = errno;
    const bool closed = std::fclose(FFile) == 0;
    FFile = nullptr;
    if (!written || !closed) {
        // A failed write reports the saved errno; a failed close reports the one fclose left.
        Error = FPrefix + " '" + FTarget + "': " + std::strerror(written ? errno : err);
        Discard();
        return false;
    }
    TSignalsBlocked blocked;
    const bool renamed = rename(FTemp.c_str(), FTarget.c_str()) == 0;
    if (!renamed) {
        Error = FPrefix + " '" + FTarget + "': " + std::strerror(errno);
        // The temporary file is removed even when the rename fails, and it is still unregistered
        // below.
        unlink(FTemp.c_str());
    }
    UnregisterTempFile(FTemp);
    FTemp.clear();
    return renamed;
}

void TOutputFile::Discard() {
    if (FFile != nullptr) std::fclose(FFile), FFile = nullptr;
    if (FTemp.empty()) return;
    TSignalsBlocked blocked;
    unlink(FTemp.c_str());
    UnregisterTempFile(FTemp);
    FTemp.clear();
}

bool WriteOutputFile(const std::string& Path, const std::string& Text, std::string& Error) {
    TOutputFile out;
    if (!out.Open(Path, Error)) return false;
    // fwrite's count is not checked here, because a short write sets the stream's error flag, and
    // Commit checks that flag.
    std::fwrite(Text.data(), 1, Text.size(), out.File());
    return out.Commit(Error);
}

bool RegisterTempFile(const std::string& Path) {
    if (Path.size() >= PATH_MAX) return false;
    TSignalsBlocked blocked;
    for (TTempSlot& s : TempSlots)
        if (!s.Used) {
            std::memcpy(s.Path, Path.c_str(), Path.size() + 1);
            s.Used = 1;
            return true;
        }
    return false;
}

void UnregisterTempFile(const std::string& Path) {
    TSignalsBlocked blocked;
    for (TTempSlot& s : TempSlots)
        if (s.Used && Path == s.Path) {
            s.Used = 0;
            return;
        }
}

void RemoveTempFiles() {
    // Files first, then folders, whatever order they were registered in.
    for (int pass = 0; pass < 2; ++pass)
        for (TTempSlot& s : TempSlots)
            if (s.Used && (pass == 0 ? unlink(s.Path) == 0 || errno == ENOENT : rmdir(s.Path) == 0))
                s.Used = 0;
}

std::string MakeTempFolder(const std::string& Prefix, std::string& Error) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + Prefix + "-XXXXXX";
    TSignalsBlocked blocked;
    if (mkdtemp(&dir[0]) == nullptr) {
        Error = "cannot make a folder under " + std::string(tmp && *tmp ? tmp : "/tmp") + ": " +
                std::strerror(errno);
        return "";
    }
    if (!RegisterTempFile(dir)) {
        rmdir(dir.c_str());
        Error = "too many temporary files";
        return "";
    }
    return dir;
}
