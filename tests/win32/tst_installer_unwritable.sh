#!/bin/sh
# Runs tst_installer's case "folders that cannot be written" with a read-only
# file system as drive R: and a nearly full one as F:, mounted in a mount
# namespace of its own, with a Wine prefix (and so a wineserver) of its own:
# a wineserver started outside would not see the mounts. Needs root, or user
# namespaces for an unprivileged user; skipped (77) where neither is there.
# usage: tst_installer_unwritable.sh TST_INSTALLER.EXE PRIMI-SETUP.EXE PRIMI.EXE VERSION OLDER-SETUP.EXE
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if unshare --mount true 2>/dev/null; then
    namespace="unshare --mount --propagation private"
elif unshare --user --map-root-user --mount true 2>/dev/null; then
    namespace="unshare --user --map-root-user --mount --propagation private"
else
    echo "SKIP: no mount namespace for the read-only and the full file system"
    exit 77
fi
# Room for one install (the program and the uninstaller, about 450 KiB), not
# for a second copy of the program beside it.
$namespace sh -eu -c '
    work=$1; shift
    mkdir "$work/read-only" "$work/full" "$work/prefix"
    mount -t tmpfs -o ro,size=64k tmpfs "$work/read-only"
    mount -t tmpfs -o size=600k tmpfs "$work/full"
    export WINEPREFIX="$work/prefix"
    wineboot -i
    ln -s "$work/read-only" "$WINEPREFIX/dosdevices/r:"
    ln -s "$work/full" "$WINEPREFIX/dosdevices/f:"
    status=0
    wine "$@" || status=$?
    wineserver -k
    exit $status' sh "$work" "$1" "$2" "$3" "$4" "$5" 'R:\' 'F:\' -ts=unwritable
