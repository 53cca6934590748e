#!/usr/bin/env bash
# `vekpage --preview FILE` on the suite's CUPS server, under a private X
# server with a window manager: the preview shows the run and nothing is
# sent; Esc (the preview's Cancel) sends nothing; Enter (its Print, the
# default button) sends the job.
# The jobs go to a queue of the test's own, so that other tests on the server
# cannot be counted as its jobs.
#   preview_cli_test.sh VEKPAGE SERVER_DIR LPADMIN PPD XDOTOOL [OPENBOX]
# Run under xvfb-run.
set -uo pipefail
vekpage=$1 server=$2 lpadmin=$3 ppd=$4 xdotool=$5 openbox=${6:-}
server=$(realpath "$server")
export CUPS_SERVER=$server/cups.sock CUPS_SERVERROOT=$server/client HOME=$server/home
unset PRINTER LPDEST WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

dir=$(mktemp -d) || exit 1
queue=preview-$$
# Beside the server's own output, where its backend may write.
out=$server/preview-out-$$
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; "$lpadmin" -x "$queue" 2>/dev/null; rm -rf "$dir" "$out"' EXIT
mkdir -p "$out" && chmod 0777 "$out"
"$lpadmin" -p "$queue" -E -v "vekpagetest:$out" -P "$ppd" || { echo "lpadmin failed"; exit 1; }
export XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir/config TMPDIR=$dir
if [[ -n $openbox ]]; then
  "$openbox" >"$dir/wm.log" 2>&1 &
  pids+=($!)
  sleep 1
fi
printf 'int previewed_line;\n' >"$dir/previewed.c"

jobs_now() { find "$out" -name '*.pdf' | wc -l; }

# Starts the preview, waits for its window and checks that nothing was sent
# while it is shown; then presses KEY and waits for vekpage to end.
preview() {
  local key=$1
  "$vekpage" --preview -y -P "$queue" "$dir/previewed.c" >"$dir/out.log" 2>&1 &
  local pid=$!
  local window
  window=$(timeout 30 "$xdotool" search --sync --onlyvisible --name '^Preview: previewed.c, 1 page$' | head -1)
  [[ -n $window ]] || { echo "no preview window"; cat "$dir/out.log"; return 1; }
  # Nothing has gone to the queue while the preview is up.
  sleep 1
  [[ $(jobs_now) -eq $before ]] || { echo "a job was sent before Print"; return 1; }
  # The preview PDF lies in a folder of the user's own under TMPDIR.
  local folder
  folder=$(find "$dir" -maxdepth 1 -name 'vekpage-preview-*' -type d | head -1)
  [[ -n $folder && $(stat -c %a "$folder") == 700 && -s $folder/preview.pdf ]] ||
    { echo "no private preview file"; return 1; }
  "$xdotool" windowactivate --sync "$window" 2>/dev/null || "$xdotool" windowfocus --sync "$window"
  "$xdotool" key --clearmodifiers "$key"
  local rc=0
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid"; rc=$?
  [[ -z $(find "$dir" -maxdepth 1 -name 'vekpage-preview-*') ]] ||
    { echo "the preview's folder stayed"; return 1; }
  return $rc
}

before=$(jobs_now)
preview Escape; rc=$?
[[ $rc -eq 3 ]] || { echo "Esc: exit $rc"; cat "$dir/out.log"; exit 1; }
grep -q 'the preview was cancelled: nothing printed' "$dir/out.log" || { cat "$dir/out.log"; exit 1; }
sleep 1
[[ $(jobs_now) -eq $before ]] || { echo "Cancel sent a job"; exit 1; }

preview Return; rc=$?
[[ $rc -eq 0 ]] || { echo "Enter: exit $rc"; cat "$dir/out.log"; exit 1; }
for _ in $(seq 300); do [[ $(jobs_now) -gt $before ]] && break; sleep 0.1; done
[[ $(jobs_now) -eq $((before + 1)) ]] || { echo "Print sent $(( $(jobs_now) - before )) jobs"; exit 1; }
job=$(ls -t "$out"/*.pdf | head -1)
text=$(pdftotext "$job" -) || exit 1
[[ $text == *"int previewed_line;"* ]] || { echo "job text: $text"; exit 1; }
echo "preview: Esc sent nothing, Enter sent ${job##*/}"
