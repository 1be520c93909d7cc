# Thin wrapper over the CMake presets.
.PHONY: all build demo test install package bench fuzz format format-check lint layers shellcheck \
  clean windows windows-test windows-e2e package-windows

SOURCES = $$(git ls-files '*.cpp' '*.h')

all: build

build:
	cmake --preset default
	cmake --build --preset default

demo: build
	tools/demo.sh build

test:
	cmake --preset default
	cmake --build --preset default
	ctest --preset default
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The two Windows builds with mingw-w64, 64-bit and 32-bit: build-windows64/brdshufl.exe and
# build-windows32/brdshufl.exe, each with brdshufl-sample.exe and the unit tests.
windows:
	cmake --preset windows64
	cmake --build --preset windows64
	cmake --preset windows32
	cmake --build --preset windows32

# The unit tests of the 64-bit Windows build, under wine.
windows-test:
	cmake --preset windows64
	cmake --build --preset windows64
	ctest --preset windows64

# The end-to-end tests of tests/ on the 64-bit Windows program under wine64
# (tests/windows/e2e.sh): the Linux build runs them, the sweeps sampled.
windows-e2e: build
	cmake --preset windows64
	cmake --build --preset windows64
	tests/windows/e2e.sh

# The Windows release zips, build-windows64/brdshufl-VERSION-win64.zip and
# build-windows32/brdshufl-VERSION-win32.zip, each checked for its file list and its DOS texts.
package-windows: windows
	cd build-windows64 && cpack -G ZIP
	cd build-windows32 && cpack -G ZIP
	packaging/windows/check_zip.sh build-windows64/brdshufl-$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows64/CMakeCache.txt)-win64.zip
	packaging/windows/check_zip.sh build-windows32/brdshufl-$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows32/CMakeCache.txt)-win32.zip

# The release build (no tests, so no GoogleTest needed) installed under PREFIX; DESTDIR, when
# set, is put in front of every installed path.
PREFIX ?= /usr/local
install:
	cmake --preset release
	cmake --build --preset release
	DESTDIR="$(DESTDIR)" cmake --install build-release --prefix "$(PREFIX)"

# The Debian package of the release build, in build-release/, checked: its file list, its
# control fields and lintian.
package:
	cmake --preset release
	cmake --build --preset release
	cd build-release && cpack -G DEB
	packaging/check_package.sh build-release

bench:
	bench/run.sh

fuzz:
	fuzz/run.sh

format:
	clang-format -i $(SOURCES)

# Fails when a source file is not as clang-format writes it.
format-check:
	clang-format --dry-run --Werror $(SOURCES)

# clang-tidy with the checks of .clang-tidy over everything the default build compiles, then
# over src/ without its tests the house checks as well: the size of functions and the naming
# rules of CONTRIBUTING.md.
HOUSE_CHECKS = readability-function-size,readability-identifier-naming
lint: build
	run-clang-tidy -quiet -p build -extra-arg=-Wno-unknown-warning-option \
	  "$$(pwd)/(src|tools|tests|fuzz)/" > build/clang-tidy.log 2>&1 || \
	  { grep -E 'error:|warning:' build/clang-tidy.log; exit 1; }
	run-clang-tidy -quiet -p build -extra-arg=-Wno-unknown-warning-option \
	  -checks='$(HOUSE_CHECKS)' -header-filter="$$(pwd)/src/" \
	  "^(?!.*_test\.cpp$$)$$(pwd)/src/" > build/clang-tidy-house.log 2>&1 || \
	  { grep -E 'error:|warning:' build/clang-tidy-house.log; exit 1; }

# Each folder of src/ includes only from the layers below it; only host/ touches the system.
layers:
	tools/check_layers.py

# Every shell script of the tree, .ci/run included.
shellcheck:
	shellcheck .ci/run $$(git ls-files '*.sh')

clean:
	rm -rf build build-asan build-release build-windows64 build-windows32
