#!/usr/bin/env bash
# Removes what `cmake --install` put in place for Scryline: the program and its
# desktop entry (the handler of the sign-in callback).
#
#   scripts/uninstall.sh [--prefix DIR] [--reset-settings]
#
#   --prefix DIR       the install prefix given to cmake (default /usr/local; what
#                      scripts/run installed is in ~/.local or its SCRYLINE_PREFIX)
#   --reset-settings   also remove this user's Scryline data: the settings file, the
#                      start-at-login entry, and both keyring items (the sign-in and
#                      this computer's device identifier, with the identifier's copy
#                      in a private file)
#
# Quit Scryline first: a running copy writes its settings again when they change.
# Every line of output says what was removed, what was not there, or what could not
# be removed and why.
set -uo pipefail

prefix=/usr/local
reset=false
while (($#)); do
  case "$1" in
    --prefix) prefix="${2:?--prefix needs a directory}"; shift 2 ;;
    --prefix=*) prefix="${1#--prefix=}"; shift ;;
    --reset-settings) reset=true; shift ;;
    -h|--help) sed -n '2,${/^#/!q;p}' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "uninstall: unknown argument: $1" >&2; exit 2 ;;
  esac
done

failures=0

remove_file() {
  local path="$1" what="$2"
  if [[ ! -e "$path" && ! -L "$path" ]]; then
    echo "not present: $what ($path)"
    return
  fi
  if rm -f -- "$path" 2>/dev/null; then
    echo "removed: $what ($path)"
  else
    echo "could not remove: $what ($path): permission denied; run again with sudo for the installed files" >&2
    failures=$((failures + 1))
  fi
}

# Installed files.
remove_file "$prefix/bin/scryline" "the program"
applications="$prefix/share/applications"
remove_file "$applications/com.vellmar.Scryline.desktop" "the desktop entry"
if command -v update-desktop-database >/dev/null 2>&1 && [[ -d "$applications" && -w "$applications" ]]; then
  update-desktop-database -q "$applications" 2>/dev/null || true
fi

if [[ "$reset" == true ]]; then
  # The same places the program uses: a relative XDG directory is ignored.
  config="${XDG_CONFIG_HOME:-}"
  [[ "$config" == /* ]] || config="$HOME/.config"
  data="${XDG_DATA_HOME:-}"
  [[ "$data" == /* ]] || data="$HOME/.local/share"

  remove_file "$config/com.vellmar.Scryline.conf" "the settings"
  remove_file "$config/autostart/com.vellmar.Scryline.desktop" "the start-at-login entry"
  remove_file "$data/scryline/device-identifier" "the device identifier's file copy"
  rmdir "$data/scryline" 2>/dev/null || true

  # The keyring items, by the attributes the program stores them under.
  if command -v secret-tool >/dev/null 2>&1; then
    for item in "com.vellmar.Scryline.authentication session the sign-in" \
                "com.vellmar.Scryline.device identifier the device identifier"; do
      read -r service account what <<<"$item"
      # The exit status says whether the item is there; its secret goes nowhere.
      # (A search piped into `grep -q` could fail by SIGPIPE when grep stops early.)
      if ! secret-tool lookup service "$service" account "$account" >/dev/null 2>&1; then
        echo "not present or keyring unavailable: $what (keyring item $service)"
      elif secret-tool clear service "$service" account "$account" 2>/dev/null; then
        echo "removed: $what (keyring item $service)"
      else
        echo "could not remove: $what (keyring item $service): the keyring refused; remove it with your keyring manager" >&2
        failures=$((failures + 1))
      fi
    done
  else
    echo "could not remove: the sign-in and the device identifier in the keyring: secret-tool is not installed" \
         "(package libsecret-tools); remove the items of com.vellmar.Scryline.authentication and" \
         "com.vellmar.Scryline.device with your keyring manager" >&2
    failures=$((failures + 1))
  fi
fi

((failures == 0))
