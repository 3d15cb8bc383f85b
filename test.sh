#!/usr/bin/env bash
# Builds everything and runs the whole test suite; ends with CTest's summary.
source "$(dirname "$0")/scripts/common.sh"
# The oracles: srec_cat and objcopy for Intel-HEX, xz for LZMA streams, tshark for HCI;
# clang and its libFuzzer runtime for the fuzz targets' smoke tests (tests/fuzz).
ensure_packages "${BASE_PACKAGES[@]}" srecord binutils xz-utils tshark clang libclang-rt-14-dev
configure_and_build
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
