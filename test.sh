#!/usr/bin/env bash
# Builds everything and runs the whole test suite; ends with CTest's summary.
source "$(dirname "$0")/scripts/common.sh"
# The oracles: srec_cat and objcopy for Intel-HEX, xz for LZMA streams, tshark for HCI.
ensure_packages "${BASE_PACKAGES[@]}" srecord binutils xz-utils tshark
configure_and_build
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
