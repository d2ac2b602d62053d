#!/usr/bin/env bash
# The wine prefix that the windows-host tests share for one run (a ctest fixture):
#   wine_prefix.sh setup DIR     a fresh prefix in DIR/prefix with a 2560x1600 virtual desktop, an Xvfb
#                                of its own (display number in DIR/display, process id in DIR/xvfb.pid)
#                                and one persistent wineserver for the run; crashes' backtraces go to
#                                DIR/crashes.txt
#   wine_prefix.sh cleanup DIR   stops that wineserver and that Xvfb
# Everything started here writes to DIR, never to the caller's output: ctest waits for its pipes.
set -euo pipefail
action=$1
dir=$2
# Wine, Xvfb and fontconfig see only what is set here, never what the caller exported (a DISPLAY, a
# WINEPREFIX, a FONTCONFIG_FILE, a HOME); runDriver (wine_session.h) starts wine with the same entries.
while IFS= read -r name; do
  [ "$name" = PATH ] || unset "$name" 2>/dev/null || true
done < <(compgen -e)
export LANG=C.UTF-8 HOME="$dir/home"
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

stop() {
  if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -s "$dir/xvfb.pid" ]; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true; fi
  rm -f "$dir/xvfb.pid" "$dir/display"
}

case $action in
setup)
  stop  # what a crashed run left
  rm -rf "$dir"
  mkdir -p "$dir" "$HOME"
  # Xvfb writes its display number to descriptor 3 once it accepts clients.
  setsid Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 1 300); do
    [ -s "$dir/display" ] && break
    kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || { cat "$dir/xvfb.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$dir/display" ] || { echo "Xvfb did not report its display" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$dir/display")"
  # Wine takes the machine's fonts folder by folder from fontconfig's <dir> list (a <rejectfont> rule
  # does not hide a font from it). A folder holding a colour bitmap font (Noto Color Emoji) is left out:
  # for a font without outlines wine's GetOutlineTextMetrics answers 0, and Qt's GDI font engine
  # (QWindowsFontEngine::getCMap) uses the metrics block without checking that answer; when an emoji
  # falls back to that font it reads the font's name at an offset from uninitialised memory and faults
  # in about one start of two. Windows' own emoji font has outlines. runDriver hands the same
  # configuration to every run.
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
    fc-list --format '%{color} %{file}\n' | awk '{ d = $2; sub("/[^/]*$", "", d); if ($1 == "True") bad[d] = 1; else dirs[d] = 1 }
      END { for (d in dirs) if (!(d in bad)) print "<dir>" d "</dir>" }'
    echo "<cachedir>$dir/fontconfig</cachedir></fontconfig>"
  } >"$dir/fonts.conf"
  export FONTCONFIG_FILE="$dir/fonts.conf"
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >"$dir/wine.log" 2>&1
  wine wineboot --init </dev/null >>"$dir/wine.log" 2>&1
  # One virtual desktop: no window manager needed, and no wait at every window close. A crash ends the
  # program at once, instead of a dialog that waits until the test's time-out.
  cat >"$dir/desktop.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="2560x1600"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
  # A crash's backtrace (wine's debugger, with module offsets) goes to DIR/crashes.txt.
  crashes="Z:${dir//\//\\\\}\\\\crashes.txt"
  cat >>"$dir/desktop.reg" <<REG

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Auto"="1"
"Debugger"="C:\\\\windows\\\\system32\\\\cmd.exe /c C:\\\\windows\\\\system32\\\\winedbg.exe --auto %ld %ld >> $crashes 2>&1"
REG
  wine regedit /S "Z:${dir//\//\\}\\desktop.reg" </dev/null >>"$dir/wine.log" 2>&1
  ;;
cleanup)
  stop
  ;;
*)
  echo "usage: $0 setup|cleanup DIR" >&2
  exit 2
  ;;
esac
