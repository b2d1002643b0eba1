# The two commands of the README: `make run` and `make test`.
JOBS := $(shell nproc)
BUILD_DIR := build
SANITIZE_DIR := build/sanitize
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test test-plain test-sanitize bench install deb clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	@cmake --build $(BUILD_DIR) -j$(JOBS)

# Whether the window can be shown is told, in one line, before anything is
# installed or built.
ifneq ($(filter run,$(MAKECMDGOALS)),)
  display_problem := $(shell bash scripts/check-display.sh)
  ifneq ($(display_problem),)
    $(error $(display_problem))
  endif
endif

run: build
	@bash scripts/run-bench.sh $(BUILD_DIR)/bin

test: test-plain test-sanitize

test-plain: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 600

# The whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer,
# built with clang so the fuzz targets can run.
test-sanitize: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) -DORK_SANITIZE=ON
	@cmake --build $(SANITIZE_DIR) -j$(JOBS)
	@cd $(SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 900

bench: build
	@for b in $(BUILD_DIR)/bin/*_bench; do echo "== $$b"; QT_QPA_PLATFORM=offscreen $$b || exit 1; done
	@echo "== real window" && bash tests/benchmarks/real_window.sh $(BUILD_DIR)/bin

# Installs what `make` built; run as root it builds nothing (no root-owned
# files in the build folder).
install:
	@test -f $(BUILD_DIR)/CMakeCache.txt || \
		{ echo "make install: nothing built yet; run make first (as yourself)" >&2; exit 1; }
	@cmake --install $(BUILD_DIR)

# The Debian package, from the same install rules:
# build/package/ork7350-bench_<version>_amd64.deb
deb: build
	@bash scripts/build-deb.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
