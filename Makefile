# The two commands of the README:
#   make run   set up, build, make the demo content, start the kiosk
#   make test  set up, build, run every test
# and for installing on a reading-room PC:
#   make package  build the Debian package build/folivar_<version>_amd64.deb
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A compiler cache, where one is installed, makes rebuilds of a fresh clone quick.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE)
endif

.PHONY: all setup build test run demo clean package

all: build

setup:
	bash scripts/setup.sh $(BUILD)

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 900 -j$(JOBS)

run: build
	bash scripts/run.sh $(BUILD)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
