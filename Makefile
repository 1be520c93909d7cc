# Thin wrapper over the CMake presets.
.PHONY: all build demo test bench fuzz format clean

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

bench:
	bench/run.sh

fuzz:
	fuzz/run.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan
