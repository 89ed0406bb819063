# The layer order of the engine's area folders, lowest first, and its check at the end of
# the configure step (morix_check_layer_order, called by morix_finish_configure).
#
# Each entry is one layer; the folders of an entry sit side by side and use nothing of each
# other. "Modules/*" stands for every module folder: modules form one layer and reach each
# other through their public headers. A library of the player (every morix_library but the
# TOOL ones) must live in a folder listed here; its DEPENDS may name only libraries of lower
# layers (modules also other modules), and its sources and headers may include engine headers
# only from its own folder and from the libraries it builds on (DEPENDS, followed down).
# Folders not configured yet (a sub-library another branch adds) are simply absent. The
# graphics back ends (MORIX_GFX_BACKEND_FOLDERS, from Runtime/GfxDevice/GfxBackends.inc) share
# the layer of rendering: above the window layer, whose contexts they draw into. The sound
# engine (PlatformLayers/SoundEngine) stands on the foundation alone, beside the shader programs,
# so that the audio modules above reach it as they reach any lower layer. The socket layer
# (Runtime/Networking/Sockets) and the peer session layer (PlatformLayers/PeerNetwork) stand on the
# foundation alone too.
list(JOIN MORIX_GFX_BACKEND_FOLDERS " " morix_gfx_backend_layer)
set(MORIX_LAYER_ORDER
  "Foundation"
  "Runtime/ShaderPrograms/Expressions Runtime/ShaderPrograms/Programs PlatformLayers/SoundEngine PlatformLayers/PeerNetwork Runtime/Networking/Sockets"
  "Runtime/Files Runtime/Objects"
  "Runtime/Serialization Runtime/Diagnostics Runtime/Director"
  "Runtime/SceneContent Runtime/GraphicsFormats"
  "Runtime/Settings Runtime/UserInput Runtime/ImageCodecs"
  "Runtime/Assets Runtime/GfxDevice"
  "Runtime/Platform/Linux Runtime/GraphicsAssets"
  "Runtime/GraphicsAssets/Skinning"
  "${morix_gfx_backend_layer} Runtime/Rendering"
  "Runtime/GI"
  "Runtime/Mono"
  "Runtime/LegacyNetworking"
  "Modules/Physics2D/Solver"
  "Modules/*"
  "Player")

# The floors of a library folder split into sub-folders, lowest first, in a variable named
# MORIX_FLOORS_<folder as a C identifier>. Each entry is one floor; the sub-folders of an entry
# sit side by side and use nothing of each other, and "." stands for the files directly in the
# library's folder. A file of the library may include the library's headers only from its own
# sub-folder and from lower floors; every sub-folder that holds a file of the library must be
# listed. Tests/ folders are not checked. Checked with the layers (morix_check_floors).
#
# A module may declare its floors in its own CMakeLists.txt instead, beside its row, so that a new
# module edits no shared file: morix_module_floors(<floor>...) there stands for
# set(MORIX_FLOORS_Modules_<Name> <floor>...) here; one module declares them in one place only.
# The source checks (Tools/SourceChecks/source_files.py) read both places.
#
# Every module whose files sit in sub-folders declares its floors (morix_check_module_floors):
# these modules have not yet; the check fails on a module with sub-folders and no floors that
# is not listed, and on a listed one that declares them, so the list only shrinks.
set(MORIX_MODULES_WITHOUT_FLOORS
  "Modules/Physics2D")

# Rendering: the settings, the occlusion interface and the built-in textures use nothing of the
# rest; the lighting data (probe sets, lightmaps), the halo list the lights fill and the
# reflection probes sit below the renderers, which build nodes from them; the renderers and
# their scene are one floor, as each needs the other; the mesh
# renderers and the billboards draw through batching and instancing; the cameras' LOD pass and the lights are
# below the culling, which culls them; the occlusion module fills the interface with operations
# that read the culling's job records; the loops' shared drawing is below the shadows, which
# draw with it; the built-in loop is below the cameras, which run it; what scripts
# draw and bind reach the cameras' blits; the texture playables draw with those and with the
# script services' texture copies; the command
# buffers play on top of the cameras (which reach them through the record the scripting layer
# installs) and of the script services, whose texture copies they make; the scriptable
# pipeline plays cameras and command buffers; the frame's entry chooses between it and the
# cameras' stacks, which run the built-in loop; the layer's start-up sits on top. Projectors,
# lens flares and GUI elements sit on the cameras. What a floor calls on a higher one goes
# through a record the top floors install at the layer's start-up (the renderable scene's
# occlusion source, the projector nodes, the lights' flare entries, the cameras' overlays); the
# source check morix_floor_up_calls fails on a function a floor declares and only a higher one
# defines.
set(MORIX_FLOORS_Runtime_Rendering
  "Settings Occlusion Textures Masking"
  "LightingData Halos"
  "ReflectionProbes"
  "Renderers"
  "OcclusionData"
  "Batching"
  "Instancing"
  "MeshRenderers Billboards Lines Sprites"
  "LOD"
  "Lighting"
  "Culling"
  "Drawing OcclusionModule"
  "Shadows"
  "BuiltinLoop"
  "Camera"
  "Projector Flares GUI"
  "Scripting"
  "Playables"
  "CommandBuffer"
  "ScriptablePipeline"
  "Frame"
  ".")

# Realtime GI: what faces the kit (the update manager's subclass, the worker threads) sits below
# the manager that drives it; the debug view reads the manager's systems and draws them.
set(MORIX_FLOORS_Runtime_GI
  "Enlighten"
  "."
  "Debug")

# The graphics device layer: the records its interface names (the device's types, render passes
# and surfaces, the render textures' record, the built-in values, program variants, the upload
# and chunk handles) use nothing of the rest; the device's base (Base/: the device class and its
# table of operations, capabilities, states, call records, display lists, object counts) with its
# own members (passes, surfaces, default vertex buffers, its lifetime) on them; the frames' fences and releases and
# the device-side programs beside each other on the base; the geometry and the texture ids wait
# on the frames' fences, the plug-ins' events bind programs; the command codec and worker of the
# threaded modes carry all of those, and the surfaces' pass setup, clears and blits draw through
# the geometry; the client device records into the codec; the null device, the base operations'
# bodies, the creation by kind and the layer's start-up on top (Device/). The base makes its
# geometry parts (job runner, immediate-mode geometry, dynamic buffer) through the record the
# geometry code installs at the layer's start-up (GfxDeviceParts.h). The folder itself keeps only
# the list of back ends (GfxBackends.inc), which the build reads too, on top.
set(MORIX_FLOORS_Runtime_GfxDevice
  "Records"
  "Base"
  "Frames Programs"
  "Geometry Textures Plugins"
  "Threaded Surfaces"
  "Client"
  "Device"
  ".")

# The OpenGL back end: the GL entry points with the capabilities, formats, enumerations, the
# cached GL state and the texture records at the bottom; the buffers, the contexts' framebuffers
# (with their resolves and the texture blitter, which draw through the device's table rows) and
# the texture uploads side by side on it; the GLSL programs bind constant buffers and contexts'
# state; compute kernels and transform-feedback skinning use the programs' reflection and the
# buffers (skinning binds attributes through the device's binder); the device, its layer and
# its window contexts and glue on top.
set(MORIX_FLOORS_Runtime_GfxBackends_opengles
  "Api"
  "Buffers Targets Images"
  "Programs"
  "Compute Skinning"
  "Device")

# The graphics formats: the format tables, and vertex data beside them, which uses none of them;
# the CPU images, which hold pixels of those formats, above the tables.
set(MORIX_FLOORS_Runtime_GraphicsFormats
  "Formats Vertex"
  "Image")

# The Vulkan back end: the entry points, results, formats and the context use nothing of the
# rest; device memory, fences and the deferred release beside the command recorder; the buffers
# record into the recorder, and the images stage their texels through the buffers (the images'
# layout moves, copies and read-backs are free functions of Images/ that take the recorder); the
# descriptor bindings and the render targets bind and attach images; the compute programs bind
# through the bindings, the pipelines build on the targets' render passes; the programs make
# pipelines; the device runs them all; the layer's start-up sits on top.
set(MORIX_FLOORS_Runtime_GfxBackends_vulkan
  "Api"
  "Memory Commands"
  "Buffers"
  "Images"
  "Bindings Targets"
  "Compute Pipelines"
  "Programs"
  "Device"
  ".")

# The 3D physics engine (a library outside the layer order, its floors checked all the same):
# its types, errors, memory and tasks at the bottom; the geometries, meshes, height fields and
# cooking with Bullet's shapes of them; the hit records, filters and exact tests of one geometry
# (the geometry queries); the rigid-body core on those: materials, shapes, actors, the scene
# with its step, its events and its queries over the actors, and the SDK that makes them; the
# joints and the character controllers side by side on the core; the vehicles and the cloth on
# top, with the header that brings every floor. The scene reaches its joints as ActorJoint
# (which the joint kinds derive from) and its cloths through the record the cloth installs at
# its registration (SceneClothHooks).
set(MORIX_FLOORS_PlatformLayers_PhysicsEngine
  "Foundation"
  "Geometry"
  "Queries"
  "Actors"
  "Joints Controllers"
  "Vehicle Cloth"
  ".")

# The 2D solver: the math, settings and allocators under everything; the shapes and the
# stand-alone rope, which use nothing of each other, on them; bodies, fixtures, contacts and
# the world on the collision routines.
set(MORIX_FLOORS_Modules_Physics2D_Solver
  "Common"
  "Collision Rope"
  "Dynamics")

# The modules whose code sits in their folder alone (only their Tests/ beside it): one floor, the
# folder itself.
foreach(module Cloth CrashReporting Director ImageConversion MorixConnect ScreenCapture SpriteMask Vehicles Wind)
  set(MORIX_FLOORS_Modules_${module} ".")
endforeach()
# The web-request module, the terrain module and the terrain physics module: their code sits in
# the module's folder, the one floor; their only sub-folder is Tests/, which is not checked.
set(MORIX_FLOORS_Modules_MorixWebRequest ".")
set(MORIX_FLOORS_Modules_Terrain ".")
set(MORIX_FLOORS_Modules_TerrainPhysics ".")

# The video module: the colour conversion at the bottom; the media sources (the description, the
# byte readers, the WebM source), which convert decoded planes; the frame output, which queues the
# sources' frames and presents them; the playback engine (clocks, playbacks, the decode scheduler
# and its service) over sources and outputs; the manager, which steps the players through the
# record their class installs (VideoManagerPlayerHooks); the clip and the player; the video
# clip playable, which plays a clip in a graph; the scripting bindings with the managed event
# callbacks; the module's registration on top.
set(MORIX_FLOORS_Modules_Video
  "Conversion"
  "Media"
  "Output"
  "Playback"
  "Manager"
  "."
  "Playables"
  "Bindings"
  "Registration")

# The animation module: the math value types and the module's shared records (messages, the
# managed class table, the clip information handed to scripts, the class IDs that bindings name)
# at the bottom; the value sets beside the animation events; the human pose, skeletons and avatar
# constants with the motion record; the controller constants; the evaluation core (clips, blend
# trees, curve channels); the property binding of curves; the state machine step beside the
# clips; the controller assets beside the binding tables; the avatars, masks and controllers;
# the animation playables; the Animator; the legacy Animation component, which samples through
# the Animator; the bindings; the module's registration on top. The clips tell the legacy states
# of their changes and the events find the scripts' AnimationState through the records the
# legacy component installs with its class (AnimationClipStateHooks, AnimationEventStateHooks).
set(MORIX_FLOORS_Modules_Animation
  "Math Records"
  "Values Events"
  "Human"
  "Constants"
  "Evaluation"
  "PropertyBinding"
  "StateMachine Clips"
  "Controllers BindingTables"
  "Assets"
  "Playables"
  "Animator"
  "Legacy"
  "Bindings"
  ".")

# The navigation module: the shared geometry (obstacle shapes, the 2D hull and the small point,
# segment and triangle tests) under the run-time navigation mesh, whose own folder keeps its
# floors in order by hand: Common (statuses, refs, tile blob records), Mesh (tiles, surfaces,
# links, loading and stitching), Queries, Carving. The run-time tile builder sits on the mesh's
# records; the components (the agent) on the crowd, the manager and the settings; the build
# operations scripts start (Building) on the manager and the settings; the scripts' internal
# calls (Bindings) on everything they reach.
set(MORIX_FLOORS_Modules_AI
  "Geometry"
  "NavMesh"
  "HeightQuery"
  "Data"
  "Builder"
  "Crowd"
  "Manager"
  "Settings"
  "Components"
  "Building"
  "Bindings"
  ".")

# The transport module: its configuration records and its clock side by side, below the library
# manager (pools, errors, accounting) and the simulator; the connection protocol on both, since
# hosts' protocols draw on the manager's pools and statistics, and beside it the web-socket host
# (the manager's pools, the clock); the reactor and workers that run
# the protocol on it; the host (its connection table, send queues and pools) on both; the
# library scripts start and its operations by host id on the host; the scripts' internal calls on
# those; the module's registration on top.
set(MORIX_FLOORS_Modules_MNET
  "Config Time"
  "Simulator Library"
  "Protocol WebSocket"
  "Threads"
  "Host"
  "Api"
  "Bindings"
  "Registration")

# The tilemap module: the tile records, the tilemap and its script calls at the root; its
# renderer and its 2D collider side by side on them; the bindings on both; the module's
# registration on top.
set(MORIX_FLOORS_Modules_Tilemap
  "."
  "Rendering Physics"
  "Bindings"
  "Registration")

# The UI module: the batching (the render elements and instructions it reads, its jobs, sorting
# and geometry) at the bottom; the canvases with their manager, groups and renderers, which
# batch through it; the canvases' drawing through the cameras and as overlays; the bindings;
# the module's registration on top. The canvas manager installs the drawing's frame hooks
# through the record the registration has the drawing install (CanvasDrawingHooks).
set(MORIX_FLOORS_Modules_UI
  "Batching"
  "Canvas"
  "Rendering"
  "Bindings"
  ".")

# The text rendering module: the font engine over FreeType (faces, their keys and caches, the
# installed fonts) and the rich-text tags side by side at the bottom; the fonts (the Font asset,
# its record, atlas, glyphs and character cache) on both; the layout and the text placement;
# the cached text generators; the TextMesh and GUIText components; the bindings; the module's
# registration on top. The face caches reach their fallback fonts' caches through the record
# the fonts install (FontFaceCacheSource), the fonts the text meshes and the scripts' event
# through the record the module installs (FontChangeHooks).
set(MORIX_FLOORS_Modules_TextRendering
  "FontEngine Markup"
  "Fonts"
  "Layout"
  "Generators"
  "Components"
  "Bindings"
  ".")

# The immediate-mode GUI module: the drawing (materials, the clip texture) and the flexbox layout
# side by side at the bottom; the per-display GUI state with its clip stack, keyboard state,
# content and the managed calls; the skins' defaults; the styles, which draw and measure what
# the controls show; the controls with the windows that hold them; the dispatch of OnGUI; the
# bindings; the module's registration on top. The GUI states end and free
# their displays' window states through the record the registration has the windows install
# (GUIWindowStateHooks).
set(MORIX_FLOORS_Modules_IMGUI
  "Drawing Flexbox"
  "State"
  "Skin"
  "Styles"
  "Controls"
  "Dispatch"
  "Bindings"
  ".")

# The audio module: its public classes (Public/: sources, listeners, clips, mixers, filters and
# the sound manager) below the module's registration at the root.
set(MORIX_FLOORS_Modules_Audio
  "Public"
  ".")

# The grid module: the cell layouts, GridLayout and Grid at the root; the bindings; the module's
# registration on top.
set(MORIX_FLOORS_Modules_Grid
  "."
  "Bindings"
  "Registration")

# The sprite-shape module: the shape's input, strips, corners and mesh at the root; the
# bindings; the module's registration on top.
set(MORIX_FLOORS_Modules_SpriteShape
  "."
  "Bindings"
  "Registration")

# The particle system: the setting types (curves, gradients) at the bottom; the particles (the
# store, the system's settings and state, the module base and the plain record an update hands
# its modules, with the record the component installs for what the modules ask of a system);
# the module kernels and the simple modules beside the vertex writers (with the renderer's
# settings the system reads); the modules by topic, which use nothing of each other; the
# sub-emitters, which read their children's emission; the component with its module block,
# manager and update; the renderer, which reads the component; the bindings; the module's
# registration on top. The component reaches its renderer through the record the renderer
# installs (ParticleRendererHooks).
set(MORIX_FLOORS_Modules_ParticleSystem
  "Values"
  "Particles"
  "Modules Geometry"
  "Emission Forces Noise Collision Trails Appearance"
  "SubEmitters"
  "Core"
  "Renderer"
  "Bindings"
  ".")

# The old particle system: the particles (records, the array, the module-wide generators) at the
# bottom; the animator and the world collider, which work on an emitter's particles, side by
# side; the emitters, which step their companions; the renderer, which reads its emitter; the
# bindings; the module's registration on top. An emitter's step marks its renderer's bounds
# through the record the registration has the renderer install (LegacyEmitterRendererHooks).
set(MORIX_FLOORS_Modules_ParticlesLegacy
  "Particles"
  "Animator Collision"
  "Emitters"
  "Rendering"
  "Bindings"
  ".")

# The sound engine: the vocabulary (results, types, the memory labels) under everything; the
# decoders and the drivers (SDL's output and capture devices, the null, pull and plug-in
# outputs, which take their blocks from a mixer record they are handed) side by side on it; the
# system's state (format, locks, object lists, threads), which names the objects above only by
# pointer; the graph (units, connections, groups, built-in effects, captures), which lists a
# group's channels by their handles and reaches the channels through the record the system
# installs; the channels with their sounds, streams, voices and 3D placement, and beside them the
# 3D reverbs, both on the graph; the mix of a block on all of them; the system itself on top.
set(MORIX_FLOORS_PlatformLayers_SoundEngine
  "Base"
  "Decoding Drivers"
  "State"
  "Graph"
  "Channels Reverb"
  "Mixer"
  ".")

# The layer index of a folder (relative to the source root), or -1 when it has none.
function(morix_layer_of folder out)
  set(index 0)
  foreach(entry ${MORIX_LAYER_ORDER})
    string(REPLACE " " ";" folders "${entry}")
    foreach(listed ${folders})
      if(listed MATCHES "^(.+)/\\*$")
        if(folder MATCHES "^${CMAKE_MATCH_1}/[^/]+$")
          set(${out} ${index} PARENT_SCOPE)
          return()
        endif()
      elseif(folder STREQUAL listed)
        set(${out} ${index} PARENT_SCOPE)
        return()
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

function(morix_check_layer_order)
  get_property(libraries GLOBAL PROPERTY MORIX_PLAYER_LIBRARIES)
  set(errors)
  # The floors the modules declare in their own folders (morix_module_floors).
  get_property(module_floor_keys GLOBAL PROPERTY MORIX_MODULE_FLOOR_KEYS)
  foreach(key ${module_floor_keys})
    get_property(module_floors GLOBAL PROPERTY MORIX_MODULE_FLOORS_${key})
    set(MORIX_FLOORS_${key} "${module_floors}")
  endforeach()
  # Library folders, so that an included path finds the library that owns it (the longest
  # folder that holds it: Runtime/GfxBackends/opengles before Runtime/GfxDevice).
  set(folders)
  foreach(library ${libraries})
    get_target_property(directory ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${directory})
    morix_layer_of(${folder} layer)
    if(layer EQUAL -1)
      list(APPEND errors "${library} (${folder}) has no place in the layer order of cmake/MorixLayers.cmake")
      continue()
    endif()
    set(layer_${library} ${layer})
    set(folder_${library} ${folder})
    set(library_of_${folder} ${library})
    list(APPEND folders ${folder})
  endforeach()

  foreach(library ${libraries})
    if(NOT DEFINED layer_${library})
      continue()
    endif()
    get_target_property(depends ${library} MORIX_ENGINE_DEPENDS)
    foreach(dependency ${depends})
      if(NOT DEFINED layer_${dependency})
        list(APPEND errors "${library} depends on ${dependency}, which is no layer of the player (a tool library?)")
      elseif(NOT layer_${dependency} LESS layer_${library}
             AND NOT (folder_${library} MATCHES "^Modules/" AND folder_${dependency} MATCHES "^Modules/"))
        list(APPEND errors "${library} (${folder_${library}}) depends on ${dependency} (${folder_${dependency}}), which is not below it")
      endif()
    endforeach()
  endforeach()
  # A dependency that points up may close a cycle, which the walk below would never leave.
  morix_report_layer_errors("${errors}")

  foreach(library ${libraries})
    morix_compute_below(${library})
    get_property(below GLOBAL PROPERTY MORIX_BELOW_${library})
    set(root ${PROJECT_SOURCE_DIR}/${folder_${library}})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*.h ${root}/*.cpp ${root}/*.inc)
    list(FILTER files EXCLUDE REGEX "/Tests/")
    set(owned)
    set(included_headers)
    foreach(path ${files})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      # A file of a library in a sub-folder is checked with that library.
      morix_cached_owner("${relative}" owner)
      if(NOT owner STREQUAL library)
        continue()
      endif()
      list(APPEND owned ${relative})
      file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"(Foundation|Runtime|Modules|Player)/")
      list(TRANSFORM lines REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1")
      set("includes_of_${relative}" "${lines}")
      list(APPEND included_headers ${lines})
    endforeach()
    # Each header the library includes is checked once (a few hundred headers make up most of
    # the includes); the files that include one it does not build on are then listed.
    list(REMOVE_DUPLICATES included_headers)
    set(upward)
    foreach(included ${included_headers})
      if(NOT DEFINED "morix_owner_of_header_${included}")
        morix_cached_owner("${included}" "morix_owner_of_header_${included}")
      endif()
      set(included_owner "${morix_owner_of_header_${included}}")
      if(NOT (included_owner STREQUAL "" OR included_owner STREQUAL library OR included_owner IN_LIST below))
        list(APPEND upward ${included})
      endif()
    endforeach()
    if(upward)
      foreach(relative ${owned})
        foreach(included ${includes_of_${relative}})
          if(included IN_LIST upward)
            list(APPEND errors "${relative} includes ${included} (${morix_owner_of_header_${included}}), which ${library} does not build on")
          endif()
        endforeach()
      endforeach()
    endif()
    string(MAKE_C_IDENTIFIER "${folder_${library}}" floors_key)
    if(DEFINED MORIX_FLOORS_${floors_key})
      morix_check_floors(${PROJECT_SOURCE_DIR} ${folder_${library}} "${MORIX_FLOORS_${floors_key}}" "${owned}" floor_errors)
      list(APPEND errors ${floor_errors})
      set(has_floors TRUE)
    else()
      set(has_floors FALSE)
    endif()
    morix_check_module_floors(${folder_${library}} "${owned}" ${has_floors} "${MORIX_MODULES_WITHOUT_FLOORS}" module_errors)
    list(APPEND errors ${module_errors})
  endforeach()

  # Libraries outside the order (the layers of PlatformLayers/ that stand alone) may still be
  # split into floors, which are checked as a layer's are.
  get_property(outside GLOBAL PROPERTY MORIX_FLOORED_OUTSIDE_LIBRARIES)
  foreach(library ${outside})
    get_target_property(directory ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${directory})
    string(MAKE_C_IDENTIFIER "${folder}" floors_key)
    if(NOT DEFINED MORIX_FLOORS_${floors_key})
      list(APPEND errors "${library} (${folder}) is listed as split into floors but has no MORIX_FLOORS_${floors_key} in cmake/MorixLayers.cmake")
      continue()
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${directory}/*.h ${directory}/*.cpp ${directory}/*.inc)
    list(FILTER files EXCLUDE REGEX "/Tests/")
    set(owned)
    foreach(path ${files})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      list(APPEND owned ${relative})
    endforeach()
    morix_check_floors(${PROJECT_SOURCE_DIR} ${folder} "${MORIX_FLOORS_${floors_key}}" "${owned}" floor_errors)
    list(APPEND errors ${floor_errors})
  endforeach()

  morix_report_layer_errors("${errors}")
endfunction()

function(morix_report_layer_errors errors)
  if(errors)
    list(JOIN errors "\n  " listing)
    message(FATAL_ERROR "The layers do not point down only:\n  ${listing}")
  endif()
endfunction()

# morix_owning_library, remembered per directory in the calling scope.
macro(morix_cached_owner path out)
  get_filename_component(morix_owner_directory "${path}" DIRECTORY)
  string(MAKE_C_IDENTIFIER "${morix_owner_directory}" morix_owner_key)
  if(NOT DEFINED morix_owner_of_${morix_owner_key})
    morix_owning_library("${path}" "${folders}" morix_owner_of_${morix_owner_key})
  endif()
  set(${out} "${morix_owner_of_${morix_owner_key}}")
endmacro()

# The library whose folder holds the path (relative to the source root): the longest folder
# of the list that is a prefix of it; empty when none is.
function(morix_owning_library path folders out)
  set(best "")
  set(best_length 0)
  foreach(folder ${folders})
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best ${folder})
      set(best_length ${length})
    endif()
  endforeach()
  if(best STREQUAL "")
    set(${out} "" PARENT_SCOPE)
  else()
    # The caller's variables are visible here: library_of_<folder> was set in its scope.
    set(${out} ${library_of_${best}} PARENT_SCOPE)
  endif()
endfunction()

# A module's floors, lowest first, declared in its own CMakeLists.txt (Modules/<Name>/).
function(morix_module_floors)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${folder}" key)
  if(NOT folder MATCHES "^Modules/[^/]+$")
    message(FATAL_ERROR "morix_module_floors: ${folder} is not a module's folder (Modules/<Name>)")
  endif()
  if(NOT ARGN)
    message(FATAL_ERROR "morix_module_floors (${folder}): wants the module's floors, lowest first")
  endif()
  get_property(declared GLOBAL PROPERTY MORIX_MODULE_FLOOR_KEYS)
  if(DEFINED MORIX_FLOORS_${key} OR key IN_LIST declared)
    message(FATAL_ERROR "${folder} declares its floors twice: morix_module_floors in its CMakeLists.txt or "
                        "MORIX_FLOORS_${key} in cmake/MorixLayers.cmake, once")
  endif()
  set_property(GLOBAL PROPERTY MORIX_MODULE_FLOORS_${key} "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY MORIX_MODULE_FLOOR_KEYS ${key})
endfunction()

# Whether a module folder (Modules/<Name>) with files in sub-folders declares its floors: files
# are its own files (relative to the source root), has_floors whether MORIX_FLOORS_<folder> is
# set, pending the modules that may still lack them (MORIX_MODULES_WITHOUT_FLOORS). Other
# folders are not looked at.
function(morix_check_module_floors folder files has_floors pending out)
  set(errors)
  if(folder MATCHES "^Modules/([^/]+)$")
    set(has_sub_folders FALSE)
    foreach(relative ${files})
      morix_subfolder_of(${folder} ${relative} sub)
      if(NOT sub STREQUAL ".")
        set(has_sub_folders TRUE)
        break()
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(folder IN_LIST pending)
      if(has_floors OR NOT has_sub_folders)
        list(APPEND errors "${folder} is listed in MORIX_MODULES_WITHOUT_FLOORS but needs no entry there now: take it off")
      endif()
    elseif(has_sub_folders AND NOT has_floors)
      list(APPEND errors "${folder} keeps files in sub-folders but declares no floors (morix_module_floors in its CMakeLists.txt)")
    endif()
  endif()
  set(${out} "${errors}" PARENT_SCOPE)
endfunction()

# The floor index of a sub-folder in a floor list, or -1 when it has none.
function(morix_floor_of subfolder floors out)
  set(index 0)
  foreach(entry ${floors})
    string(REPLACE " " ";" names "${entry}")
    if(subfolder IN_LIST names)
      set(${out} ${index} PARENT_SCOPE)
      return()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# The sub-folder of folder that holds path (both relative to the same root): its first
# component below folder, "." for a file directly in folder.
function(morix_subfolder_of folder path out)
  string(LENGTH "${folder}/" length)
  string(SUBSTRING "${path}" ${length} -1 rest)
  if(rest MATCHES "^([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "." PARENT_SCOPE)
  endif()
endfunction()

# The breaks of folder's floors (MORIX_FLOORS_*) in files, which are paths relative to root
# inside folder: a file in a sub-folder without a floor, and an include of folder's headers
# from a sub-folder that is not below the including file's (the same sub-folder is fine).
function(morix_check_floors root folder floors files out)
  set(errors)
  set(unplaced)
  foreach(relative ${files})
    morix_subfolder_of(${folder} ${relative} from)
    morix_floor_of(${from} "${floors}" from_floor)
    if(from_floor EQUAL -1)
      if(NOT from IN_LIST unplaced)
        list(APPEND unplaced ${from})
        list(APPEND errors "${folder}/${from} (${relative}) has no floor in MORIX_FLOORS of cmake/MorixLayers.cmake")
      endif()
      continue()
    endif()
    file(STRINGS ${root}/${relative} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"${folder}/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" included "${line}")
      morix_subfolder_of(${folder} ${included} to)
      if(to STREQUAL from)
        continue()
      endif()
      morix_floor_of(${to} "${floors}" to_floor)
      if(to_floor EQUAL -1)
        list(APPEND errors "${relative} includes ${included}, whose sub-folder has no floor in MORIX_FLOORS of cmake/MorixLayers.cmake")
      elseif(NOT to_floor LESS from_floor)
        list(APPEND errors "${relative} includes ${included}: ${folder}/${to} is not below ${folder}/${from} in its floors")
      endif()
    endforeach()
  endforeach()
  set(${out} "${errors}" PARENT_SCOPE)
endfunction()
