#!/bin/bash
# The pair's run prints what each checker held once it passed: a checker's output of its check
# lines and its pass line is printed as its lines of the scene, an output without the pass line
# fails with that output on the standard error, and a checker without a pass line of its own has
# its whole output printed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../run_pair.sh
. "$here/../run_pair.sh"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failures=0
fail() {
  echo "run_pair_tests: FAIL: $*" >&2
  failures=1
}

# name | checker output (\n between lines) | pattern | pass line | status | standard output | standard error holds
cases=(
  "passed|check_scene_logs: other line\ncheck_transport_log: Transport: handshake: one each\ncheck_transport_log: Transport: passed\ncheck_transport_log: Other: passed|^check_transport_log: Transport: |check_transport_log: Transport: passed|0|check_transport_log: Transport: handshake: one each\ncheck_transport_log: Transport: passed|"
  "no pass line|check_transport_log: Transport: handshake: one each|^check_transport_log: Transport: |check_transport_log: Transport: passed|1||without its pass line"
  "another scene's pass line|check_transport_log: Transport2: passed|^check_transport_log: Transport: |check_transport_log: Transport: passed|1||Transport2: passed"
  "pass line inside a longer line|check_transport_log: Transport: passed with a failure after it|^check_transport_log: Transport: |check_transport_log: Transport: passed|1||without its pass line"
  "whole output|picture.png: red cube at 3 4: ok\nsecond line|||0|picture.png: red cube at 3 4: ok\nsecond line|"
  "empty whole output||||0||"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name text pattern passed status expected errors <<<"$row"
  printf '%b' "$text" >"$folder/output"
  [ -n "$text" ] && echo >>"$folder/output"
  got_status=0
  got=$(transport_pair_passed "$folder/output" "$pattern" "$passed" 2>"$folder/errors") || got_status=$?
  [ "$status" = 0 ] || status=1
  [ "$got_status" = 0 ] || got_status=1
  [ "$got_status" = "$status" ] || fail "$name: status $got_status, not $status"
  [ "$got" = "$(printf '%b' "$expected")" ] || fail "$name: printed \"$got\", not \"$(printf '%b' "$expected")\""
  if [ -n "$errors" ]; then
    grep -qF "$errors" "$folder/errors" || fail "$name: the standard error lacks \"$errors\": $(cat "$folder/errors")"
  elif [ -s "$folder/errors" ]; then
    fail "$name: the standard error is not empty: $(cat "$folder/errors")"
  fi
done

# The pair's host drawn through Vulkan when the run's game was: -force-vulkan and the run's
# launcher for the host alone, the joiner headless as ever; neither without the renderer. The
# players are stand-ins that note their arguments, the host's log saying it listens.
cd "$here/../../../../.." || exit 1
cat >"$folder/player" <<'PLAYER'
#!/bin/bash
log=
previous=
for argument in "$@"; do
  [ "$previous" = -logfile ] && log=$argument
  previous=$argument
done
role=join
case " $* " in *" -sample-transport-role host "*) role=host ;; esac
echo "${LAUNCHED:-direct} $*" >"$(dirname "$log")/$role.arguments"
echo "SampleGame: transport host: listening on 127.0.0.1:1 over udp (host 0)" >"$log"
exit 3
PLAYER
printf '%s\n' '#!/bin/bash' 'LAUNCHED=launcher exec "$@"' >"$folder/launcher"
chmod +x "$folder/player" "$folder/launcher"
echo '{"scenes": [{"name": "Net", "transport": {}}]}' >"$folder/scenes.json"
sample_game_quality=Ultra
launcher=("$folder/launcher")
for renderer in vulkan ""; do
  mkdir -p "$folder/root-$renderer"
  transport_pair_run "$folder/root-$renderer" "$folder/player" "$folder/scenes.json" Net 0 "$renderer" >/dev/null 2>&1 &&
    fail "renderer \"$renderer\": the stand-in players' pair passed"
  host=$(cat "$folder/root-$renderer/SampleGame.transport/host.arguments" 2>/dev/null)
  join=$(cat "$folder/root-$renderer/SampleGame.transport/join.arguments" 2>/dev/null)
  case " $join " in *" -nographics "*) ;; *) fail "renderer \"$renderer\": the joiner ran \"$join\", not headless" ;; esac
  case " $join " in *" -force-vulkan "* | launcher*) fail "renderer \"$renderer\": the joiner ran \"$join\"" ;; esac
  if [ "$renderer" = vulkan ]; then
    case " $host " in " launcher "*" -force-vulkan "*) ;; *) fail "the Vulkan run's host ran \"$host\", not -force-vulkan under the launcher" ;; esac
  else
    case " $host " in " direct "*" -screenshot "*) ;; *) fail "the OpenGL run's host ran \"$host\", not drawn directly" ;; esac
    case " $host " in *" -force-vulkan "*) fail "the OpenGL run's host ran \"$host\"" ;; esac
  fi
done

# The other variants and the controls, played by stand-ins of the player, the peer and the checker
# (a checker that fails what each side's arguments and faults plant, as the real one does): every
# variant plays in its own folder with the options it names, each control prints its one line,
# and a control whose check passes, a positive variant whose check fails or a fault that takes no
# effect fails the run and says which.
. scripts/sample-game-checks
cat >"$folder/variant-player" <<'PLAYER'
#!/bin/bash
log=
previous=
for argument in "$@"; do
  [ "$previous" = -logfile ] && log=$argument
  previous=$argument
done
role=join
case " $* " in *" -sample-transport-role host "*) role=host ;; esac
echo "faults=${MORIX_TEST_ENGINE_FAULTS:-} $*" >"$(dirname "$log")/$role.arguments"
{
  [ "$role" = host ] && echo "SampleGame: transport host: listening on 127.0.0.1:${*: -1} over udp (host 0)"
  [ -n "${MORIX_TEST_ENGINE_FAULTS:-}" ] && [ -z "${NO_FAULTS:-}" ] && echo "Test fault $MORIX_TEST_ENGINE_FAULTS takes effect"
  echo "SampleGame: 20 frames, checks passed"
} >"$log"
PLAYER
# The port after -sample-transport-port last: the listening line names it.
sed -i 's/\${\*: -1}/$(sed -n "s\/.*-sample-transport-port \\([0-9]*\\).*\/\\1\/p" <<<"$*")/' "$folder/variant-player"
mkdir -p "$folder/tools"
cat >"$folder/tools/transport_peer.py" <<'PEER'
import os, signal, sys, time
role = sys.argv[1]
record = sys.argv[4] if role in ("relay", "ws-proxy") else sys.argv[-2 if sys.argv[-1] == "--wrong-session" else -1]
with open(os.path.join(os.path.dirname(record), "peer.arguments"), "w") as handle:
    handle.write(" ".join(sys.argv[1:]) + "\n")
if role in ("relay", "ws-proxy"):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("ready", flush=True)
    time.sleep(60)
elif role == "host":
    print("ready 4242", flush=True)
    time.sleep(0.5)
else:
    open(sys.argv[5], "w").write("SampleGame: transport join: connected\n")
PEER
cat >"$folder/tools/check_transport_log.py" <<'CHECKER'
import os, sys
name, host_log = sys.argv[2], sys.argv[3]
here = os.path.dirname(host_log)
said = " ".join(open(os.path.join(here, f)).read() for f in os.listdir(here) if f.endswith(".arguments"))
held = ["handshake: one connect event each", "messages: all 300 numbers each way arrived once, in any order",
        "messages: the relay saw each fragmented message as fragments of one id", "state: 10 states",
        "disconnect: the joiner disconnected", "disconnect: the relay saw the joiner's 16-byte disconnect of reason 0"]
failed = []
if "--flip 7" in said:
    failed.append("messages: the join's message 7 arrived at the host as size 3")
if "--wrong-session" in said:
    failed.append("handshake: the joiner's first datagram after its request is not a ping naming the host's session ab")
if "faults=ack-sections-dropped" in said:
    failed += ["messages: the join received message 17 twice", "statistics: the host counted 9 messages"]
if "faults=state-update-older-delivered" in said and "--late-state 60" in said:
    failed.append("state: the host received the state of frame 78 after that of frame 81")
if "--lossy 524" in said:
    failed.append("statistics: the host counted 659 messages")
if os.environ.get("STANDIN_CHECKER") == "passes":
    failed = []
if os.environ.get("STANDIN_CHECKER") == "fails":
    failed = ["handshake: nothing"]
for line in held:
    print("check_transport_log: %s: %s" % (name, line))
for line in failed:
    print("check_transport_log: %s: FAIL: %s" % (name, line))
print("check_transport_log: %s: passed" % name if not failed else "")
sys.exit(1 if failed else 0)
CHECKER
chmod +x "$folder/variant-player"
transport_tools=$folder/tools
variants="peer joins|peer hosts|websocket|lossy|late state|flip control|wrong session control|ack sections control|older state control"
controls="flip|wrong session|dropped acknowledgement sections|older state delivered"
# The stand-ins' variants: run with the checker MODE (honest, passes, fails) and NO_FAULTS.
play_variants() {
  rm -rf "$folder/root"
  mkdir -p "$folder/root"
  STANDIN_CHECKER=$1 NO_FAULTS=$2 transport_variants_run "$folder/root" "$folder/variant-player" "$folder/variant-player" \
    "$folder/scenes.json" "" >"$folder/variants.out" 2>"$folder/variants.err"
}
play_variants honest "" || fail "the honest stand-ins' variants failed: $(cat "$folder/variants.err")"
IFS='|' read -ra named <<<"$variants"
for variant in "${named[@]}"; do
  grep -q "^Transport: the variant $variant of Net took [0-9]* s (its files: $folder/root/SampleGame.transport-${variant// /-})$" \
    "$folder/variants.out" || fail "the variant $variant did not play and pass: $(cat "$folder/variants.out")"
done
IFS='|' read -ra named <<<"$controls"
for control in "${named[@]}"; do
  [ "$(grep -c "^Transport control $control: failed as expected: check_transport_log: Net: FAIL: " "$folder/variants.out")" = 1 ] ||
    fail "the control $control did not say once that it failed as expected: $(cat "$folder/variants.out")"
done
grep -q "^check_transport_log: Net: FAIL: statistics" "$folder/variants.out" && fail "the lossy run printed its statistics' failure"
grep -qx "check_transport_log: Net: passed" "$folder/variants.out" || fail "no pass line was printed"
# Each variant's sides: every player headless on its own folder's files, the options and faults in place.
arguments() { cat "$folder/root/SampleGame.transport-$1/$2.arguments" 2>/dev/null; }
# variant | file | must hold | must not hold
expectations=(
  "peer-joins|peer|join [0-9]* $folder/scenes.json Net |--wrong-session"
  "peer-joins|host|faults= -nographics|faults=[a-z]"
  "peer-hosts|peer|host $folder/scenes.json Net |"
  "peer-hosts|join|-sample-transport-port 4242|-sample-transport-protocol"
  "websocket|peer|ws-proxy |--"
  "websocket|host|-sample-transport-protocol ws|faults=[a-z]"
  "websocket|join|-sample-transport-protocol ws|faults=[a-z]"
  "lossy|peer|relay * --lossy 524|--flip"
  "late-state|peer|relay * --late-state 60|--flip"
  "late-state|host|faults= |faults=[a-z]"
  "flip-control|peer|relay * --flip 7|--lossy"
  "flip-control|join|faults= -nographics|faults=[a-z]"
  "wrong-session-control|peer|join * --wrong-session|--flip"
  "ack-sections-control|join|faults=ack-sections-dropped -nographics|"
  "ack-sections-control|host|faults= |faults=[a-z]"
  "older-state-control|host|faults=state-update-older-delivered -nographics|"
  "older-state-control|peer|relay * --late-state 60|"
  "older-state-control|join|faults= |faults=[a-z]"
)
for row in "${expectations[@]}"; do
  IFS='|' read -r variant file holds lacks <<<"$row"
  got=$(arguments "$variant" "$file")
  # shellcheck disable=SC2254
  case " $got " in *" "$holds*) ;; *) fail "$variant: the $file ran \"$got\", without \"$holds\"" ;; esac
  if [ -n "$lacks" ]; then
    # shellcheck disable=SC2254
    case " $got " in *" "$lacks*) fail "$variant: the $file ran \"$got\", with \"$lacks\"" ;; esac
  fi
  case $file in host | join)
    case " $got " in *" -nographics "*"-logfile $folder/root/SampleGame.transport-$variant/$file.log "*) ;;
      *) fail "$variant: the $file ran \"$got\", not headless on its folder's log" ;; esac ;;
  esac
done
# A checker that passes everything: each control fails the run, saying it passed.
play_variants passes "" && fail "controls whose checks passed did not fail the run"
for control in "${named[@]}"; do
  grep -q "^The transport control $control of Net passed: its check must fail" "$folder/variants.err" ||
    fail "the passing control $control was not named: $(cat "$folder/variants.err")"
  grep -q "^Transport control $control: failed as expected" "$folder/variants.out" && fail "the passing control $control said it failed"
done
# A checker that fails everything: each positive variant fails the run, named.
play_variants fails "" && fail "variants whose checks failed did not fail the run"
IFS='|' read -ra named <<<"$variants"
for variant in "${named[@]}"; do
  case $variant in *control) continue ;; esac
  grep -q "^Transport: the variant $variant of Net failed " "$folder/variants.err" ||
    fail "the failing variant $variant was not named: $(cat "$folder/variants.err")"
done
# A player that plants no faults (one built without tests): the fault controls prove nothing and fail.
play_variants honest 1 && fail "fault controls without their faults did not fail the run"
for fault in ack-sections-dropped state-update-older-delivered; do
  grep -q "^The test fault $fault did not take effect" "$folder/variants.err" || fail "the fault $fault's absence was not said"
done
# An interruption while a variant plays ends its children and waits for them: a host that would
# play on for a minute is gone when the run has ended with status 130. (Python starts the run
# with the default Ctrl-C, which a background child of this script would ignore.)
cat >"$folder/slow-player" <<'PLAYER'
#!/bin/bash
for argument in "$@"; do
  [ "${previous:-}" = -logfile ] && log=$argument
  previous=$argument
done
echo $$ >"$(dirname "$log")/slow.pid"
sleep 60
PLAYER
chmod +x "$folder/slow-player"
rm -rf "$folder/root"
mkdir -p "$folder/root"
interrupted=$(/usr/bin/python3 - "$folder" "$here/../run_pair.sh" <<'PYTHON'
import os, signal, subprocess, sys, time
folder, script = sys.argv[1], sys.argv[2]
signal.signal(signal.SIGINT, signal.SIG_DFL)
run = subprocess.Popen(["/bin/bash", "-c", '. scripts/sample-game-checks; . "$1"; transport_tools=$2/tools '
                        'transport_variants_run "$2/root" "$2/slow-player" "$2/slow-player" "$2/scenes.json" ""',
                        "run", script, folder], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
pid_file = os.path.join(folder, "root", "SampleGame.transport-peer-joins", "slow.pid")
for _ in range(100):
    if os.path.exists(pid_file) and open(pid_file).read().strip():
        break
    time.sleep(0.1)
player = int(open(pid_file).read())
run.send_signal(signal.SIGINT)
errors = run.communicate(timeout=30)[1]
try:
    os.kill(player, 0)
    alive = "alive"
except ProcessLookupError:
    alive = "ended"
print(run.returncode, alive, "interrupted while playing the transport variants" in errors)
PYTHON
)
[ "$interrupted" = "130 ended True" ] || fail "an interrupted variant's run said \"$interrupted\", not \"130 ended True\""

[ "$failures" = 0 ] && echo "run_pair_tests: passed"
exit "$failures"
