// A picture file: its path checked first, so that a path that cannot take it fails before any work
// is done; written once, from a cairo surface, to a temporary file beside it that is renamed over it
// when complete, so that a failed or interrupted run leaves whatever was there untouched.
#pragma once

#include <cairo.h>

#include <string>

class TPngOutput {
public:
    // Refuses a folder that cannot be written and a target that is not a regular file.
    bool Open(const std::string& Path, std::string& Error);
    // Writes Surface as PNG unless drawing it already failed with DrawStatus, and hands cairo's and
    // fontconfig's caches back, so that leak checkers see none. Takes Surface over.
    bool Write(cairo_surface_t* Surface, cairo_status_t DrawStatus, std::string& Error);

private:
    std::string FPath;
};
