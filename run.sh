#!/usr/bin/env bash
# Builds the tool and runs it: no argument opens the window, any argument runs the console mode.
source "$(dirname "$0")/scripts/common.sh"
ensure_packages "${BASE_PACKAGES[@]}"
configure_and_build --target tebrix >&2
exec "$BUILD_DIR/tebrix" "$@"
