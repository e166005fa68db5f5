// The wave-in API in Windows builds: winmm's own declarations. dtmf_capture defines _WINMM_ for every
// user, so the functions are declared without dllimport and resolve at link time, either to winmm's
// import library (the product) or to the fake device (the tests).
#pragma once

#if !defined(_WINMM_)
#error "wave-in users must link dtmf_capture, which declares the functions for link-time selection"
#endif

#include <windows.h>

#include <mmsystem.h>
