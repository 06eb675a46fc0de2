# The two commands of the README:
#   make run   set up, build, make the demo content, start the kiosk
#   make test  set up, build, run every test
# and for installing on a reading-room PC:
#   make package  build the Debian package build/folivar_<version>_amd64.deb
# Longer checks (README "Sanitizers, fuzzing and the soak run"):
#   make asan-test   every test under AddressSanitizer + UndefinedBehaviorSanitizer
#   make tsan-test   the threaded parts' tests under ThreadSanitizer
#   make fuzz        every fuzz target for FUZZ_SECONDS
#   make soak        the kiosk driven for ROUNDS visitor rounds, with figures
#   make asan-soak   the same with the ASan+UBSan build (50 rounds unless ROUNDS)
#   make bench-visitor  500 visitor cycles: memory, helpers, the return's time
# House style (.clang-format, CONTRIBUTING.md):
#   make format        reformat every C and C++ file of the repository in place
#   make format-check  list the files whose layout differs, and fail if any does
BUILD ?= build
JOBS ?= $(shell nproc)
# Our own code builds without a warning (-Wall -Wextra -Wshadow -Werror).
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVAR_STRICT=ON
# A compiler cache, where one is installed, makes rebuilds of a fresh clone quick.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE)
endif
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= $(BUILD)/fuzz
ROUNDS ?=
SANITIZER_SUPP = $(CURDIR)/tests/sanitizers
CLANG_FORMAT ?= clang-format
# Every C and C++ file git knows, so build folders and npm's files never count.
FORMAT_FILES = $(shell git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')

# Tests of the parts that run threads: wall host and render thread, the wall's
# parallel build, picture and PDF loaders, Kinemo's bus wake-up, the upload copy.
TSAN_TESTS = test_wall_host|wall_manager_test|wall_image_test|test_file_tree|test_viewers_pdf|test_kinemo_player|test_kinemo_noplayer|test_admin_upload|test_directory
TSAN_TARGETS = test_wall_host wall_manager_test wall_image_test test_file_tree test_viewers_pdf test_kinemo_player test_kinemo_noplayer test_admin_upload test_directory

.PHONY: all setup build test run demo clean package asan-build asan-test tsan-test fuzz soak asan-soak bench-visitor format format-check

all: build

setup:
	bash scripts/setup.sh $(BUILD)

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	$(MAKE) --no-print-directory format-check
	cd $(BUILD) && ctest --output-on-failure --timeout 900 -j$(JOBS)

run: build
	bash scripts/run.sh $(BUILD)

package: build
	cd $(BUILD) && cpack -G DEB

asan-build: setup
	bash scripts/setup.sh build-asan
	cmake -S . -B build-asan $(CMAKE_FLAGS) -DFOLIVAR_SANITIZE=address,undefined -DFOLIVAR_FUZZ_SECONDS=0
	cmake --build build-asan -j$(JOBS)

asan-test: asan-build
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
	  LSAN_OPTIONS=suppressions=$(SANITIZER_SUPP)/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 FOLIVAR_E2E_SLOW=3 \
	  ctest --output-on-failure --timeout 1800 -j$(JOBS)

tsan-test: setup
	bash scripts/setup.sh build-tsan
	cmake -S . -B build-tsan $(CMAKE_FLAGS) -DFOLIVAR_SANITIZE=thread -DFOLIVAR_FUZZ_SECONDS=0
	cmake --build build-tsan -j$(JOBS) --target $(TSAN_TARGETS)
	cd build-tsan && TSAN_OPTIONS="suppressions=$(SANITIZER_SUPP)/tsan.supp halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1" \
	  ctest -R '^($(TSAN_TESTS)|xvfb\..*)$$' --output-on-failure --timeout 1800

fuzz: setup
	bash fuzz/run.sh all $(FUZZ_BUILD) $(FUZZ_SECONDS)

soak: build
	bash bench/soak/run.sh $(BUILD) $(if $(ROUNDS),--rounds $(ROUNDS))

# 500 visitor cycles (CYCLES to change): memory, helpers left, the return's time.
bench-visitor: build
	bash bench/shell/run.sh $(BUILD) $(if $(CYCLES),--cycles $(CYCLES))

# A memory error stops the kiosk (abort_on_error), which the soak counts as a
# crash. The quick unwinder: the wall's software OpenGL deadlocks the whole
# one, and leaks are the unit tests' business.
asan-soak: asan-build
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:fast_unwind_on_malloc=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 FOLIVAR_SOAK_SLOW=3 \
	  bash bench/soak/run.sh build-asan --rounds $(or $(ROUNDS),50)

format:
	@$(CLANG_FORMAT) -i --style=file $(FORMAT_FILES)

format-check:
	@$(CLANG_FORMAT) --dry-run --Werror --style=file $(FORMAT_FILES)

clean:
	rm -rf $(BUILD)
