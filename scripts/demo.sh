#!/usr/bin/env bash
# Builds vkbcore and runs the demo program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${VKB_JOBS:-$(nproc)}" --target vkbdemo
build/release/bin/vkbdemo
