# Sourced by scripts/run: the web-request scene's servers around the run, and its second run.
#   web_requests_start ROOT SCENE_FILE NAME  when the scene file lists a web-request scene and the
#       run plays it (NAME empty: the whole list): starts nginx and the echo server on 127.0.0.1
#       (web_servers.py, run folder ROOT/SampleGame.web, emptied first) serving the folder the
#       builder wrote, stops them when the script ends, points the player's download cache at a
#       folder of the run (XDG_CACHE_HOME; Mesa's shader cache stays where it was) and sets
#       `web_requests_arguments` to the game's option of the base URL and MORIX_WEB_REQUESTS_SERVERS
#       for the log checks. A server that does not start fails it with the line that says why.
#   web_requests_second_run PLAYER FIRST_LOG  when the first run played the scene, plays it again
#       alone, headless, on the same cache, checks its log with the first run's before it (the bundle from the cache, without a
#       connection), then times the same downloads by curl in sequence and prints both times.
web_requests_folder=
web_requests_base=
web_requests_scene=
web_requests_arguments=()
web_requests_servers=Tools/SampleGame/Scenes/WebRequests/web_servers.py

web_requests_start() {
  local root=$1 file=$2 chosen=$3 listed served
  listed=$(/usr/bin/python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1]))["scenes"]:
    if "webRequests" in entry:
        print(entry["name"], entry["webRequests"]["folder"])
        break' "$file") || return 1
  [ -n "$listed" ] || return 0
  read -r web_requests_scene served <<<"$listed"
  if [ -n "$chosen" ] && [ "$chosen" != "$web_requests_scene" ]; then
    web_requests_scene=
    return 0
  fi
  web_requests_folder=$root/SampleGame.web
  /usr/bin/python3 "$web_requests_servers" stop "$web_requests_folder"
  rm -rf "$web_requests_folder"
  mkdir -p "$web_requests_folder/cache"
  export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/mesa_shader_cache}
  export XDG_CACHE_HOME=$web_requests_folder/cache
  web_requests_base=$(/usr/bin/python3 "$web_requests_servers" start "$web_requests_folder" "$root/SampleGame/SampleGame_Data/$served") || {
    echo "The web-request scene $web_requests_scene cannot play: its servers did not start (the line above says why)" >&2
    return 1
  }
  trap web_requests_stop EXIT
  export MORIX_WEB_REQUESTS_SERVERS=$web_requests_folder
  web_requests_arguments=(-sample-web-requests "$web_requests_base")
  echo "Web requests: nginx and the echo server serve $root/SampleGame/SampleGame_Data/$served at $web_requests_base"
}

web_requests_stop() {
  [ -n "$web_requests_folder" ] && /usr/bin/python3 "$web_requests_servers" stop "$web_requests_folder"
  return 0
}

web_requests_second_run() {
  local player=$1 first=$2 second status=0
  [ -n "$web_requests_base" ] || return 0
  # A run that ended before the scene began (a short -quit-after-frames) has nothing to repeat.
  grep -q "^SampleGame: web requests: server " "$first" 2>/dev/null || return 0
  second=$web_requests_folder/second.log
  # Silent: the first run's sound capture is the one checked.
  env -u SDL_DISKAUDIOFILE SDL_AUDIODRIVER=dummy "$player" -nographics -logfile "$second" -quit-after-frames 300 \
    -sample-scene "$web_requests_scene" "${web_requests_arguments[@]}" >"$web_requests_folder/second.output" 2>&1 || status=$?
  if [ "$status" != 0 ] || ! grep -q "SampleGame: .*checks passed" "$second"; then
    echo "The web-request scene $web_requests_scene's second run ended with status $status without its checks passed (its log: $second)" >&2
    return 1
  fi
  MORIX_WEB_REQUESTS_EARLIER_LOGS=$first check_scene_logs before "$root" "$second" || return 1
  echo "Web requests: the second run of $web_requests_scene took the bundle from the download cache (its log: $second)"
  web_requests_against_curl "$first"
}

# The benchmark's figures: the scene's requests from its start to its last completion (the first
# run's log) against the same downloads by Debian's curl, one after another.
web_requests_against_curl() {
  local first=$1 scene_ms start end base=$web_requests_base
  scene_ms=$(sed -n 's/^SampleGame: web requests: done in \([0-9]*\) ms$/\1/p' "$first" | head -n 1)
  local texture text first_hop post post_redirected bundle stream body header value closed
  eval "$(/usr/bin/python3 -c 'import json, shlex, sys
entry = next(e for e in json.load(open(sys.argv[1]))["scenes"] if "webRequests" in e)["webRequests"]
for name, value in (("texture", entry["texture"]["file"]), ("text", entry["text"]["file"]), ("first_hop", entry["redirects"]["first"]),
                    ("post", entry["post"]["path"]), ("post_redirected", entry["post"]["redirected"]), ("bundle", entry["bundle"]["file"]),
                    ("stream", entry["stream"]["file"]), ("body", entry["post"]["body"]), ("header", entry["post"]["header"]),
                    ("value", entry["post"]["value"]), ("closed", entry["closed"])):
    print("%s=%s" % (name, shlex.quote(value)))' "$sample_scene_file")"
  start=$(date +%s%N)
  {
    curl -sS -o /dev/null "$base/$texture"
    curl -sS -L -o /dev/null "$base$first_hop"
    curl -sS -o /dev/null -H "Content-Type: application/octet-stream" -H "$header: $value" --data-binary "$body" "$base$post"
    curl -sS -L -o /dev/null -H "Content-Type: application/octet-stream" -H "$header: $value" --data-binary "$body" "$base$post_redirected"
    curl -sS -o /dev/null "$base/$bundle"
    curl -sS -o /dev/null "$base/$stream"
    curl -sS -o /dev/null "$closed" 2>/dev/null || true
  } >/dev/null
  end=$(date +%s%N)
  local curl_ms=$(((end - start) / 1000000))
  echo "Web requests: the scene's requests took ${scene_ms:-?} ms, the same downloads by curl in sequence ${curl_ms} ms" \
    "(ratio $(/usr/bin/python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / max(float(sys.argv[2]), 1.0)))' "${scene_ms:-0}" "$curl_ms"))"
}
