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
  name=$(transport_scene_name "$file" "$chosen") || return 1
  [ -n "$name" ] || return 0
  folder=$root/SampleGame.transport
  rm -rf "$folder"
  mkdir -p "$folder"
  local ports relay_port relay_pid
  ports=$(transport_free_ports udp)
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
# The folder of the peer and the checker the variants run (its tests name stand-ins).
transport_tools=${transport_tools:-Tools/SampleGame/Scenes/Transport}
transport_children=()
# The name of the scene file FILE's transport scene when the run plays it (CHOSEN empty: the whole
# list; else the scene the caller chose), or nothing.
transport_scene_name() {
  local file=$1 chosen=$2 name
  name=$(/usr/bin/python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1]))["scenes"]:
    if "transport" in entry:
        print(entry["name"])
        break' "$file") || return 1
  if [ -n "$chosen" ] && [ "$chosen" != "$name" ]; then
    return 0
  fi
  echo "$name"
}
# Two ports of 127.0.0.1 free a moment ago (KIND udp or tcp), told apart by holding both sockets
# while asking.
transport_free_ports() {
  /usr/bin/python3 -c 'import socket, sys
kind = socket.SOCK_STREAM if sys.argv[1] == "tcp" else socket.SOCK_DGRAM
s = [socket.socket(socket.AF_INET, kind) for _ in range(2)]
for one in s:
    one.bind(("127.0.0.1", 0))
print(" ".join(str(one.getsockname()[1]) for one in s))' "$1"
}

#   transport_variants_run ROOT PLAYER FAULT_PLAYER SCENE_FILE NAME
#       after the first pair: the scene played again in each of its other variants, headless, each
#       in a folder of its own (ROOT/SampleGame.transport-<variant>): the Python peer as the joiner
#       of the host player and as the host of the joining player, the two players over web
#       sockets through the recording proxy, through the lossy relay and through the relay that
#       delivers a state twice and an older one late; then the negative controls, each of which
#       must fail its check with the failure line it names: the relay that flips a byte of the
#       joiner's message 7, the peer's handshake ping naming a wrong session, the joiner's
#       dropped acknowledgement sections and the late state delivered by the host (the last two
#       engine faults, planted through MORIX_TEST_ENGINE_FAULTS in FAULT_PLAYER, a build with
#       tests). A variant that passed prints its checker's lines and one line with its time; a
#       control prints one line saying it failed as expected with the checker's failure line, and
#       fails the run when it passed. Every variant runs; the function fails when one did.
transport_variants_run() {
  local root=$1 player=$2 fault_player=$3 file=$4 chosen=$5 name failed=0 variant
  name=$(transport_scene_name "$file" "$chosen") || return 1
  [ -n "$name" ] || return 0
  # Background children ignore the terminal's Ctrl-C: an interruption ends them here.
  local saved
  saved=$(trap -p INT)
  transport_children=()
  trap 'transport_end_children; echo "scripts/${0##*/}: interrupted while playing the transport variants" >&2; exit 130' INT
  for variant in peer_joins peer_hosts websocket lossy late_state flip_control wrong_session_control ack_sections_control \
    older_state_control; do
    local began=$SECONDS
    if "transport_${variant}" "$root" "$player" "$fault_player" "$file" "$name"; then
      echo "Transport: the variant ${variant//_/ } of $name took $((SECONDS - began)) s (its files: $root/SampleGame.transport-${variant//_/-})"
    else
      echo "Transport: the variant ${variant//_/ } of $name failed (its files: $root/SampleGame.transport-${variant//_/-})" >&2
      failed=1
    fi
  done
  eval "${saved:-trap - INT}"
  return "$failed"
}
# Ends every child the variants started that still runs, and waits for it.
transport_end_children() {
  local pid
  for pid in ${transport_children[@]+"${transport_children[@]}"}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  transport_children=()
}

# The variants. Each takes ROOT PLAYER FAULT_PLAYER SCENE_FILE NAME and plays in its own folder.
transport_peer_joins() { # the peer joins the host player; the peer's log and record are checked
  transport_peer_join_pair peer-joins "$@" "" || return 1
  transport_expect_pass "$transport_folder" "$5" "$4" "$transport_folder/host.log" "$transport_folder/join.log" \
    --relay "$transport_folder/peer.jsonl"
}
transport_peer_hosts() { # the peer hosts the joining player
  local root=$1 player=$2 file=$4 name=$5 folder port
  folder=$(transport_folder "$root" peer-hosts) || return 1
  transport_start_peer "$folder" host "$file" "$name" "$folder/host.log" "$folder/peer.jsonl"
  local peer=$transport_started
  if transport_wait_for "$folder/peer.output" "^ready [0-9]" "$peer"; then
    port=$(sed -n 's/^ready \([0-9]*\)$/\1/p' "$folder/peer.output" | head -n 1)
    transport_start_player "$player" "$folder" join "$name" "$port"
  else
    transport_started=
  fi
  local join=$transport_started
  transport_await "$join" 600
  local join_status=$transport_status
  transport_await "$peer" 60
  local peer_status=$transport_status
  [ -n "$join" ] || {
    echo "The transport peer hosting $name never said its port (its output: $folder/peer.output)" >&2
    return 1
  }
  transport_player_ended_well "$name" joiner "$join_status" "$folder/join.log" || return 1
  transport_peer_ended_well "$name" "$peer_status" "$folder/peer.output" || return 1
  transport_expect_pass "$folder" "$name" "$file" "$folder/host.log" "$folder/join.log" --relay "$folder/peer.jsonl"
}
transport_websocket() { # both players over web sockets through the recording proxy
  transport_players_pair websocket ws-proxy tcp "" "" "$@" -- -sample-transport-protocol ws || return 1
  transport_expect_pass "$transport_folder" "$5" "$4" "$transport_folder/host.log" "$transport_folder/join.log" \
    --ws-record "$transport_folder/relay.jsonl"
}
# The relay drops, duplicates and reorders data by a fixed seed: the messages, the states and the
# disconnect must hold; the host's counts of what it sent are not the relay's under loss.
transport_lossy() {
  transport_players_pair lossy "relay --lossy 524" udp "" "" "$@" || return 1
  transport_expect_held "$transport_folder" "$5" "$4" "messages: all 300 numbers each way arrived once, in any order
messages: the relay saw each fragmented message as fragments of one id
state: 
disconnect: the joiner disconnected
disconnect: the relay saw the joiner's 16-byte disconnect of reason 0" \
    "$transport_folder/host.log" "$transport_folder/join.log" --relay "$transport_folder/relay.jsonl" --unordered --keep-going
}
transport_late_state() { # the host drops a state delivered twice and an older one late
  transport_players_pair late-state "relay --late-state 60" udp "" "" "$@" || return 1
  transport_expect_pass "$transport_folder" "$5" "$4" "$transport_folder/host.log" "$transport_folder/join.log" --unordered
}
transport_flip_control() { # the relay flips the last byte of the joiner's message 7
  transport_players_pair flip-control "relay --flip 7" udp "" "" "$@" || return 1
  transport_expect_failure flip "$transport_folder" "$5" "$4" "messages: the join's message 7 arrived at the host as size " \
    "$transport_folder/host.log" "$transport_folder/join.log" --relay "$transport_folder/relay.jsonl"
}
transport_wrong_session_control() { # the joining peer's handshake ping names a wrong session
  transport_peer_join_pair wrong-session-control "$@" --wrong-session || return 1
  transport_expect_failure "wrong session" "$transport_folder" "$5" "$4" \
    "handshake: the joiner's first datagram after its request is not a ping naming the host's session " \
    "$transport_folder/host.log" "$transport_folder/join.log" --relay "$transport_folder/peer.jsonl"
}
transport_ack_sections_control() { # the joiner drops every tenth acknowledgement section it writes
  transport_players_pair ack-sections-control relay udp "" ack-sections-dropped "$@" || return 1
  transport_fault_took_effect ack-sections-dropped "$transport_folder/join.log" || return 1
  transport_expect_failure "dropped acknowledgement sections" "$transport_folder" "$5" "$4" "messages: the join received message
statistics: the host counted " \
    "$transport_folder/host.log" "$transport_folder/join.log" --relay "$transport_folder/relay.jsonl" --keep-going
}
transport_older_state_control() { # the late state, with the host's state-update sequence check off
  transport_players_pair older-state-control "relay --late-state 60" udp state-update-older-delivered "" "$@" || return 1
  transport_fault_took_effect state-update-older-delivered "$transport_folder/host.log" || return 1
  transport_expect_failure "older state delivered" "$transport_folder" "$5" "$4" "state: the host received the state of frame " \
    "$transport_folder/host.log" "$transport_folder/join.log" --unordered
}

# The shared steps. transport_folder: the variant's folder under ROOT, made empty.
transport_folder() {
  local folder=$1/SampleGame.transport-$2
  rm -rf "$folder"
  mkdir -p "$folder" || return 1
  echo "$folder"
}
# Polls until FILE holds a line matching PATTERN (status 0) or process PID ended or two minutes
# passed (status 1). A process that wrote the line and ended between two looks has said it: the
# file is read once more when it is found gone.
transport_wait_for() {
  local file=$1 pattern=$2 pid=$3 waited=0
  while ! grep -q -e "$pattern" "$file" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null || ((waited >= 1200)); then
      grep -q -e "$pattern" "$file" 2>/dev/null
      return
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}
# A player side, headless, in the background (its id in transport_started): PLAYER FOLDER ROLE
# NAME PORT [FAULTS [options]]; its log ROLE.log and output ROLE.output in FOLDER.
transport_start_player() {
  local player=$1 folder=$2 role=$3 name=$4 port=$5 faults=${6:-}
  local planted=()
  [ -n "$faults" ] && planted=(MORIX_TEST_ENGINE_FAULTS="$faults")
  env -u SDL_DISKAUDIOFILE -u MORIX_TEST_ENGINE_FAULTS SDL_AUDIODRIVER=dummy ${planted[@]+"${planted[@]}"} "$player" -nographics \
    -logfile "$folder/$role.log" -quit-after-frames 20 -sample-scene "$name" -sample-transport-role "$role" -sample-transport-port "$port" \
    "${@:7}" >"$folder/$role.output" 2>&1 &
  transport_started=$!
  transport_children+=("$transport_started")
}
# transport_peer.py with ARGUMENTS in the background (its id in transport_started), its output
# FOLDER/peer.output (FOLDER/relay.output for a relay or a proxy).
transport_start_peer() {
  local folder=$1 output=peer.output
  case $2 in relay | ws-proxy) output=relay.output ;; esac
  /usr/bin/python3 "$transport_tools/transport_peer.py" "${@:2}" >"$folder/$output" 2>&1 &
  transport_started=$!
  transport_children+=("$transport_started")
}
# Waits for process PID (none when empty) for at most SECONDS, then ends it; its status in
# transport_status (0 for none).
transport_await() {
  local pid=$1 left=$(($2 * 10))
  transport_status=0
  [ -n "$pid" ] || return 0
  while kill -0 "$pid" 2>/dev/null && ((left > 0)); do
    sleep 0.1
    left=$((left - 1))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" || transport_status=$?
}
# The two players through the peer in ROLE ("relay [options]" or "ws-proxy") on ports of KIND:
# VARIANT ROLE KIND HOST_FAULTS JOIN_FAULTS ROOT PLAYER FAULT_PLAYER SCENE_FILE NAME [-- options of
# both sides]; a side with faults is FAULT_PLAYER's. Waits for the host, then the joiner and the
# peer, and fails unless both players ended well. The folder in transport_folder.
transport_players_pair() {
  local variant=$1 role=$2 kind=$3 host_faults=$4 join_faults=$5 root=$6 player=$7 fault_player=$8 name=${10} folder
  local options=("${@:12}") ports port relay_port host_player=$player join_player=$player
  [ -n "$host_faults" ] && host_player=$fault_player
  [ -n "$join_faults" ] && join_player=$fault_player
  folder=$(transport_folder "$root" "$variant") || return 1
  transport_folder=$folder
  ports=$(transport_free_ports "$kind") || return 1
  read -r port relay_port <<<"$ports"
  # shellcheck disable=SC2086
  transport_start_peer "$folder" ${role%% *} "$relay_port" "$port" "$folder/relay.jsonl" ${role#"${role%% *}"}
  local relay=$transport_started host='' join=''
  if transport_wait_for "$folder/relay.output" "^ready" "$relay"; then
    transport_start_player "$host_player" "$folder" host "$name" "$port" "$host_faults" ${options[@]+"${options[@]}"}
    host=$transport_started
    if transport_wait_for "$folder/host.log" "^SampleGame: transport host: listening on 127.0.0.1:$port " "$host"; then
      transport_start_player "$join_player" "$folder" join "$name" "$relay_port" "$join_faults" ${options[@]+"${options[@]}"}
      join=$transport_started
    fi
  fi
  transport_await "$host" 600
  local host_status=$transport_status
  transport_await "$join" 60
  local join_status=$transport_status
  # The relay ends by itself once the disconnect passed; the players are gone either way.
  transport_await "$relay" 0
  if [ -z "$host" ]; then
    echo "The transport scene $name's ${role%% *} never said it was ready (its output: $folder/relay.output)" >&2
    return 1
  fi
  [ -n "$join" ] || {
    echo "The transport scene $name's host never said it listens (its log: $folder/host.log)" >&2
    return 1
  }
  transport_player_ended_well "$name" host "$host_status" "$folder/host.log" || return 1
  transport_player_ended_well "$name" joiner "$join_status" "$folder/join.log"
}
# The host player and the peer as its joiner (with PEER_OPTION when not empty): VARIANT ROOT
# PLAYER FAULT_PLAYER SCENE_FILE NAME PEER_OPTION. The folder in transport_folder.
transport_peer_join_pair() {
  local variant=$1 root=$2 player=$3 file=$5 name=$6 option=$7 folder port
  folder=$(transport_folder "$root" "$variant") || return 1
  transport_folder=$folder
  port=$(transport_free_ports udp | cut -d' ' -f1) || return 1
  transport_start_player "$player" "$folder" host "$name" "$port"
  local host=$transport_started peer=
  if transport_wait_for "$folder/host.log" "^SampleGame: transport host: listening on 127.0.0.1:$port " "$host"; then
    transport_start_peer "$folder" join "$port" "$file" "$name" "$folder/join.log" "$folder/peer.jsonl" ${option:+"$option"}
    peer=$transport_started
  fi
  transport_await "$peer" 600
  local peer_status=$transport_status
  transport_await "$host" 60
  local host_status=$transport_status
  [ -n "$peer" ] || {
    echo "The transport scene $name's host never said it listens (its log: $folder/host.log)" >&2
    return 1
  }
  transport_peer_ended_well "$name" "$peer_status" "$folder/peer.output" || return 1
  transport_player_ended_well "$name" host "$host_status" "$folder/host.log"
}
# A player's side ended well: status 0 and its checks passed. NAME SIDE STATUS LOG
transport_player_ended_well() {
  if [ "$3" != 0 ] || ! grep -q "SampleGame: .*checks passed" "$4"; then
    echo "The transport scene $1's $2 ended with status $3 without its checks passed (its log: $4)" >&2
    return 1
  fi
}
# The peer in a player's place ended well. NAME STATUS OUTPUT
transport_peer_ended_well() {
  if [ "$2" != 0 ]; then
    cat "$3" >&2
    echo "The transport peer of $1 ended with status $2 (its output: $3)" >&2
    return 1
  fi
}
# The engine fault FAULT took effect in the side whose log is LOG: a player built without tests
# plants none, and its control would then prove nothing.
transport_fault_took_effect() {
  grep -qF "Test fault $1 takes effect" "$2" && return 0
  echo "The test fault $1 did not take effect (its log: $2): the player was built without tests" >&2
  return 1
}
# check_transport_log.py FILE NAME LOGS... [options] passed: FOLDER NAME FILE HOST_LOG JOIN_LOG
# [options]; prints its lines of the scene.
transport_expect_pass() {
  local folder=$1 name=$2 file=$3
  sample_game_checker /usr/bin/python3 "$transport_tools/check_transport_log.py" "$file" "$name" "${@:4}" \
    >"$folder/checks.output" 2>&1 || {
    cat "$folder/checks.output" >&2
    echo "The transport scene $name's logs did not pass the transport's checks (their output: $folder/checks.output)" >&2
    return 1
  }
  transport_pair_passed "$folder/checks.output" "^check_transport_log: $name: " "check_transport_log: $name: passed"
}
# check_transport_log.py held what a lossy run must hold: each line of HELD after
# "check_transport_log: NAME: ", and no failure but of the statistics, which are left out of what
# is printed. FOLDER NAME FILE HELD HOST_LOG JOIN_LOG [options]
transport_expect_held() {
  local folder=$1 name=$2 file=$3 held=$4 one
  sample_game_checker /usr/bin/python3 "$transport_tools/check_transport_log.py" "$file" "$name" "${@:5}" \
    >"$folder/checks.output" 2>&1
  while IFS= read -r one; do
    grep -qF -e "check_transport_log: $name: $one" "$folder/checks.output" && continue
    cat "$folder/checks.output" >&2
    echo "The transport scene $name's logs did not hold \"$one\" (their output: $folder/checks.output)" >&2
    return 1
  done <<<"$held"
  if grep -e "^check_transport_log: $name: FAIL: " "$folder/checks.output" | grep -qv -e "^check_transport_log: $name: FAIL: statistics: "; then
    cat "$folder/checks.output" >&2
    echo "The transport scene $name's logs failed a check beside the statistics (their output: $folder/checks.output)" >&2
    return 1
  fi
  grep -e "^check_transport_log: $name: " "$folder/checks.output" | grep -v -e "^check_transport_log: $name: \(FAIL: \)\?statistics: "
}
# check_transport_log.py failed as the control CONTROL must make it: status 1 with the failure
# lines that start "check_transport_log: NAME: FAIL: " and each line of EXPECTED, the first of
# which is printed in one line.
# CONTROL FOLDER NAME FILE EXPECTED HOST_LOG JOIN_LOG [options]
transport_expect_failure() {
  local control=$1 folder=$2 name=$3 file=$4 expected=$5 status=0 line=
  sample_game_checker /usr/bin/python3 "$transport_tools/check_transport_log.py" "$file" "$name" "${@:6}" \
    >"$folder/checks.output" 2>&1 || status=$?
  if [ "$status" = 0 ]; then
    cat "$folder/checks.output" >&2
    echo "The transport control $control of $name passed: its check must fail (its output: $folder/checks.output)" >&2
    return 1
  fi
  local one found
  while IFS= read -r one; do
    found=$(grep -F -m 1 -e "check_transport_log: $name: FAIL: $one" "$folder/checks.output")
    if [ "$status" != 1 ] || [ -z "$found" ]; then
      cat "$folder/checks.output" >&2
      echo "The transport control $control of $name ended with status $status without the failure \"$one\" (its output: $folder/checks.output)" >&2
      return 1
    fi
    line=${line:-$found}
  done <<<"$expected"
  echo "Transport control $control: failed as expected: $line"
}
