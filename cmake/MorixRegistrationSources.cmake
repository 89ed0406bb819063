# Lists the sources that define static registrations, for the registration check of the
# player's link. Run as a script: cmake -DSOURCE_DIR=... -DMANIFEST=... -DOUTPUT=... -P <this>.
# MANIFEST holds "<library> <source relative to SOURCE_DIR>" lines; OUTPUT gets the lines of
# the sources that register.
#
# A source registers when a line defines a RegisterRuntimeInitializeAndCleanup, MessageId,
# StaticObject<...> or PredefinedVertexLayout object (at the start of the line, optionally
# static or const, followed by its name and initialiser) or calls
# RegisterRuntimeInitializeAndCleanup::Register (at the start of a statement or after "=", "("
# or ","; not its definition), which engine code does only from constructors of static objects.
set(definition "^[ \t]*((static|const|constinit)[ \t]+)*(RegisterRuntimeInitializeAndCleanup|MessageId|StaticObject<[^>]+>|PredefinedVertexLayout)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({]")
set(call "(^|[=(,])[ \t]*RegisterRuntimeInitializeAndCleanup::Register[ \t]*\\(")
# Every line either pattern takes names one of these.
set(names "RegisterRuntimeInitializeAndCleanup|MessageId|StaticObject<|PredefinedVertexLayout")

file(STRINGS ${MANIFEST} entries)
set(result "")
foreach(entry ${entries})
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 1 source)
  # Lines that name a registering kind at all, then those the full pattern takes: the full
  # pattern tried at every position of every line made this step slow.
  file(STRINGS ${SOURCE_DIR}/${source} registering REGEX "${names}")
  list(FILTER registering INCLUDE REGEX "(${definition})|(${call})")
  if(registering)
    string(APPEND result "${entry}\n")
  endif()
endforeach()

file(WRITE ${OUTPUT} "${result}")
