# make run   installs what is missing, builds and starts Zelvane
# make test  installs what is missing, builds with sanitizers, runs every test
#            (the window tests under Xvfb), then the release program under
#            valgrind and the tests of limits on a busy machine (test-busy)
# make check builds the same test build and runs the tests that need no
#            display: no release build, no window tests
# make lint  runs clang-tidy (.clang-tidy) over src/ and checks the layout of
#            src/, tests/, bench/ and fuzz/ against .clang-format
# make test-tsan  builds the tests under ThreadSanitizer and runs those that
#            start threads (no display needed)
# make test-busy  builds the test build and runs the tests of the decoder
#            children's limits, of stops and of the window with two processes
#            spinning beside them (part of make test)
# make install   builds and installs the program, its menu entry, metainfo
#                and icons under PREFIX (default /usr/local)
# make uninstall removes from PREFIX exactly what make install put there
# make package   builds a Debian package (build/release/zelvane_*.deb)
# make bench builds optimised and runs the benchmarks
# make fuzz  builds every reader of the table of readers and the HEIF
#            pre-read under libFuzzer and fuzzes each for
#            FUZZ_SECONDS (default 600), then replays the corpora of the
#            readers that decode contained through their decoder children;
#            not part of make test
CMAKE_GEN    := -G Ninja $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
RELEASE_DIR  := build/release
TEST_DIR     := build/test
TSAN_DIR     := build/tsan
BENCH_DIR    := build/bench
FUZZ_DIR     := build/fuzz
FUZZ_SECONDS ?= 600
PREFIX       ?= /usr/local
CORPUS_DIR   := fuzz/corpus-work
# The formats whose libraries decode in a child process: fuzzed in process,
# then every file of their corpora replayed through the decoder children.
CONTAINED_FORMATS := png gif tiff webp heif jxl
# The display's cookie goes in a file of the build rather than in a temporary
# folder of xvfb-run's, whose removal at the end can fail and turn a passing
# run into a failed one.
XVFB         = xvfb-run -a -f $(abspath $(TEST_DIR))/Xauthority -s "-screen 0 1600x1000x24 -nolisten tcp"

# The test build: sanitizers, warnings as errors (the release build keeps
# them warnings, for compilers we have not tried), and decoder children that
# a test file can make fail.
TEST_CONFIG  := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DZELVANE_SANITIZE=ON -DZELVANE_WERROR=ON \
                -DZELVANE_TEST_FAULTS=ON
# The tests that start a display of their own.
DISPLAY_TESTS := ^gui\.|^end_to_end$$
# The tests that must hold on a busy machine: the decoder children's limits,
# a run's and a decode's stop, and the window, which polls for what it waits.
BUSY_TESTS   := DecoderChildren\.|DecodeStop\.|BatchContainment\.|BatchLists\.|FileList\.AStop|^gui\.
RUN_BUSY      = $(XVFB) scripts/with-busy-cores ctest --test-dir $(TEST_DIR) --output-on-failure -j2 -R '$(BUSY_TESTS)'

.PHONY: setup build run icon install uninstall package test check test-tsan test-busy lint bench fuzz clean

setup:
	scripts/setup

build: setup
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVANE_TESTS=OFF
	cmake --build $(RELEASE_DIR)

run: build
	$(RELEASE_DIR)/zelvane

# Renders the icon in each size from the scalable one, for icon themes and
# the window (data/icons/hicolor/).
ICON_SIZES := 16 24 32 48 64 128 256 512
icon:
	scripts/setup
	for s in $(ICON_SIZES); do \
	  mkdir -p data/icons/hicolor/$${s}x$${s}/apps && \
	  rsvg-convert -w $$s -h $$s data/icons/hicolor/scalable/apps/zelvane.svg \
	    -o data/icons/hicolor/$${s}x$${s}/apps/zelvane.png || exit 1; \
	done

# The desktop's caches learn the menu entry's file types and the icons where
# their tools exist, after an install and after an uninstall alike.
install: build
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX) --strip
	scripts/update-desktop-caches $(PREFIX)

uninstall:
	scripts/uninstall $(RELEASE_DIR) $(PREFIX)

package: build
	scripts/setup package
	cd $(RELEASE_DIR) && cpack

# The release build is made too: the package test checks its .deb, and
# valgrind runs its program over a file of every format, with and without
# its decoder children under valgrind as well.
test: setup build
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) $(TEST_CONFIG) -DZELVANE_RELEASE_DIR=$(abspath $(RELEASE_DIR))
	cmake --build $(TEST_DIR)
	$(XVFB) ctest --test-dir $(TEST_DIR) --output-on-failure -j2
	scripts/valgrind-batch $(abspath $(RELEASE_DIR))/zelvane $(TEST_DIR)/valgrind-batch
	$(RUN_BUSY)

# The test build as it was last configured (make check leaves out the
# package test, make test has it).
test-busy: setup
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) $(TEST_CONFIG)
	cmake --build $(TEST_DIR)
	$(RUN_BUSY)

# Without the release build there is no package to check: its test is left out.
check: setup
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) $(TEST_CONFIG) -UZELVANE_RELEASE_DIR
	cmake --build $(TEST_DIR)
	ctest --test-dir $(TEST_DIR) --output-on-failure -j2 -E '$(DISPLAY_TESTS)'

# clang-tidy reads the test build's compile_commands.json; configuring it is
# enough, nothing is built.
lint:
	scripts/setup lint
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) $(TEST_CONFIG)
	scripts/lint $(TEST_DIR)

# The tests whose code starts threads: the hand-off of the encoder's bands,
# the rows prepared ahead, saving, and the batch in process and as the real
# program runs it. A report of ThreadSanitizer ends the test that made it.
# They are the tests labelled `threads` (tests/CMakeLists.txt).
test-tsan: setup
	cmake -S . -B $(TSAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DZELVANE_TSAN=ON
	cmake --build $(TSAN_DIR) --target zelvane_thread_tests zelvane_batch_tests
	TSAN_OPTIONS="halt_on_error=1 $(TSAN_OPTIONS)" ctest --test-dir $(TSAN_DIR) --output-on-failure -j2 -L threads

bench: setup
	cmake -S . -B $(BENCH_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZELVANE_TESTS=OFF -DZELVANE_BENCH=ON
	cmake --build $(BENCH_DIR)
	for b in $(BENCH_DIR)/bench/*_bench; do $$b; done
	scripts/setup bench
	bench/batch_bench.sh $(BENCH_DIR)
	bench/window_bench.sh $(BENCH_DIR)
	bench/decode_rates.sh $(BENCH_DIR)

# The loaders are fuzzed over libjpeg-turbo from Debian's source package,
# built with the fuzz flags (scripts/fuzz-libjpeg), starting from the
# generated seeds and the kept corpus in fuzz/corpus/. Each contained reader
# is then run out of process too: every file of its seeds and its kept and
# grown corpora through a decoder child, which must give the picture made in
# process or a clean reason (fuzz/contained_replay.cpp).
fuzz:
	scripts/setup fuzz
	scripts/fuzz-libjpeg $(FUZZ_DIR)/libjpeg-turbo
	CC=clang CXX=clang++ cmake -S fuzz -B $(FUZZ_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFUZZ_LIBJPEG=$(CURDIR)/$(FUZZ_DIR)/libjpeg-turbo/install
	cmake --build $(FUZZ_DIR)
	$(FUZZ_DIR)/make_seeds $(FUZZ_DIR)/seeds
	$(FUZZ_DIR)/make_heif_seeds $(FUZZ_DIR)/seeds
	$(FUZZ_DIR)/make_png_gif_seeds $(FUZZ_DIR)/seeds
	$(FUZZ_DIR)/make_tiff_webp_seeds $(FUZZ_DIR)/seeds
	$(FUZZ_DIR)/make_jxl_seeds $(FUZZ_DIR)/seeds
	for f in bmp jpeg heif png gif tiff webp jxl; do \
	  mkdir -p $(CORPUS_DIR)/$$f fuzz/corpus/$$f && \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp $(FUZZ_DIR)/load_$${f}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 \
	    -rss_limit_mb=4096 -print_final_stats=1 $(CORPUS_DIR)/$$f $(FUZZ_DIR)/seeds/$$f fuzz/corpus/$$f \
	    || exit 1; \
	done
	mkdir -p $(CORPUS_DIR)/heif_preread
	$(FUZZ_DIR)/heif_preread_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
	  -print_final_stats=1 $(CORPUS_DIR)/heif_preread $(FUZZ_DIR)/seeds/heif_preread
	LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp $(FUZZ_DIR)/contained_replay \
	  $(foreach f,$(CONTAINED_FORMATS),$(FUZZ_DIR)/seeds/$(f) $(CORPUS_DIR)/$(f) fuzz/corpus/$(f))

clean:
	rm -rf build
