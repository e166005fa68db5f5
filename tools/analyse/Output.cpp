/*
 * Writes the rows to the real standard output and keeps waiting rows in unnamed temporary files.
 * TResults::Open must come first: it moves the output to a descriptor of its own. Write then sends
 * whole buffers there under a lock, telling a closed reader apart from other failures. A TSpool
 * fills its file with Write and empties it into a TResults with CopyTo. AppendInt and AppendFixed
 * format numbers into a string without printf on the common path.
 */
#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool TResults::Open() {
    // Anything already buffered in stdout is flushed to the real output first; after the redirect
    // it would end up in /dev/null.
    std::fflush(stdout);
    // The copy gets a descriptor of 3 or above, so it never sits on 0, 1 or 2, and it is closed
    // across exec.
    FFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (FFd < 0) {
        // No standard output at all: the rows go nowhere, quietly, as into a closed pipe.
        FClosed = true;
        return false;
    }
    // If /dev/null cannot be opened, descriptor 1 stays where it was.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    struct stat st;
    FTerminal = isatty(FFd) != 0;
    // A terminal, pipe or socket counts as live; a regular file does not.
    FLive = FTerminal || (fstat(FFd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)));
    return true;
}

bool TResults::Write(const char* Data, size_t Size) {
    // The lock lets several threads write whole buffers without their bytes interleaving.
    const std::lock_guard<std::mutex> lock(FLock);
    if (FClosed || FFailed) return false;
    while (Size > 0) {
        const ssize_t n = write(FFd, Data, Size);
        // A write cut short by a signal is retried; a short write carries on from where it
        // stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A broken pipe marks the results closed, a quiet end; any other failure, or a write
            // of zero bytes, is recorded with its reason.
            if (n < 0 && errno == EPIPE) {
                FClosed = true;
            } else {
                FError = n < 0 ? std::strerror(errno) : "nothing written";
                FFailed = true;
            }
            return false;
        }
        Data += n;
        Size -= size_t(n);
    }
    return true;
}

std::string TResults::Error() const {
    return FError;
}

TSpool::~TSpool() {
    if (FFd >= 0) close(FFd);
}

namespace {
bool WriteAll(int Fd, const char* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t n = write(Fd, Data, Size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero-byte write leaves errno unset, so it is given ENOSPC for the caller's
            // message.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        Data += n;
        Size -= size_t(n);
    }
    return true;
}
} // namespace

bool TSpool::Write(const char* Data, size_t Size, std::string& Error) {
    if (Size == 0) return true;
    const char* env = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; the folder is worked out on each call because
    // both messages name it.
    const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
    if (FFd < 0) {
        std::string name = dir + "/dtmfbench-analyse-XXXXXX";
        // The file is made only on the first non-empty write, and its name is unlinked at once.
        FFd = mkstemp(name.data());
        if (FFd < 0) {
            Error = "cannot make a temporary file in '" + dir + "' (TMPDIR): " + std::strerror(errno);
            return false;
        }
        unlink(name.c_str());
    }
    if (!WriteAll(FFd, Data, Size)) {
        Error = "cannot write a temporary file in '" + dir + "' (TMPDIR): " + std::strerror(errno);
        return false;
    }
    FSize += Size;
    return true;
}

bool TSpool::CopyTo(TResults& Results, std::string& Error) {
    char block[1 << 16];
    for (size_t at = 0; at < FSize;) {
        // pread reads at offset at, whatever the descriptor's own position, so no rewind is needed
        // after the writes.
        const ssize_t n = pread(FFd, block, sizeof block, off_t(at));
        if (n <= 0) {
            Error = std::string("cannot read back a temporary file: ") +
                    (n < 0 ? std::strerror(errno) : "it ended");
            return false;
        }
        // A failing Results leaves Error untouched; the reason is then in Results.Error, unless
        // the reader has simply closed.
        if (!Results.Write(block, size_t(n))) return false;
        at += size_t(n);
    }
    // Closing and zeroing the size lets a later Write start a fresh temporary file.
    if (FFd >= 0) {
        close(FFd);
        FFd = -1;
    }
    FSize = 0;
    return true;
}

void AppendInt(std::string& Out, long V) {
    char digits[24];
    char* p = digits + sizeof digits;
    const bool negative = V < 0;
    // Negating in unsigned arithmetic handles LONG_MIN, whose positive value does not fit in a
    // long.
    unsigned long u = negative ? 0ul - (unsigned long)V : (unsigned long)V;
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) *--p = '-';
    Out.append(p, size_t(digits + sizeof digits - p));
}

void AppendFixed(std::string& Out, double V, int Decimals) {
    static const uint64_t Tens[] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};
    // NaN fails this test too and goes to snprintf, as do magnitudes of 2^52 and above and
    // decimals outside 0 to 9.
    if (!(std::fabs(V) < 0x1p52) || Decimals < 0 || Decimals > 9) {
        char text[512];
        const int n = std::snprintf(text, sizeof text, "%.*f", Decimals, V);
        Out.append(text, size_t(std::max(0, std::min(n, int(sizeof text) - 1))));
        return;
    }
    // V is M 2^E exactly; V 10^Decimals is then a whole number and a remainder below 2^-E, which
    // says how to round, as printf does with the exact value.
    int e = 0;
    const double m = std::frexp(std::fabs(V), &e);
    // frexp gives m in [0.5, 1), so m times 2^53 is a whole 53-bit mantissa, and |V| equals
    // mantissa times 2^e once e drops by 53.
    const uint64_t mantissa = uint64_t(std::ldexp(m, 53));
    e -= 53;
    const unsigned __int128 scaled = (unsigned __int128)mantissa * Tens[Decimals];
    unsigned __int128 whole = 0;
    if (e >= 0) {
        whole = scaled << e;
    } else if (-e < 120) {
        const int shift = -e;
        whole = scaled >> shift;
        // The bits shifted out are the remainder, compared with half a unit to round to nearest
        // with ties to even: 0.125 at two decimals gives 12.5, which stays 12, printing 0.12.
        const unsigned __int128 rest = scaled - (whole << shift), half = (unsigned __int128)1 << (shift - 1);
        if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    }
    char digits[48];
    char* p = digits + sizeof digits;
    int written = 0;
    do {
        *--p = char('0' + int(whole % 10));
        whole /= 10;
        // The point goes in after Decimals digits, and the loop keeps a digit before it: 0.05 at
        // two decimals gives 5, 0, '.', 0, which reads 0.05.
        if (++written == Decimals) *--p = '.';
    } while (whole != 0 || written <= Decimals);
    // signbit is used rather than V < 0, so -0.0 and small negatives that round to zero print a
    // minus, as printf does.
    if (std::signbit(V)) *--p = '-';
    Out.append(p, size_t(digits + sizeof digits - p));
}
