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
[ "$failures" = 0 ] && echo "run_pair_tests: passed"
exit "$failures"
