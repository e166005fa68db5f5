/*
 * Checks the picture's path up front and writes the PNG only at the end. Open just checks and
 * keeps the path; Write makes the temporary file through TOutputFile, streams cairo's PNG into it
 * through ToFile and commits it.
 */
#include "PngOutput.h"

#include "OutputFile.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace {
const char* const Prefix = "cannot write the picture";

// cairo's write callback: a short fwrite becomes a write error, and cairo then ends the stream
// with that status.
cairo_status_t ToFile(void* File, const unsigned char* Data, unsigned int Length) {
    return std::fwrite(Data, 1, Length, static_cast<std::FILE*>(File)) == Length ? CAIRO_STATUS_SUCCESS
                                                                                 : CAIRO_STATUS_WRITE_ERROR;
}
} // namespace

bool TPngOutput::Open(const std::string& Path, std::string& Error) {
    std::string why;
    if (!CheckOutputPath(Path, why)) return Error = std::string(Prefix) + " " + why, false;
    FPath = Path;
    return true;
}

bool TPngOutput::Write(cairo_surface_t* Surface, cairo_status_t DrawStatus, std::string& Error) {
    TOutputFile out;
    cairo_status_t status = DrawStatus;
    bool ok = out.Open(FPath, Error, Prefix);
    if (ok && status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(Surface, ToFile, out.File());
    // Released on every path, also when Open or drawing failed, and only after the PNG was
    // streamed from the surface.
    cairo_surface_destroy(Surface);
    cairo_debug_reset_static_data();
    FcFini();
    if (!ok) return false;
    if (status != CAIRO_STATUS_SUCCESS) {
        Error = std::string(Prefix) + " '" + FPath + "': " + cairo_status_to_string(status);
        return false; // the temporary file goes with out
    }
    return out.Commit(Error);
}
