#!/usr/bin/env bash
# Installs what is missing, builds logstudio optimised (RelWithDebInfo, in
# build-run/; the tests keep their Debug build in build/) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" --dir build-run --type RelWithDebInfo logstudio
exec "$root/build-run/bin/logstudio" "$@"
