# Sourced by the Wine checks (tools/check-windows.sh, tools/windows/check-installer.sh): a
# throwaway 64-bit Wine prefix under $work, removed on exit, with no Mono or Gecko installers and
# no display (the checks run on machines without either), and wine_run, which runs a Windows
# program with Wine's messages kept in $work/wine-stderr.txt and its line ends made Unix ones.
work="$(mktemp -d)"
export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
wine_run() { wine "$@" 2>>"$work/wine-stderr.txt" | tr -d '\r'; }

echo "== Wine prefix ($(wine --version))"
wineboot -i >/dev/null 2>&1
wineserver -w
