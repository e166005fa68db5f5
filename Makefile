# Short commands for people; the build itself is CMake + Ninja (see CMakePresets.json).
.PHONY: all deps native win32 test run demo soak bench dist format clean install

all: deps native win32

deps:
	@scripts/install-deps.sh

native win32 win64 asan: deps
	@cmake --preset $@ >/dev/null
	@cmake --build --preset $@

test: deps
	@scripts/test-all.sh

run: deps
	@scripts/run.sh

# The bench at work without a display or sound card: pictures under build/demo/ (AUDIO=file.wav to play a file).
demo: deps
	@scripts/demo.sh

# The bench recording a steady digit for an hour (SOAK_SECONDS=N for another time): memory, CPU, the bars.
soak: deps
	@scripts/soak.sh

# The zip for Windows users: build/dist/dtmfbench-VERSION-win32.zip (the i686 exe, README.txt, SHA256SUMS).
dist: deps
	@scripts/dist.sh

bench: native
	@build/native/benchmarks/dtmfbench-benchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# dtmfbench-analyse and dtmfbench-conform with their manual pages, and the scorecard's decoder wrappers
# under PREFIX/share/dtmfbench/decoders (PREFIX=DIR for another place).
PREFIX ?= /usr/local
install: deps
	@cmake --preset native >/dev/null
	@cmake --build --preset native --target dtmfbench-analyse dtmfbench-conform spandsp-dtmf
	@cmake --install build/native --prefix "$(PREFIX)" --component tools

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build
