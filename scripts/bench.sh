#!/usr/bin/env bash
# Builds the benchmarks and runs them all; each prints our time against an outside library's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)"
for program in build-bench/bench/*; do
  [[ -x "$program" && -f "$program" ]] || continue
  echo "== $(basename "$program")"
  "$program" "$@"
done
