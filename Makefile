# The two commands a newcomer types. Both first install what is missing on a
# Debian machine (scripts/install-deps), then configure and build: make run
# only the programs, make test everything with the tests.

BUILD_DIR ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
# What make run builds: the programs and the data files beside the controller.
RUN_TARGETS = kiv-controller kiv-controller-files kivctl kivsim

.PHONY: all deps configure build run test bench clean fuzz soak deb vsix

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DKIV_TESTS=ON $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the programs: no test, benchmark or fuzz target, and no test package.
# The controller starts in the folder its data files were copied to. Without
# a display it runs its headless demonstration against the simulated target,
# which prints the event log and the path of its screenshot.
run:
	@scripts/install-deps run
	@cmake -S . -B $(BUILD_DIR) -DKIV_TESTS=AUTO $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	@cd $(BUILD_DIR)/app && if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then ./kiv-controller; \
	else QT_QPA_PLATFORM=offscreen ./kiv-controller --demo; fi

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The Debian package kiv_VERSION_ARCH.deb in this folder: the programs, their
# data files, the user's guide, the man pages and the desktop entry; its
# dependencies are read from the libraries the programs link.
# Install it with: sudo apt install ./kiv_*.deb
deb:
	@scripts/install-deps deb
	@cmake -S . -B $(BUILD_DIR) -DKIV_TESTS=AUTO $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS) man-pages
	@rm -f $(BUILD_DIR)/package/kiv_*.deb
	@cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(abspath $(BUILD_DIR))/package >/dev/null
	@cp $(BUILD_DIR)/package/kiv_*.deb . && cd $(BUILD_DIR)/package && ls kiv_*.deb

# The fuzz targets (the response parser, the spool replay, the definition files,
# the code files, the data image files, kivctl's arguments, the target agent
# and the simulated CPU) under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang into their own folder and run
# for FUZZ_TIME seconds each, niced, FUZZ_JOBS at a time; new inputs are kept
# in $(FUZZ_DIR)/corpus, the seeds in fuzz/corpus are only read. Each run's
# log is $(FUZZ_DIR)/NAME.log.
FUZZ_DIR     ?= build-fuzz
FUZZ_TIME    ?= 300
FUZZ_JOBS    ?= 2
FUZZ_TARGETS ?= parserx spool deffiles codefiles dim kivctl agent cpu
fuzz: deps
	@command -v clang++ >/dev/null || { echo "make fuzz: needs clang++ (apt-get install clang)" >&2; exit 1; }
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKIV_FUZZ=ON -DKIV_BUILD_GUI=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do mkdir -p $(FUZZ_DIR)/corpus/$$t; done
	@printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(FUZZ_JOBS) -I{} sh -c \
	    'nice -n 19 $(FUZZ_DIR)/fuzz/{}_fuzz -max_total_time=$(FUZZ_TIME) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_DIR)/{}- $(FUZZ_DIR)/corpus/{} fuzz/corpus/{} > $(FUZZ_DIR)/{}.log 2>&1; \
	     s=$$?; echo "{}: $$(grep -E "stat::number_of_executed_units" $(FUZZ_DIR)/{}.log | tail -1) exit $$s"; exit $$s'

# The line-fault soak: kivsim paced at 115200 baud with SOAK_RATE of the
# characters dropped and as many corrupted (default 0.01: 1 %) while the
# controller's core uploads code, reads memory and steps the sample command
# for SOAK_TIME seconds; prints its counts and fails when a value was silently
# wrong, an operation hung, or a clean line afterwards gives another debug
# run. Not part of make test.
SOAK_TIME ?= 600
SOAK_RATE ?= 0.01
soak: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target line_soak
	@$(BUILD_DIR)/tests/soak/line_soak $(SOAK_TIME) $(SOAK_RATE)

# Benchmarks print measured ratios; they are not part of make test.
bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bench/redraw_bench $(BUILD_DIR)/bench/spool_goto_bench $(BUILD_DIR)/bench/kivctl_bench \
	          $(BUILD_DIR)/bench/kivsim_pace; do \
	    [ -x $$b ] && { echo "== $$(basename $$b)"; $$b $$(ls $(BUILD_DIR)/cli/kivctl 2>/dev/null); }; done; true
	@[ -x $(BUILD_DIR)/bench/wire_bench ] && { echo "== wire_bench"; \
	    $(BUILD_DIR)/bench/wire_bench $$(ls $(BUILD_DIR)/cli/kivctl 2>/dev/null); }; true

# The VS Code extension (editors/vscode) as a .vsix in the build folder,
# packaged by @vscode/vsce installed there from its lock file.
vsix: configure
	@cmake --build $(BUILD_DIR) --target vsix

clean:
	rm -rf $(BUILD_DIR)
