# The two commands of the README: `make run` and `make test`.
JOBS := $(shell nproc)
BUILD_DIR := build
SANITIZE_DIR := build/sanitize
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The three programs and the code table they read.
PROGRAMS := ork7350-bench ork7350ctl ork7350-vboard code_table
# A filter that matches no test is a mistake, not a pass.
CTEST := ctest --output-on-failure --no-tests=error
# `make check`: the quick suite, or the tests whose names match R.
CHECK_LABELS := ^(unit|widget|style)$$

.PHONY: all deps deps-run deps-package configure-programs programs build run check test test-plain \
	test-sanitize bench install uninstall deb clean

# What `make install` installs: the programs, their code table and manual pages.
all: programs

# `make run` and `make` install only what building and running needs; the
# targets with tests install the whole test toolchain too.
deps-run:
	@bash scripts/install-deps.sh run

deps-package:
	@bash scripts/install-deps.sh package

deps:
	@bash scripts/install-deps.sh test

# A fresh build folder is set up without the tests; one that has them
# (after `make test`) keeps them, so the two never undo each other.
configure-programs:
	@test -f $(BUILD_DIR)/CMakeCache.txt || \
		cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DORK_BUILD_TESTS=OFF

programs: deps-run configure-programs
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target $(PROGRAMS) man_pages installed_readme

build: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DORK_BUILD_TESTS=ON
	@cmake --build $(BUILD_DIR) -j$(JOBS)

# Whether the window can be shown is told, in one line, before anything is
# installed or built.
ifneq ($(filter run,$(MAKECMDGOALS)),)
  display_problem := $(shell bash scripts/check-display.sh)
  ifneq ($(display_problem),)
    $(error $(display_problem))
  endif
endif

run: deps-run configure-programs
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target $(PROGRAMS)
	@bash scripts/run-bench.sh $(BUILD_DIR)/bin

# The unit and widget tests (and the sources' layout); `make check R=worklog`
# runs the tests whose names match instead.
check: build
ifeq ($(R),)
	@cd $(BUILD_DIR) && $(CTEST) -j$(JOBS) -L '$(CHECK_LABELS)'
else
	@cd $(BUILD_DIR) && $(CTEST) -j$(JOBS) -R '$(R)'
endif

test: test-plain test-sanitize

test-plain: build
	@cd $(BUILD_DIR) && $(CTEST) -j$(JOBS) --timeout 600

# The whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer,
# built with clang so the fuzz targets can run.
test-sanitize: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) -DORK_SANITIZE=ON
	@cmake --build $(SANITIZE_DIR) -j$(JOBS)
	@cd $(SANITIZE_DIR) && $(CTEST) -j$(JOBS) --timeout 900

bench: build
	@for b in $(BUILD_DIR)/bin/*_bench; do echo "== $$b"; QT_QPA_PLATFORM=offscreen $$b || exit 1; done
	@echo "== real window" && bash tests/benchmarks/real_window.sh $(BUILD_DIR)/bin

# Installs what `make` built; run as root it builds nothing (no root-owned
# files in the build folder).
install:
	@test -f $(BUILD_DIR)/packaging/man/ork7350-bench.1.gz || \
		{ echo "make install: nothing to install yet; run make first (as yourself)" >&2; exit 1; }
	@cmake --install $(BUILD_DIR)

# Removes what `make install` installed, by the list it kept in the build folder.
uninstall:
	@bash scripts/uninstall.sh $(BUILD_DIR)

# The Debian package, from the same install rules:
# build/package/ork7350-bench_<version>_amd64.deb
deb: deps-package
	@$(MAKE) --no-print-directory programs
	@bash scripts/build-deb.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
