# Thin wrapper over the CMake presets.
.PHONY: all build demo test bench fuzz format format-check lint layers clean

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

bench:
	bench/run.sh

fuzz:
	fuzz/run.sh

format:
	clang-format -i $(SOURCES)

# Fails when a source file is not as clang-format writes it.
format-check:
	clang-format --dry-run --Werror $(SOURCES)

# clang-tidy with the checks of .clang-tidy over everything the default build compiles.
lint: build
	run-clang-tidy -quiet -p build -extra-arg=-Wno-unknown-warning-option \
	  "$$(pwd)/(src|tools|tests|fuzz)/" > build/clang-tidy.log 2>&1 || \
	  { grep -E 'error:|warning:' build/clang-tidy.log; exit 1; }

# Each folder of src/ includes only from the layers below it.
layers:
	tools/check_layers.py

clean:
	rm -rf build build-asan
