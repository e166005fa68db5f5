#include "mmErrMsg.h"

#include <iterator>

namespace {

// Texts that serve two codes each are one object, so both codes return the same pointer.
constexpr char StillPlayingText[] = "still something playing";
constexpr char UnpreparedText[] = "header not prepared";
constexpr char NotCompletedText[] = "request not completed";
constexpr char DefaultText[] = "invalid parameter passed to error translation routine!";

struct TErrorText {
    std::uint16_t Code;
    const char* Text;
};

// Exact codes only: the families have gaps, and a code in a gap gets the default text.
constexpr TErrorText ErrorTexts[] = {
    {0, "no error"},                  // MMSYSERR_NOERROR
    {1, "unspecified error"},         // MMSYSERR_ERROR
    {2, "device ID out of range"},    // MMSYSERR_BADDEVICEID
    {3, "driver failed enable"},      // MMSYSERR_NOTENABLED
    {4, "device already allocated"},  // MMSYSERR_ALLOCATED
    {5, "device handle is invalid"},  // MMSYSERR_INVALHANDLE
    {6, "no device driver present"},  // MMSYSERR_NODRIVER
    {7, "memory allocation error"},   // MMSYSERR_NOMEM
    {8, "function isn't supported"},  // MMSYSERR_NOTSUPPORTED
    {9, "error value out of range"},  // MMSYSERR_BADERRNUM
    {10, "invalid flag passed"},      // MMSYSERR_INVALFLAG
    {11, "invalid parameter passed"}, // MMSYSERR_INVALPARAM
    {32, "unsupported wave format"},  // WAVERR_BADFORMAT
    {33, StillPlayingText},           // WAVERR_STILLPLAYING
    {34, UnpreparedText},             // WAVERR_UNPREPARED
    {35, "device is synchronous"},    // WAVERR_SYNC
    {64, UnpreparedText},             // MIDIERR_UNPREPARED
    {65, StillPlayingText},           // MIDIERR_STILLPLAYING
    {66, "no current map"},           // MIDIERR_NOMAP
    {67, "hardware is still busy"},   // MIDIERR_NOTREADY
    {68, "port no longer connected"}, // MIDIERR_NODEVICE
    {69, "invalid setup"},            // MIDIERR_INVALIDSETUP
    {97, NotCompletedText},           // TIMERR_NOCANDO
    {129, "time struct size"},        // TIMERR_STRUCT
    {165, "bad parameters"},          // JOYERR_PARMS
    {166, NotCompletedText},          // JOYERR_NOCANDO
    {167, "joystick is unplugged"},   // JOYERR_UNPLUGGED
    {257, "file not found"},          // MMIOERR_FILENOTFOUND
    {258, "out of memory"},           // MMIOERR_OUTOFMEMORY
    {259, "cannot open"},             // MMIOERR_CANNOTOPEN
    {260, "cannot close"},            // MMIOERR_CANNOTCLOSE
    {261, "cannot read"},             // MMIOERR_CANNOTREAD
    {262, "cannot write"},            // MMIOERR_CANNOTWRITE
    {263, "cannot seek"},             // MMIOERR_CANNOTSEEK
    {264, "cannot expand file"},      // MMIOERR_CANNOTEXPAND
    {265, "chunk not found"},         // MMIOERR_CHUNKNOTFOUND
    {266, "file is unbuffered"},      // MMIOERR_UNBUFFERED
};

static_assert(std::size(ErrorTexts) == 37, "one row per known code");

} // namespace

const char* GetMMErrorText(std::uint32_t Code) {
    const auto code = static_cast<std::uint16_t>(Code & 0xFFFFu);
    for (const TErrorText& row : ErrorTexts)
        if (row.Code == code) return row.Text;
    return DefaultText;
}
