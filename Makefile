# make run   installs what is missing, builds and starts Zelvane
# make test  installs what is missing, builds with sanitizers, runs every test
#            (the window tests under Xvfb)
# make install   builds and installs the program, its menu entry and icon
#                under PREFIX (default /usr/local)
# make package   builds a Debian package (build/release/zelvane_*.deb)
# make bench builds optimised and runs the benchmarks
# make fuzz  builds the picture loaders (ours, and Qt's readers for PNG, GIF,
#            WebP and TIFF) under libFuzzer and fuzzes each for
#            FUZZ_SECONDS (default 600); not part of make test
CMAKE_GEN    := -G Ninja $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
RELEASE_DIR  := build/release
TEST_DIR     := build/test
BENCH_DIR    := build/bench
FUZZ_DIR     := build/fuzz
FUZZ_SECONDS ?= 600
PREFIX       ?= /usr/local
CORPUS_DIR   := fuzz/corpus-work
# The display's cookie goes in a file of the build rather than in a temporary
# folder of xvfb-run's, whose removal at the end can fail and turn a passing
# run into a failed one.
XVFB         = xvfb-run -a -f $(abspath $(TEST_DIR))/Xauthority -s "-screen 0 1600x1000x24 -nolisten tcp"

.PHONY: setup build run icon install package test bench fuzz clean

setup:
	scripts/setup

build: setup
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVANE_TESTS=OFF
	cmake --build $(RELEASE_DIR)

run: build
	$(RELEASE_DIR)/zelvane

# Redraws data/zelvane.png, the icon file for desktop icon themes.
icon: build
	$(RELEASE_DIR)/zelvane_write_icon data/zelvane.png

# The desktop's caches learn the menu entry's file types where their tools exist.
install: build
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX) --strip
	if command -v update-desktop-database >/dev/null; then \
	  update-desktop-database -q $(PREFIX)/share/applications || true; fi
	if command -v gtk-update-icon-cache >/dev/null; then \
	  gtk-update-icon-cache -q -t $(PREFIX)/share/icons/hicolor || true; fi

package: build
	scripts/setup package
	cd $(RELEASE_DIR) && cpack

test: setup
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DZELVANE_SANITIZE=ON
	cmake --build $(TEST_DIR)
	$(XVFB) ctest --test-dir $(TEST_DIR) --output-on-failure -j2

bench: setup
	cmake -S . -B $(BENCH_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZELVANE_TESTS=OFF -DZELVANE_BENCH=ON
	cmake --build $(BENCH_DIR)
	for b in $(BENCH_DIR)/bench/*_bench; do $$b; done
	scripts/setup bench
	bench/batch_bench.sh $(BENCH_DIR)

# The loaders are fuzzed over libjpeg-turbo from Debian's source package,
# built with the fuzz flags (scripts/fuzz-libjpeg), starting from the
# generated seeds and the kept corpus in fuzz/corpus/.
fuzz:
	scripts/setup fuzz
	scripts/fuzz-libjpeg $(FUZZ_DIR)/libjpeg-turbo
	CC=clang CXX=clang++ cmake -S fuzz -B $(FUZZ_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFUZZ_LIBJPEG=$(CURDIR)/$(FUZZ_DIR)/libjpeg-turbo/install
	cmake --build $(FUZZ_DIR)
	$(FUZZ_DIR)/make_seeds $(FUZZ_DIR)/seeds
	$(FUZZ_DIR)/make_qt_seeds $(FUZZ_DIR)/seeds
	$(FUZZ_DIR)/make_heif_seeds $(FUZZ_DIR)/seeds
	for f in bmp jpeg qt heif; do \
	  mkdir -p $(CORPUS_DIR)/$$f && \
	  $(FUZZ_DIR)/load_$${f}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 \
	    -rss_limit_mb=4096 -print_final_stats=1 $(CORPUS_DIR)/$$f $(FUZZ_DIR)/seeds/$$f fuzz/corpus/$$f \
	    || exit 1; \
	done

clean:
	rm -rf build
