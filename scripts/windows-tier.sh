#!/usr/bin/env bash
# Prints the build in which the Windows tier runs: win32, the product itself, when this kernel can execute
# 32-bit code (Wine's 32-bit loader starts); otherwise win64, the same sources for x86-64 under 64-bit Wine.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then echo win32; else echo win64; fi
