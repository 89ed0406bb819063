# Sourced by scripts/run: the transport scene played by two player processes on 127.0.0.1.
#   transport_pair_run ROOT PLAYER SCENE_FILE NAME HEADLESS [RENDERER]  when the scene file lists a transport
#       scene and the run plays it (NAME empty: the whole list, whose run played it idle): plays
#       it again as the host (-sample-transport-role host, drawn with its screenshot unless
#       HEADLESS is 1) and, once the host is listening, as the joiner, headless, which reaches the
#       host through the recording relay (transport_peer.py relay), each on a port free a moment
#       before, in ROOT/SampleGame.transport; waits for the host, then for the joiner (ended if it
#       outlives the host by a minute) and the relay, and holds the two logs to each other and to
#       the relay's record (check_scene_logs.py through the scene's logs.py and
#       check_transport_log.py) and the host's screenshot to the poses they name; prints each
#       checker's lines of what it held once it passed (its whole output, on the standard error,
#       when it failed). RENDERER "vulkan" draws the host through the Vulkan device as the run's
#       game was (-force-vulkan), under the run's launcher (its X server) when it has one.
transport_pair_run() {
  local root=$1 player=$2 file=$3 chosen=$4 headless=$5 renderer=${6:-} name folder port host_status=0 join_status=0 host_pid join_pid
  name=$(/usr/bin/python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1]))["scenes"]:
    if "transport" in entry:
        print(entry["name"])
        break' "$file") || return 1
  [ -n "$name" ] || return 0
  if [ -n "$chosen" ] && [ "$chosen" != "$name" ]; then
    return 0
  fi
  folder=$root/SampleGame.transport
  rm -rf "$folder"
  mkdir -p "$folder"
  local ports relay_port relay_pid
  ports=$(/usr/bin/python3 -c 'import socket
s = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
for one in s:
    one.bind(("127.0.0.1", 0))
print(" ".join(str(one.getsockname()[1]) for one in s))')
  read -r port relay_port <<<"$ports"
  /usr/bin/python3 Tools/SampleGame/Scenes/Transport/transport_peer.py relay "$relay_port" "$port" "$folder/relay.jsonl" \
    >"$folder/relay.output" 2>&1 &
  relay_pid=$!
  local drawn=(-nographics) launch=()
  if [ "$headless" != 1 ]; then
    drawn=(-screen-width 320 -screen-height 240 -screen-quality "$sample_game_quality" -sample-windowed
      -screenshot "$folder/host.png" -sample-scene-shots)
    if [ "$renderer" = vulkan ]; then
      drawn+=(-force-vulkan)
      launch=(${launcher[@]+"${launcher[@]}"})
    fi
  fi
  env -u SDL_DISKAUDIOFILE SDL_AUDIODRIVER=dummy ${launch[@]+"${launch[@]}"} "$player" "${drawn[@]}" -logfile "$folder/host.log" -quit-after-frames 20 \
    -sample-scene "$name" -sample-transport-role host -sample-transport-port "$port" >"$folder/host.output" 2>&1 &
  host_pid=$!
  # The joiner starts once the host listens (its log says so), or the host ended without it.
  local waited=0
  while ! grep -q "^SampleGame: transport host: listening on " "$folder/host.log" 2>/dev/null && kill -0 "$host_pid" 2>/dev/null &&
    ((waited < 1200)); do
    sleep 0.1
    waited=$((waited + 1))
  done
  env -u SDL_DISKAUDIOFILE SDL_AUDIODRIVER=dummy "$player" -nographics -logfile "$folder/join.log" -quit-after-frames 20 \
    -sample-scene "$name" -sample-transport-role join -sample-transport-port "$relay_port" >"$folder/join.output" 2>&1 &
  join_pid=$!
  wait "$host_pid" || host_status=$?
  local left=600
  while kill -0 "$join_pid" 2>/dev/null && ((left > 0)); do
    sleep 0.1
    left=$((left - 1))
  done
  kill "$join_pid" 2>/dev/null || true
  wait "$join_pid" || join_status=$?
  kill "$relay_pid" 2>/dev/null || true
  wait "$relay_pid" || true
  local side
  for side in host join; do
    local status=$host_status
    [ "$side" = join ] && status=$join_status
    if [ "$status" != 0 ] || ! grep -q "SampleGame: .*checks passed" "$folder/$side.log"; then
      echo "The transport scene $name's $side ended with status $status without its checks passed (its log: $folder/$side.log)" >&2
      return 1
    fi
  done
  local arguments=$folder/screenshot.arguments
  MORIX_TRANSPORT_JOIN_LOG=$folder/join.log MORIX_TRANSPORT_RELAY_RECORD=$folder/relay.jsonl sample_game_checker /usr/bin/python3 Tools/SampleGame/check_scene_logs.py "$file" \
    "$folder/host.log" --phase before --screenshot-arguments "$arguments" >"$folder/checks.output" 2>&1 || {
    cat "$folder/checks.output" >&2
    echo "The transport scene $name's host and joiner did not pass the transport's checks (their output: $folder/checks.output)" >&2
    return 1
  }
  transport_pair_passed "$folder/checks.output" "^check_transport_log: $name: " "check_transport_log: $name: passed" || return 1
  if [ "$headless" != 1 ]; then
    local shot=$folder/host-$name.png frames
    frames=$(sed -n "s/^SampleGame: scene $name: frame \([0-9]*\) of the scene (frame [0-9]*): screenshot requested: .*/\1/p" "$folder/host.log")
    # shellcheck disable=SC2046
    sample_game_checker /usr/bin/python3 Tools/SampleGame/check_screenshot.py "$file" "$shot" "$name" "$frames" $(cat "$arguments") \
      >"$folder/screenshot.output" 2>&1 || {
      cat "$folder/screenshot.output" >&2
      echo "The transport scene $name's host screenshot does not show the cubes where the two logs put them" >&2
      return 1
    }
    transport_pair_passed "$folder/screenshot.output" "" "" || return 1
    echo "Screenshot: $shot"
  fi
  echo "Transport: the host and the joiner of $name agreed with each other and with what the relay saw on the handshake, the messages, the states, the disconnect and the statistics (logs: $folder)"
}
# A checker's output OUTPUT that passed, printed: its lines matching PATTERN (all of them when
# empty), which must hold its pass line PASSED when one is given, so that a run's output says what
# was checked; a checker that ended well without its pass line fails with its output.
transport_pair_passed() {
  local output=$1 pattern=$2 passed=$3
  if [ -n "$passed" ] && ! grep -qxF "$passed" "$output"; then
    cat "$output" >&2
    echo "A transport checker ended well without its pass line \"$passed\" (its output: $output)" >&2
    return 1
  fi
  grep -e "${pattern:-.}" "$output" || [ -z "$pattern" ]
}
