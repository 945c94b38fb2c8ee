#!/usr/bin/env bash
# The test command: installs what is missing, builds, runs every test, then builds the suites
# again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them there too, and last runs
# every fuzz target for a few seconds from its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

echo "== the stand-in service's own tests"
python3 -m unittest discover -s scripts/tests

echo "== build and test under the sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMARK_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
# The component's tests load libquillmarkx.so, free it and load it again. The leak checker keeps
# the dynamic TLS ranges of a freed module and reads them at exit, which crashes it at random (the
# test itself has passed). Not following __tls_get_addr leaves dynamic TLS out of the roots of the
# leak scan, so it can only report more, never hide a leak; no test holds memory only from there.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

echo "== fuzz every parser of outside input briefly"
bash scripts/fuzz.sh 10
